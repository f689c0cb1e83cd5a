/*
 * Turns a text resource into tokens one line at a time: nextLine() moves to the next line that
 * holds any, and the caller reads them before calling it again, since each line replaces the last.
 * Syntax errors and bad numbers leave through fail() as a ResourceError. The source is held as a
 * view, so its text must outlive the lexer.
 */
#include "platform/ui/TemplateLexer.h"

#include <QString>

#include <charconv>

namespace platform::ui {

TemplateLexer::TemplateLexer(std::string_view source, std::string what)
    : m_source(source), m_what(std::move(what)) {}

// The line named is the one nextLine() read last, counted from 1 with blank and comment lines
// included.
void TemplateLexer::fail(const std::string& message) const {
    throw resources::ResourceError(m_what + ", line " + std::to_string(m_lineNumber) + ": " + message);
}

// Accepts decimal or 0x numbers, with "0x1F" giving 31. The whole token must be used up, so "12a",
// a bare "0x", a quoted "12" and a value too large for int all fail.
int TemplateLexer::integer(const TemplateToken& token) const {
    int value = 0;
    const char* begin = token.text.data();
    const char* end = begin + token.text.size();
    int base = 10;
    if (token.text.size() > 2 && token.text[0] == '0' && (token.text[1] == 'x' || token.text[1] == 'X')) {
        begin += 2;
        base = 16;
    }
    auto [ptr, ec] = std::from_chars(begin, end, value, base);
    if (token.quoted || ec != std::errc() || ptr != end)
        fail("a number was expected, not \"" + token.text + "\"");
    return value;
}

bool TemplateLexer::nextLine() {
    while (m_position < m_source.size()) {
        std::size_t end = m_source.find('\n', m_position);
        if (end == std::string_view::npos)
            end = m_source.size();
        std::string_view line = m_source.substr(m_position, end - m_position);
        // For a last line without a newline this lands one past the size, which the loop condition
        // takes as the end.
        m_position = end + 1;
        ++m_lineNumber;
        m_tokens.clear();

        std::size_t i = 0;
        while (i < line.size()) {
            const char c = line[i];
            if (c == ' ' || c == '\t' || c == '\r') {
                ++i;
            } else if (c == '#') {
                break;
            } else if (c == '"') {
                TemplateToken token{{}, true};
                ++i;
                bool closed = false;
                while (i < line.size()) {
                    char d = line[i++];
                    if (d == '"') {
                        closed = true;
                        break;
                    }
                    if (d != '\\') {
                        token.text += d;
                        continue;
                    }
                    // A backslash that ends the line leaves the text unclosed, which is reported
                    // below as unterminated.
                    if (i >= line.size())
                        break;
                    switch (char e = line[i++]) {
                    case 'n':
                        token.text += '\n';
                        break;
                    case 't':
                        token.text += '\t';
                        break;
                    case 'r':
                        token.text += '\r';
                        break;
                    case '\\':
                        token.text += '\\';
                        break;
                    case '"':
                        token.text += '"';
                        break;
                    default:
                        fail(std::string("unknown escape \\") + e);
                    }
                }
                if (!closed)
                    fail("unterminated text");
                m_tokens.push_back(std::move(token));
            } else {
                // A quote or # ends a word even without a space before it: ID"Name" gives the word
                // ID and then the quoted text Name.
                std::size_t start = i;
                while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' &&
                       line[i] != '"' && line[i] != '#')
                    ++i;
                m_tokens.push_back({std::string(line.substr(start, i - start)), false});
            }
        }
        if (!m_tokens.empty())
            return true;
    }
    return false;
}

std::wstring fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size())).toStdWString();
}

} // namespace platform::ui
