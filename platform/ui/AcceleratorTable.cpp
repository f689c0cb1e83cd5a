/*
 * Turns accelerator text into pairs of keys and command. The load method finds the text by id and
 * hands it to parse, which takes it line by line and stops at the first bad line.
 */
#include "platform/ui/AcceleratorTable.h"

#include "platform/ui/ResourceLoader.h"
#include "platform/ui/TemplateLexer.h"

#include <QString>

namespace platform::ui {

AcceleratorTable AcceleratorTable::parse(std::string_view text, unsigned id) {
    TemplateLexer lexer(text, "accelerators " + std::to_string(id));
    AcceleratorTable table;
    while (lexer.nextLine()) {
        const auto& tokens = lexer.tokens();
        // The code below relies on fail throwing: it indexes both tokens without another check.
        if (tokens.size() != 2)
            lexer.fail("<keys> <command> expected");
        QKeySequence keys =
            QKeySequence::fromString(QString::fromStdString(tokens[0].text), QKeySequence::PortableText);
        if (keys.isEmpty() || keys[0].key() == Qt::Key_unknown)
            lexer.fail("unknown keys \"" + tokens[0].text + "\"");
        const int command = lexer.integer(tokens[1]);
        // Accepts 1 to 65535; zero is refused, so an entry's command is nonzero.
        if (command <= 0 || command > 0xFFFF)
            lexer.fail("command out of range");
        table.entries.push_back({keys, UINT(command)});
    }
    return table;
}

AcceleratorTable AcceleratorTable::load(unsigned id) {
    auto found = findTextResource("accelerators", id);
    if (!found)
        return {};
    return parse(found->text, id);
}

} // namespace platform::ui
