#pragma once

// Splits the lines of the text resources (dialogs, menus, accelerators) into words and quoted texts.
// Internal to the layer.

#include "platform/system/Resources.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ui {

struct TemplateToken {
    std::string text; // UTF-8; a quoted text without its quotes, escapes resolved
    bool quoted = false;
};

class TemplateLexer {
public:
    TemplateLexer(std::string_view source, std::string what);

    // The next line that has tokens; false at the end.
    bool nextLine();
    const std::vector<TemplateToken>& tokens() const { return m_tokens; }
    int lineNumber() const { return m_lineNumber; }

    [[noreturn]] void fail(const std::string& message) const;
    int integer(const TemplateToken& token) const;

private:
    std::string_view m_source;
    std::string m_what;
    std::size_t m_position = 0;
    int m_lineNumber = 0;
    std::vector<TemplateToken> m_tokens;
};

std::wstring fromUtf8(std::string_view text);

} // namespace platform::ui
