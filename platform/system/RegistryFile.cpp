#include "platform/system/RegistryFile.h"

#include "platform/system/Crc32.h"
#include "platform/system/Format.h"

#include "platform/system/Registry.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace platform::registry::detail {

namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
constexpr std::wstring_view kOldHeader = L"REGEDIT4";
// The line after the header of a file that ends with a closing line (closingLine): a file cut at a
// line break then shows as cut, where it would otherwise read as a whole file with fewer keys. Files
// written before it have neither line and are read as they are; an older reader skips both as
// comments.
constexpr std::string_view kClosedMark = "; Closed by a line with the number of lines before it and their CRC-32.";
// Hex lists are broken after the comma that passes this column, as the registry editor does.
constexpr std::size_t kHexLineWidth = 76;

bool isBlank(wchar_t c) {
    return c == L' ' || c == L'\t';
}

std::wstring_view trim(std::wstring_view s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool startsWithNoCase(std::wstring_view s, std::wstring_view prefix) {
    return s.size() >= prefix.size() && namesEqual(s.substr(0, prefix.size()), prefix);
}

int hexDigit(wchar_t c) {
    if (c >= L'0' && c <= L'9')
        return int(c - L'0');
    if (c >= L'a' && c <= L'f')
        return int(c - L'a' + 10);
    if (c >= L'A' && c <= L'F')
        return int(c - L'A' + 10);
    return -1;
}

// 1 to 8 hex digits, the whole of s.
std::optional<std::uint32_t> parseHexNumber(std::wstring_view s) {
    if (s.empty() || s.size() > 8)
        return std::nullopt;
    std::uint32_t n = 0;
    for (wchar_t c : s) {
        int d = hexDigit(c);
        if (d < 0)
            return std::nullopt;
        n = (n << 4) | std::uint32_t(d);
    }
    return n;
}

// "xx,xx,..." (possibly empty, a trailing comma tolerated).
std::optional<std::vector<std::uint8_t>> parseHexBytes(std::wstring_view s) {
    std::vector<std::uint8_t> bytes;
    s = trim(s);
    while (!s.empty()) {
        std::size_t comma = s.find(L',');
        std::wstring_view token = trim(s.substr(0, comma));
        s = comma == std::wstring_view::npos ? std::wstring_view() : s.substr(comma + 1);
        if (token.empty() && s.empty() && comma != std::wstring_view::npos)
            break;
        std::optional<std::uint32_t> byte = token.size() <= 2 ? parseHexNumber(token) : std::nullopt;
        if (!byte)
            return std::nullopt;
        bytes.push_back(std::uint8_t(*byte));
        s = trim(s);
    }
    return bytes;
}

// A quoted text at s[pos] with \\ and \" escapes; pos ends after the closing quote.
bool parseQuoted(std::wstring_view s, std::size_t& pos, std::wstring& out) {
    if (pos >= s.size() || s[pos] != L'"')
        return false;
    out.clear();
    for (++pos; pos < s.size(); ++pos) {
        wchar_t c = s[pos];
        if (c == L'"') {
            ++pos;
            return true;
        }
        if (c == L'\\') {
            if (++pos >= s.size() || (s[pos] != L'\\' && s[pos] != L'"'))
                return false;
            c = s[pos];
        }
        out += c;
    }
    return false;
}

std::vector<std::uint8_t> dwordBytes(std::uint32_t v) {
    return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}

enum class LineResult { Applied, Ignored, Corrupt };

// "name"=data or @=data, applied to node.
LineResult parseValueLine(std::wstring_view line, RegistryNode& node) {
    std::size_t pos = 0;
    std::wstring name;
    if (line[0] == L'@')
        pos = 1;
    else if (!parseQuoted(line, pos, name))
        return LineResult::Corrupt;
    std::wstring_view rest = trim(line.substr(pos));
    if (rest.empty() || rest[0] != L'=')
        return LineResult::Corrupt;
    rest = trim(rest.substr(1));

    if (rest == L"-") // a deletion entry, meaningful only when importing into an existing registry
        return LineResult::Ignored;
    if (!rest.empty() && rest[0] == L'"') {
        std::size_t textPos = 0;
        std::wstring text;
        if (!parseQuoted(rest, textPos, text) || textPos != rest.size())
            return LineResult::Corrupt;
        node.setValue(name, kString, toRegistryText(text));
        return LineResult::Applied;
    }
    if (startsWithNoCase(rest, L"dword:")) {
        std::optional<std::uint32_t> v = parseHexNumber(rest.substr(6));
        if (!v)
            return LineResult::Corrupt;
        node.setValue(name, kDword, dwordBytes(*v));
        return LineResult::Applied;
    }
    std::uint32_t type = kBinary;
    if (startsWithNoCase(rest, L"hex:")) {
        rest.remove_prefix(4);
    } else if (startsWithNoCase(rest, L"hex(")) {
        std::size_t close = rest.find(L')');
        if (close == std::wstring_view::npos || close + 1 >= rest.size() || rest[close + 1] != L':')
            return LineResult::Corrupt;
        std::optional<std::uint32_t> t = parseHexNumber(rest.substr(4, close - 4));
        if (!t)
            return LineResult::Corrupt;
        type = *t;
        rest.remove_prefix(close + 2);
    } else {
        return LineResult::Corrupt;
    }
    std::optional<std::vector<std::uint8_t>> bytes = parseHexBytes(rest);
    if (!bytes)
        return LineResult::Corrupt;
    node.setValue(name, type, std::move(*bytes));
    return LineResult::Applied;
}

// Physical lines joined where a line ends with a backslash and the next one is indented.
std::vector<std::string_view> physicalLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
    }
    return lines;
}

std::string rtrim(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return std::string(s);
}

struct LogicalLine {
    std::string text;
    std::size_t number; // of its first physical line, from 1
};

std::vector<LogicalLine> logicalLines(std::string_view text) {
    std::vector<std::string_view> lines = physicalLines(text);
    std::vector<LogicalLine> logical;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t number = i + 1;
        std::string line = rtrim(lines[i]);
        while (!line.empty() && line.back() == '\\' && i + 1 < lines.size() && !lines[i + 1].empty() &&
               (lines[i + 1][0] == ' ' || lines[i + 1][0] == '\t')) {
            line.pop_back();
            std::string_view next = lines[++i];
            while (!next.empty() && (next[0] == ' ' || next[0] == '\t'))
                next.remove_prefix(1);
            line = rtrim(line + std::string(next));
        }
        logical.push_back({std::move(line), number});
    }
    return logical;
}

// The text of REG_SZ data when it can be written as a quoted string and read back to the same bytes.
std::optional<std::wstring> plainText(const std::vector<std::uint8_t>& data) {
    if (data.size() < 2 || data.size() % 2 != 0)
        return std::nullopt;
    std::wstring text;
    std::size_t units = data.size() / 2;
    auto unit = [&](std::size_t i) { return std::uint32_t(data[2 * i] | (data[2 * i + 1] << 8)); };
    if (unit(units - 1) != 0)
        return std::nullopt;
    for (std::size_t i = 0; i + 1 < units; ++i) {
        std::uint32_t u = unit(i);
        if (u == 0 || u == L'\r' || u == L'\n')
            return std::nullopt;
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 2 >= units)
                return std::nullopt;
            std::uint32_t low = unit(i + 1);
            if (low < 0xDC00 || low > 0xDFFF)
                return std::nullopt;
            u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
            ++i;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return std::nullopt;
        }
        text += wchar_t(u);
    }
    return text;
}

void appendQuoted(std::string& out, std::wstring_view text) {
    out += '"';
    for (wchar_t c : text) {
        if (c == L'\\' || c == L'"')
            out += '\\';
        out += RegistryFile::toUtf8(std::wstring_view(&c, 1));
    }
    out += '"';
}

void appendHex(std::string& out, std::size_t lineStart, const std::vector<std::uint8_t>& data) {
    static constexpr char kDigits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < data.size(); ++i) {
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 0xF];
        if (i + 1 == data.size())
            break;
        out += ',';
        if (out.size() - lineStart > kHexLineWidth) {
            out += "\\\n  ";
            lineStart = out.size() - 2;
        }
    }
}

void appendValue(std::string& out, const RegistryValue& value) {
    std::size_t lineStart = out.size();
    if (value.name.empty())
        out += '@';
    else
        appendQuoted(out, value.name);
    out += '=';
    if (value.type == kString) {
        if (std::optional<std::wstring> text = plainText(value.data)) {
            appendQuoted(out, *text);
            out += '\n';
            return;
        }
    }
    if (value.type == kDword && value.data.size() == 4) {
        char buf[16];
        std::uint32_t v = std::uint32_t(value.data[0]) | std::uint32_t(value.data[1]) << 8 |
                          std::uint32_t(value.data[2]) << 16 | std::uint32_t(value.data[3]) << 24;
        std::snprintf(buf, sizeof buf, "dword:%08x", v);
        out += buf;
        out += '\n';
        return;
    }
    if (value.type == kBinary) {
        out += "hex:";
    } else {
        char buf[24];
        std::snprintf(buf, sizeof buf, "hex(%x):", value.type);
        out += buf;
    }
    appendHex(out, lineStart, value.data);
    out += '\n';
}

void appendKey(std::string& out, const RegistryNode& node, const std::wstring& path, bool isRoot) {
    if (node.isVolatile)
        return;
    if (!isRoot || !node.values.empty()) {
        out += '[';
        out += RegistryFile::toUtf8(path);
        out += "]\n";
        for (const RegistryValue& value : node.values)
            appendValue(out, value);
        out += '\n';
    }
    for (const RegistryNode& child : node.children)
        appendKey(out, child, path + L'\\' + child.name, false);
}

// The last line of a closed file: how many lines come before it and the CRC-32 of their bytes.
std::string closingLine(std::string_view before) {
    char line[64];
    std::snprintf(line, sizeof line, "; End: %zu lines, CRC-32 %08x", std::size_t(std::count(before.begin(), before.end(), '\n')),
                  unsigned(crc32(before)));
    return line;
}

// For a closed file: 0 when its last line closes it, else the number of the first line found wanting
// (the missing closing line of a file cut at a line break, or a closing line that does not match).
std::size_t unclosedLine(std::string_view text) {
    const std::size_t lines = std::size_t(std::count(text.begin(), text.end(), '\n'));
    if (text.empty() || text.back() != '\n')
        return 0; // cut inside a line: reported as such
    const std::size_t lastStart = text.find_last_of('\n', text.size() - 2);
    const std::size_t start = lastStart == std::string_view::npos ? 0 : lastStart + 1;
    const std::string_view last = text.substr(start, text.size() - 1 - start);
    if (last.substr(0, 6) != "; End:")
        return lines + 1;
    return last == closingLine(text.substr(0, start)) ? 0 : lines;
}

} // namespace

RegistryNode RegistryFile::parse(std::string_view text, std::wstring_view rootName,
                                 std::size_t* firstBadLine) {
    RegistryNode root;
    RegistryNode* current = nullptr;
    std::size_t bad = 0;
    auto fail = [&](std::size_t number) {
        if (bad == 0)
            bad = number;
    };
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    // Every file this registry writes ends with a line break: one without it was cut short.
    if (!text.empty() && text.back() != '\n')
        fail(std::size_t(std::count(text.begin(), text.end(), '\n')) + 1);

    bool headerSeen = false;
    for (const LogicalLine& logical : logicalLines(text)) {
        const std::string& raw = logical.text;
        std::optional<std::wstring> decoded = fromUtf8(raw);
        if (!decoded) {
            // Values after a garbled section header must not land in the previous key.
            if (!raw.empty() && raw[0] == '[')
                current = nullptr;
            fail(logical.number);
            continue;
        }
        std::wstring_view line = trim(*decoded);
        if (line.empty() || line[0] == L';')
            continue;
        if (line == kOldHeader || (line.size() == kHeader.size() && toUtf8(line) == kHeader)) {
            headerSeen = true;
            continue;
        }
        if (!headerSeen) {
            headerSeen = true; // reported once; what follows is still read
            fail(logical.number);
        }
        if (line[0] == L'[') {
            current = nullptr;
            std::wstring_view inner = line.substr(1);
            if (inner.empty() || inner.back() != L']')
                fail(logical.number); // the key is still taken, so that its values are not lost
            else
                inner.remove_suffix(1);
            if (!inner.empty() && inner[0] == L'-') // a deletion section of an import file
                continue;
            std::size_t slash = inner.find(L'\\');
            if (!namesEqual(inner.substr(0, slash), rootName)) {
                fail(logical.number);
                continue;
            }
            current = &root;
            while (slash != std::wstring_view::npos) {
                inner.remove_prefix(slash + 1);
                slash = inner.find(L'\\');
                std::wstring_view component = inner.substr(0, slash);
                if (!component.empty())
                    current = &current->childFor(component);
            }
            continue;
        }
        if (!current || (line[0] != L'"' && line[0] != L'@') ||
            parseValueLine(line, *current) == LineResult::Corrupt)
            fail(logical.number);
    }
    if (!headerSeen)
        fail(1); // an empty file: this registry always writes the header
    // Nothing but the header: no release of this registry ever wrote that (the closed mark or a
    // blank line follows it), so the file was cut after its first line.
    if (text.size() == kHeader.size() + 1 && text.starts_with(kHeader) && text.back() == '\n')
        fail(2);
    const std::string closedStart = std::string(kHeader) + "\n" + std::string(kClosedMark) + "\n";
    if (text.starts_with(closedStart)) {
        if (const std::size_t line = unclosedLine(text))
            fail(line);
    }
    if (firstBadLine)
        *firstBadLine = bad;
    return root;
}

std::string RegistryFile::format(const RegistryNode& root, std::wstring_view rootName) {
    std::string out(kHeader);
    out += '\n';
    out += kClosedMark;
    out += "\n\n";
    appendKey(out, root, std::wstring(rootName), true);
    out += closingLine(out);
    out += '\n';
    return out;
}

std::string RegistryFile::toUtf8(std::wstring_view text) {
    return format::wideToUtf8(text);
}

std::optional<std::wstring> RegistryFile::fromUtf8(std::string_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::uint32_t c = std::uint8_t(text[i]);
        std::size_t extra = 0;
        std::uint32_t min = 0;
        if (c < 0x80) {
            extra = 0;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1, c &= 0x1F, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, c &= 0x0F, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, c &= 0x07, min = 0x10000;
        } else {
            return std::nullopt;
        }
        if (i + extra >= text.size() && extra > 0)
            return std::nullopt;
        for (std::size_t k = 1; k <= extra; ++k) {
            std::uint8_t b = std::uint8_t(text[i + k]);
            if ((b & 0xC0) != 0x80)
                return std::nullopt;
            c = (c << 6) | (b & 0x3F);
        }
        if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return std::nullopt;
        out += wchar_t(c);
        i += extra + 1;
    }
    return out;
}

} // namespace platform::registry::detail
