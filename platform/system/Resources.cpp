/*
 * Holds the resource files each module registers, in one process-wide table behind a mutex, and
 * answers lookups of files and strings. A string request picks a language, takes that language's
 * table from the module's cache or parses it from "strings.<lang>.txt", and turns to English when
 * the id is not found. Module handles are plain pointers to ModuleData objects that the table
 * never removes, so they stay usable after later registrations. Replaced file contents are set
 * aside rather than freed, for the sake of views already given out.
 */
#include "platform/system/Resources.h"

#include "platform/system/Format.h"

#include <climits>
#include <iterator>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace platform::resources {

using StringTable = std::unordered_map<unsigned, std::wstring>;

// What a Module handle points at. The files' contents are held by pointer, so replacing one can
// move the old string aside without changing its address. A null entry in strings records that the
// module had no file for that language.
struct ModuleData {
    std::string name;
    std::map<std::string, std::unique_ptr<const std::string>, std::less<>> files;
    // By language, parsed on first use; filled through the const handles callers hold.
    mutable std::map<std::string, std::shared_ptr<const StringTable>, std::less<>> strings;
};

namespace {

constexpr std::string_view kEnglish = "en";

constexpr std::string_view kLanguages[] = {kEnglish, "ru", "fr"};

// An exact comparison: "ru" passes, "RU" and "ru_RU" do not.
bool isSupportedLanguage(std::string_view language) {
    for (std::string_view known : kLanguages)
        if (language == known)
            return true;
    return false;
}

// The mutex guards every member, including the maps inside each ModuleData. It is not recursive,
// so a method that holds it must not call another that locks: loadString and the three-argument
// find therefore call strings without holding it.
class ResourceTable {
public:
    void registerFile(std::string_view module, std::string_view fileName, std::string_view contents,
                      bool executable) {
        std::lock_guard lock(m_mutex);
        auto it = m_modules.find(module);
        if (it == m_modules.end()) {
            auto data = std::make_unique<ModuleData>();
            data->name = module;
            it = m_modules.emplace(std::string(module), std::move(data)).first;
        }
        ModuleData& data = *it->second;
        // The first module registered as executable keeps that role; later ones do not replace it.
        if (executable && !m_executable)
            m_executable = &data;
        auto file = data.files.find(fileName);
        if (file == data.files.end()) {
            data.files.emplace(std::string(fileName), std::make_unique<const std::string>(contents));
        } else if (*file->second != contents) {
            // A module loaded again with other contents; views handed out on the old ones stay valid.
            m_retired.push_back(std::move(file->second));
            file->second = std::make_unique<const std::string>(contents);
            // Drops the module's tables in every language, to be parsed again on the next request.
            // A thread still reading an old table keeps it alive through its shared_ptr.
            data.strings.clear();
        }
    }

    Module find(std::string_view name) const {
        std::lock_guard lock(m_mutex);
        auto it = m_modules.find(name);
        return it == m_modules.end() ? nullptr : it->second.get();
    }

    Module executable() const {
        std::lock_guard lock(m_mutex);
        return m_executable;
    }

    // The view points into the string owned by the map, or later by m_retired, so it outlives the
    // lock.
    std::optional<std::string_view> file(Module module, std::string_view fileName) const {
        std::lock_guard lock(m_mutex);
        if (!module && !(module = m_executable))
            return std::nullopt;
        auto it = module->files.find(fileName);
        if (it == module->files.end())
            return std::nullopt;
        return std::string_view(*it->second);
    }

    std::vector<std::string> fileNames(Module module) const {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> names;
        if (!module && !(module = m_executable))
            return names;
        for (const auto& [name, contents] : module->files)
            names.push_back(name);
        return names;
    }

    // The parsed table of that language, or null when the module has no file for it.
    std::shared_ptr<const StringTable> strings(Module module, std::string_view language);

    // Replaces a null module by the executable's before searching, since strings dereferences the
    // handle unchecked. The inner block releases the mutex before find, which ends up locking it
    // again.
    std::wstring loadString(Module module, unsigned id, std::string_view language) {
        {
            std::lock_guard lock(m_mutex);
            if (!module && !(module = m_executable))
                return {};
        }
        // An id present with an empty text counts as found, so it gives the empty text and not the
        // English one. When the language is English already, a second search is spared.
        if (auto text = find(module, id, language); text || language == kEnglish)
            return text ? *text : std::wstring();
        return find(module, id, kEnglish).value_or(std::wstring());
    }

    // Returns a copy of the text, made while the local shared_ptr holds the table, so a
    // registration on another thread cannot pull it away.
    std::optional<std::wstring> find(Module module, unsigned id, std::string_view language) {
        if (auto table = strings(module, language)) {
            if (auto it = table->find(id); it != table->end())
                return it->second;
        }
        return std::nullopt;
    }

    void setOverride(std::string_view language) {
        std::lock_guard lock(m_mutex);
        m_override = language;
    }

    void setLookup(std::function<std::string()> lookup) {
        std::lock_guard lock(m_mutex);
        m_lookup = std::move(lookup);
    }

    // Reads both settings under one lock and copies the function out, so that the caller can run
    // it with the mutex free; a lookup that itself uses this table would otherwise deadlock.
    std::string overrideAndLookup(std::function<std::string()>& lookup) const {
        std::lock_guard lock(m_mutex);
        lookup = m_lookup;
        return m_override;
    }

private:
    mutable std::mutex m_mutex;
    std::map<std::string, std::unique_ptr<ModuleData>, std::less<>> m_modules;
    ModuleData* m_executable = nullptr;
    // Former contents of replaced files, kept because findFile promises views valid for the life
    // of the process.
    std::vector<std::unique_ptr<const std::string>> m_retired;
    std::string m_override;
    std::function<std::string()> m_lookup;
};

// Never destroyed: libraries and modules register at static initialisation and may read strings while the
// process exits, in whatever order the static objects of the libraries go.
ResourceTable& table() {
    static ResourceTable* const instance = new ResourceTable;
    return *instance;
}

// ---- string tables: lines <id> "<text>", C escapes, UTF-8, '#' comments ----

class StringTableParser {
public:
    // The text is kept as a view and must outlive the parser; where is the prefix of error
    // messages, such as "module/strings.ru.txt".
    StringTableParser(std::string_view text, std::string where) : m_text(text), m_where(std::move(where)) {}

    // Runs while start <= size, so a text ending in a line break yields one more, empty line,
    // which parseLine ignores. For "a\n" the lines start at 0 and 2, and the next start, 3, ends
    // the loop.
    StringTable parse() {
        if (m_text.substr(0, 3) == "\xEF\xBB\xBF")
            m_text.remove_prefix(3);
        StringTable table;
        std::size_t start = 0;
        while (start <= m_text.size()) {
            std::size_t end = m_text.find('\n', start);
            if (end == m_text.npos)
                end = m_text.size();
            ++m_line;
            std::string_view line = m_text.substr(start, end - start);
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            parseLine(line, table);
            start = end + 1;
        }
        return table;
    }

private:
    // Marked noreturn because quoted and escape end in a call to it instead of a return.
    [[noreturn]] void fail(const std::string& what) const {
        throw ResourceError(m_where + ":" + std::to_string(m_line) + ": " + what);
    }

    static bool isBlank(char c) { return c == ' ' || c == '\t'; }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    static int hexValue(char c) {
        if (isDigit(c))
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // Accepts a blank line, a comment, or one id with one quoted text, and throws on anything
    // else. A '#' starts a comment only as the first non-blank character; after the closing quote
    // it is an error.
    void parseLine(std::string_view line, StringTable& table) {
        std::size_t pos = 0;
        while (pos < line.size() && isBlank(line[pos]))
            ++pos;
        if (pos == line.size() || line[pos] == '#')
            return;
        if (!isDigit(line[pos]))
            fail("expected a string id");
        unsigned long long id = 0;
        while (pos < line.size() && isDigit(line[pos])) {
            id = id * 10 + unsigned(line[pos++] - '0');
            // Checked after each digit, so id is at most UINT_MAX before the next multiplication
            // and cannot wrap around: 4294967296 is refused at its last digit when unsigned has 32
            // bits.
            if (id > UINT_MAX)
                fail("string id too large");
        }
        while (pos < line.size() && isBlank(line[pos]))
            ++pos;
        if (pos == line.size() || line[pos] != '"')
            fail("expected a quoted text after id " + std::to_string(id));
        std::wstring text = quoted(line, ++pos);
        while (pos < line.size() && isBlank(line[pos]))
            ++pos;
        if (pos != line.size())
            fail("unexpected characters after the text of id " + std::to_string(id));
        // emplace leaves an existing entry alone and reports false, which turns a repeated id into
        // an error.
        if (!table.emplace(unsigned(id), std::move(text)).second)
            fail("duplicate string id " + std::to_string(id));
    }

    // The text between quotes starting at line[pos]; pos ends after the closing quote.
    std::wstring quoted(std::string_view line, std::size_t& pos) {
        // Plain text is collected in runs and converted a run at a time. For a\tb" the run "a" is
        // flushed, the tab is added, and "b" is flushed at the quote. Runs break at a quote or
        // backslash, bytes that never occur inside a multi-byte UTF-8 sequence, so no character is
        // split.
        std::wstring text;
        std::size_t plain = pos; // start of the run of text without escapes
        const auto flush = [&] { text += format::utf8ToWide(line.substr(plain, pos - plain)); };
        while (pos < line.size()) {
            const char c = line[pos];
            if (c == '"') {
                flush();
                ++pos;
                return text;
            }
            if (c != '\\') {
                ++pos;
                continue;
            }
            flush();
            // A backslash as the last character has nothing to escape; leaving the loop reports
            // the missing quote.
            if (++pos == line.size())
                break;
            // escape moves pos past the whole escape, so an escaped quote is not taken for the
            // closing one, and the next run starts behind it.
            text += escape(line, pos);
            plain = pos;
        }
        fail("missing closing quote");
    }

    wchar_t escape(std::string_view line, std::size_t& pos) {
        const char c = line[pos++];
        switch (c) {
        case 'n':
            return L'\n';
        case 't':
            return L'\t';
        case 'r':
            return L'\r';
        case 'a':
            return L'\a';
        case 'b':
            return L'\b';
        case 'f':
            return L'\f';
        case 'v':
            return L'\v';
        case '\\':
        case '"':
        case '\'':
        case '?':
            return wchar_t(c);
        case 'x': {
            // As in a C wide literal: every following hex digit belongs to the escape.
            unsigned long value = 0;
            const std::size_t first = pos;
            for (int d; pos < line.size() && (d = hexValue(line[pos])) >= 0; ++pos) {
                value = value * 16 + unsigned(d);
                // Tested at every digit, so a long run of digits is refused before value can
                // overflow.
                if (value > 0x10FFFF)
                    fail("\\x escape beyond U+10FFFF");
            }
            if (pos == first)
                fail("\\x without hex digits");
            return wchar_t(value);
        }
        default:
            // Takes at most three octal digits: \101 gives 1, 8, then 65, the letter A, and in
            // \1012 the final 2 is ordinary text.
            if (c >= '0' && c <= '7') {
                unsigned value = unsigned(c - '0');
                for (int i = 0; i < 2 && pos < line.size() && line[pos] >= '0' && line[pos] <= '7'; ++i)
                    value = value * 8 + unsigned(line[pos++] - '0');
                return wchar_t(value);
            }
            fail(std::string("unknown escape \\") + c);
        }
    }

    std::string_view m_text;
    std::string m_where;
    unsigned m_line = 0;
};

// Needs a non-null module. Parsing happens under the lock, so two threads asking at once do not
// parse the same table twice. When the parser throws, nothing has been cached yet, and the next
// request parses and throws again.
std::shared_ptr<const StringTable> ResourceTable::strings(Module module, std::string_view language) {
    std::lock_guard lock(m_mutex);
    const ModuleData& data = *module;
    if (auto it = data.strings.find(language); it != data.strings.end())
        return it->second;
    const std::string fileName = "strings." + std::string(language) + ".txt";
    std::shared_ptr<const StringTable> parsed;
    if (auto file = data.files.find(fileName); file != data.files.end())
        parsed = std::make_shared<const StringTable>(
            StringTableParser(*file->second, data.name + "/" + fileName).parse());
    // Stores a null result as well, so a language without a file is not searched for again at each
    // request.
    data.strings.emplace(std::string(language), parsed);
    return parsed;
}

// Treats a variable set to the empty string like an unset one, so it does not stop the search in
// currentLanguage.
const char* environment(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

} // namespace

void registerFile(std::string_view module, std::string_view fileName, std::string_view contents,
                  bool executable) {
    table().registerFile(module, fileName, contents, executable);
}

Module findModule(std::string_view name) {
    return table().find(name);
}

Module executableModule() {
    return table().executable();
}

// Needs no lock: the name is set before the module enters the table and does not change
// afterwards.
std::string moduleName(Module module) {
    return module ? module->name : std::string();
}

std::optional<std::string_view> findFile(Module module, std::string_view fileName) {
    return table().file(module, fileName);
}

std::vector<std::string> fileNames(Module module) {
    return table().fileNames(module);
}

// An unsupported answer from ORVANTA_LANG or the lookup is passed over and the next source is
// asked. The override needs no check here, because setLanguageOverride admits only supported
// languages or the empty string.
std::string currentLanguage() {
    if (const char* env = environment("ORVANTA_LANG"); env && isSupportedLanguage(env))
        return env;
    std::function<std::string()> lookup;
    if (std::string language = table().overrideAndLookup(lookup); !language.empty())
        return language;
    if (lookup) {
        if (std::string language = lookup(); isSupportedLanguage(language))
            return language;
    }
    // The first of these that is set decides, as for the C library's message catalogues.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        // Only the first two characters count: "fr_CA.UTF-8" gives "fr". A variable that names
        // another language still ends the search, so LC_ALL=de_DE gives "en" even when LANG is
        // ru_RU.
        if (const char* value = environment(name)) {
            const std::string_view prefix = std::string_view(value).substr(0, 2);
            return prefix == "ru" || prefix == "fr" ? std::string(prefix) : std::string(kEnglish);
        }
    }
    return std::string(kEnglish);
}

std::vector<std::string> supportedLanguages() {
    return {std::begin(kLanguages), std::end(kLanguages)};
}

void setLanguageOverride(std::string_view language) {
    if (!language.empty() && !isSupportedLanguage(language))
        throw std::invalid_argument("resources: unsupported language \"" + std::string(language) + "\"");
    table().setOverride(language);
}

void setLanguageLookup(std::function<std::string()> lookup) {
    table().setLookup(std::move(lookup));
}

std::wstring loadString(Module module, unsigned id) {
    return loadString(module, id, currentLanguage());
}

// The language is not checked: one without a table, such as "de", falls back to English.
std::wstring loadString(Module module, unsigned id, std::string_view language) {
    return table().loadString(module, id, language);
}

std::wstring loadString(std::string_view module, unsigned id) {
    Module found = findModule(module);
    // Must not pass a null handle on, since that would read the executable's strings for an
    // unknown module name.
    return found ? loadString(found, id) : std::wstring();
}

} // namespace platform::resources
