/*
 * Formats text, loads strings from a module's string table and converts between narrow, wide, byte
 * and hex forms. The formatting overloads that take a string id load the format and pass it to the
 * overload that takes the format itself. Formatting, parsing and hex functions append to their
 * output argument and leave what it already holds. StringToWString and WStringToString map one
 * character to one byte, while WStringToBytes and BytesToWString use UTF-16 with the high byte
 * first and raise std::range_error for input they cannot convert.
 */
#include "utilities/StringUtilities.h"

#include "platform/system/Format.h"
#include "platform/system/UserNumbers.h"

#include <stdexcept>

namespace HVXCMN {

namespace {

// The 8-bit string-table text is cut to this many characters, the size of the buffer callers had.
constexpr std::size_t kMaxNarrowResourceLength = 1023;

// Changes A to Z only, without a locale, so accented and other letters still have to match
// exactly.
std::wstring lowerLatin(std::wstring_view text) {
    std::wstring lower(text);
    for (wchar_t& c : lower)
        if (c >= L'A' && c <= L'Z')
            c = wchar_t(c - L'A' + L'a');
    return lower;
}

[[noreturn]] void badConversion() {
    throw std::range_error("bad conversion");
}

// Keeps empty pieces: "a;;b" split at ';' gives "a", "" and "b", and "a;" gives "a" and "". An
// empty text adds no piece at all.
template <class Char>
void parseString(const std::basic_string<Char>& text, Char delimiter,
                 std::vector<std::basic_string<Char>>& pieces) {
    if (text.empty())
        return;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(delimiter, start);
        pieces.push_back(text.substr(
            start, end == std::basic_string<Char>::npos ? std::basic_string<Char>::npos : end - start));
        if (end == std::basic_string<Char>::npos)
            return;
        start = end + 1;
    }
}

// The nibble of an upper-case hex digit, 0xFF for anything else.
std::uint8_t hexNibble(char c) {
    const int value = HexDigitValue(wchar_t(static_cast<unsigned char>(c)));
    return value < 0 ? std::uint8_t(0xFF) : std::uint8_t(value);
}

} // namespace

void FormatStringA(std::string& destination, std::string_view format, const std::locale* locale,
                   platform::format::ArgList args) {
    if (format.empty())
        return;
    // The locale is dereferenced without a check, so it must not be null when the format is
    // non-empty.
    destination += platform::format::vformat(*locale, format, args);
}

void FormatStringW(std::wstring& destination, std::wstring_view format, const std::locale* locale,
                   platform::format::ArgList args) {
    if (format.empty())
        return;
    destination += platform::format::vformat(*locale, format, args);
}

void FormatStringA(std::string& destination, unsigned stringId, const std::string& moduleName,
                   const std::locale* locale, platform::format::ArgList args) {
    const std::string format = LoadResourceStringA(stringId, GetStringResourceHandle(moduleName));
    FormatStringA(destination, std::string_view(format), locale, args);
}

void FormatStringW(std::wstring& destination, unsigned stringId, const std::string& moduleName,
                   const std::locale* locale, platform::format::ArgList args) {
    const std::wstring format = LoadResourceStringW(stringId, GetStringResourceHandle(moduleName));
    FormatStringW(destination, std::wstring_view(format), locale, args);
}

platform::resources::Module GetStringResourceHandle(const std::string& moduleName) {
    return platform::resources::findModule(moduleName);
}

std::string LoadResourceStringA(unsigned stringId, platform::resources::Module module) {
    const std::wstring text = platform::resources::loadString(module, stringId);
    // The cut counts wide characters before the conversion, so the UTF-8 result can be longer than
    // 1023 bytes.
    return platform::format::wideToUtf8(std::wstring_view(text).substr(0, kMaxNarrowResourceLength));
}

std::wstring LoadResourceStringW(unsigned stringId, platform::resources::Module module) {
    return platform::resources::loadString(module, stringId);
}

std::wstring LoadValueNameW(unsigned stringId, platform::resources::Module module) {
    // Inside a stored-text scope the name is the "en" one whatever language is current, so stored
    // text does not vary with the language.
    if (platform::numbers::inStoredTextScope())
        return platform::resources::loadString(module, stringId, "en");
    return platform::resources::loadString(module, stringId);
}

// Returns the position in ids, not the id itself, or -1 when no name matches or the text is empty.
int FindValueNameW(std::wstring_view text, std::span<const unsigned> ids, platform::resources::Module module,
                   bool ignoreLatinCase) {
    if (text.empty())
        return -1;
    const std::wstring wanted = ignoreLatinCase ? lowerLatin(text) : std::wstring(text);
    const std::string current = platform::resources::currentLanguage();
    // The current language goes first and is tried with every id before another language is. If
    // the text names the second id in the current language and the first id in another, the result
    // is 1.
    std::vector<std::string> languages{current};
    for (std::string& language : platform::resources::supportedLanguages())
        if (language != current)
            languages.push_back(std::move(language));
    for (const std::string& language : languages) {
        int index = 0;
        for (unsigned id : ids) {
            const std::wstring name = platform::resources::loadString(module, id, language);
            if (!name.empty() && (ignoreLatinCase ? lowerLatin(name) : name) == wanted)
                return index;
            ++index;
        }
    }
    return -1;
}

void ParseStringA(const std::string& text, char delimiter, std::vector<std::string>& pieces) {
    parseString(text, delimiter, pieces);
}

void ParseStringW(const std::wstring& text, wchar_t delimiter, std::vector<std::wstring>& pieces) {
    parseString(text, delimiter, pieces);
}

std::wstring StringToWString(const std::string& text) {
    std::wstring result;
    result.reserve(text.size());
    // Zero extension: a byte above 0x7F must give the same character whichever way it came in.
    for (char c : text)
        result += wchar_t(static_cast<unsigned char>(c));
    return result;
}

std::string WStringToString(const std::wstring& text) {
    std::string result;
    result.reserve(text.size());
    // Keeps the low 8 bits only, so characters up to 0xFF survive a round trip through
    // StringToWString, while 0x141 becomes 0x41.
    for (wchar_t c : text)
        result += char(static_cast<unsigned char>(static_cast<std::uint32_t>(c) & 0xFF));
    return result;
}

std::vector<std::uint8_t> SingleByteWStringToBytes(const std::wstring& text) {
    const std::string narrow = WStringToString(text);
    return std::vector<std::uint8_t>(narrow.begin(), narrow.end());
}

std::vector<std::uint8_t> WStringToBytes(const std::wstring& text) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() * 2);
    const auto put = [&bytes](std::uint32_t unit) {
        bytes.push_back(std::uint8_t(unit >> 8));
        bytes.push_back(std::uint8_t(unit & 0xFF));
    };
    for (wchar_t wc : text) {
        const auto c = static_cast<std::uint32_t>(wc);
        // Each wchar_t must hold a whole code point; a surrogate value on its own is refused, as
        // is one above 0x10FFFF.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            badConversion();
        if (c < 0x10000) {
            put(c);
        } else {
            // For 0x1F600 the offset is 0xF600: its upper bits give 0xD83D and its low ten bits
            // 0xDE00, stored as D8 3D DE 00.
            put(0xD800 + ((c - 0x10000) >> 10));
            put(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return bytes;
}

std::wstring BytesToWString(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() % 2 != 0)
        badConversion();
    std::wstring text;
    text.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        const std::uint32_t unit = (std::uint32_t(bytes[i]) << 8) | bytes[i + 1];
        // A low surrogate is valid only after a high one, and the code below takes it together
        // with its partner, so one met here stands alone.
        if (unit >= 0xDC00 && unit <= 0xDFFF)
            badConversion();
        if (unit < 0xD800 || unit > 0xDBFF) {
            text += wchar_t(unit);
            continue;
        }
        // A high surrogate needs two more bytes, the last at i + 3; this check keeps the reads
        // below inside the vector.
        if (i + 3 >= bytes.size())
            badConversion();
        const std::uint32_t low = (std::uint32_t(bytes[i + 2]) << 8) | bytes[i + 3];
        if (low < 0xDC00 || low > 0xDFFF)
            badConversion();
        text += wchar_t(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        // Together with the loop's own step this passes over all four bytes of the pair.
        i += 2;
    }
    return text;
}

// Accepts upper-case digits only; 'a' to 'f' give -1 like any other character.
int HexDigitValue(wchar_t c) {
    if (c >= L'0' && c <= L'9')
        return int(c - L'0');
    if (c >= L'A' && c <= L'F')
        return int(c - L'A' + 10);
    return -1;
}

void StringToASCIIHex(const std::string& text, std::string& hex) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    hex.reserve(hex.size() + text.size() * 2);
    for (char c : text) {
        // Without the unsigned type, a byte above 0x7F could be negative and index outside
        // kDigits.
        const auto byte = static_cast<unsigned char>(c);
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0F];
    }
}

void ASCIIHexToString(const std::string& hex, std::string& text) {
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const std::uint8_t high = hexNibble(hex[i]);
        // A bad or missing digit raises nothing but fills its bits with ones: "41" gives 0x41,
        // "G4" gives 0xF4, and both "4G" and a lone "4" give 0xFF.
        const std::uint8_t low = i + 1 < hex.size() ? hexNibble(hex[i + 1]) : std::uint8_t(0xFF);
        text += char(std::uint8_t((high << 4) | low));
    }
}

} // namespace HVXCMN
