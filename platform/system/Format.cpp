/*
 * Formats argument lists into 8-bit or wide strings, through a printf-style engine or numbered
 * directives such as %1%. A Formatter serves one printf-style call: run copies literal text, and
 * directive parses what follows each percent sign and passes it to convert, which picks the
 * handler. Handlers check the argument's type at run time and throw FormatError on a mismatch.
 * Numbers are printed by snprintf under the C locale, and the caller's locale supplies the decimal
 * point. The Text specialisations handle the difference between the two output character types.
 */
#include "platform/system/Format.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <locale.h>

namespace platform::format {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kMaxCodePoint = 0x10FFFF;
// A field wider or more precise than this is a broken format, not a layout wish.
constexpr long kMaxField = 1'000'000;

// Takes 64 bits so that an argument can be tested before it is narrowed: 0x100000041 is refused
// here, where a cast to 32 bits would turn it into the letter A.
bool isScalarValue(std::uint64_t cp) {
    return cp <= kMaxCodePoint && !(cp >= 0xD800 && cp <= 0xDFFF);
}

// U+20AC falls in the three-byte branch and gives E2 82 AC. Surrogates and values beyond the
// maximum are replaced first, so the branches see only code points that UTF-8 can encode.
void appendUtf8(std::string& out, char32_t cp) {
    if (!isScalarValue(cp))
        cp = kReplacement;
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// Decodes one UTF-8 sequence at text[pos], advancing pos; a malformed byte gives U+FFFD and is skipped alone.
char32_t decodeUtf8(std::string_view text, std::size_t& pos) {
    // The caller must pass a pos inside the text. It moves past the lead byte at once and past the
    // rest only on success, so a decoding loop makes progress even on malformed input.
    const auto lead = static_cast<unsigned char>(text[pos++]);
    if (lead < 0x80)
        return lead;
    int extra;
    char32_t cp;
    char32_t min;
    // C0 and C1 could start only overlong forms and F5 to FF only values beyond U+10FFFF, so these
    // and stray continuation bytes end in the last branch.
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1, cp = lead & 0x1F, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2, cp = lead & 0x0F, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3, cp = lead & 0x07, min = 0x10000;
    } else {
        return kReplacement;
    }
    // Checked before the loop reads ahead, so a sequence cut off by the end of the text gives a
    // replacement instead of a read past it.
    if (pos + extra > text.size())
        return kReplacement;
    for (int i = 0; i < extra; ++i) {
        const auto c = static_cast<unsigned char>(text[pos + i]);
        if ((c & 0xC0) != 0x80)
            return kReplacement;
        cp = (cp << 6) | (c & 0x3F);
    }
    // The minimum catches overlong forms: E0 80 AF decodes to 0x2F, below 0x800. As just the lead
    // byte is skipped, 80 and AF then give a replacement each, three in all.
    if (cp < min || !isScalarValue(cp))
        return kReplacement;
    pos += extra;
    return cp;
}

// ---- output in either character type ----

template <class Ch> struct Text;

template <> struct Text<char> {
    // Bytes are copied as they are, so malformed UTF-8 in an 8-bit argument stays malformed in
    // 8-bit output.
    static void appendNarrow(std::string& out, std::string_view s) { out += s; }
    static void appendWide(std::string& out, std::wstring_view s) {
        // Each wchar_t is taken as one whole code point; surrogate pairs are not joined, and each
        // half becomes U+FFFD.
        for (wchar_t c : s)
            appendUtf8(out, char32_t(c));
    }
    static void appendCodePoint(std::string& out, char32_t cp) { appendUtf8(out, cp); }
    static void appendByte(std::string& out, unsigned char b) { out += char(b); }
};

template <> struct Text<wchar_t> {
    static void appendNarrow(std::wstring& out, std::string_view s) {
        for (std::size_t pos = 0; pos < s.size();)
            out += wchar_t(decodeUtf8(s, pos));
    }
    static void appendWide(std::wstring& out, std::wstring_view s) { out += s; }
    static void appendCodePoint(std::wstring& out, char32_t cp) { out += wchar_t(cp); }
    // A single byte from 0x80 up is no complete UTF-8 character, so wide output shows U+FFFD. The
    // 8-bit version passes it on, which lets several %c in a row build one multi-byte character.
    static void appendByte(std::wstring& out, unsigned char b) {
        out += wchar_t(b < 0x80 ? char32_t(b) : kReplacement);
    }
};

// ---- argument descriptions for error messages ----

const char* describe(const Arg::Value& v) {
    // Indexed by v.index(), so the order must follow the alternatives of Arg::Value. The assertion
    // below notices a different count but not a different order.
    static constexpr const char* kNames[] = {"a signed integer",
                                             "an unsigned integer",
                                             "a floating-point number",
                                             "an 8-bit character",
                                             "a wide character",
                                             "8-bit text",
                                             "wide text",
                                             "a pointer"};
    static_assert(std::size(kNames) == std::variant_size_v<Arg::Value>);
    return kNames[v.index()];
}

// Makes a piece of the format fit for an 8-bit message: one character for each input unit, with
// '?' for anything outside printable ASCII.
template <class Ch> std::string printable(std::basic_string_view<Ch> s) {
    std::string out;
    for (Ch c : s) {
        const auto u = static_cast<std::make_unsigned_t<Ch>>(c);
        out += (u >= 0x20 && u < 0x7F) ? char(u) : '?';
    }
    return out;
}

// ---- integer values as printf would reinterpret them ----

struct Integer {
    // A signed value is held sign-extended to 64 bits, so -1 has all bits set.
    std::uint64_t bits;
    bool isSigned;
};

// Returns false for floating-point numbers, text and pointers and leaves out unchanged; callers
// turn that into an error naming the argument.
bool toInteger(const Arg::Value& v, Integer& out) {
    if (auto p = std::get_if<std::int64_t>(&v))
        out = {std::uint64_t(*p), true};
    else if (auto p = std::get_if<std::uint64_t>(&v))
        out = {*p, false};
    else if (auto p = std::get_if<char>(&v)) // promoted to int as a variadic call would
        out = {std::uint64_t(std::int64_t(*p)), true};
    else if (auto p = std::get_if<wchar_t>(&v))
        out = {std::uint64_t(std::int64_t(*p)), true};
    else
        return false;
    return true;
}

enum class Size { None, Char, Short, Long, LongLong, Int32, Int64, LongDouble };

// Without an explicit size the argument's own value decides: anything a 32-bit int or unsigned can
// hold is reinterpreted in 32 bits as printf would (%u of -1 is 4294967295), a wider value is kept whole.
int bitWidth(Size size, const Integer& value) {
    // Size::Long goes to the default branch with None, so %ld of 5000000000 is printed whole and
    // not cut to 32 bits.
    switch (size) {
    case Size::Char:
        return 8;
    case Size::Short:
        return 16;
    case Size::Int32:
        return 32;
    case Size::LongLong:
    case Size::Int64:
        return 64;
    default:
        break;
    }
    // The signed range reaches up to UINT32_MAX, not INT32_MAX, so that a signed 4294967295 counts
    // as 32 bits: %u prints it as it is and %d prints -1.
    const bool fits = value.isSigned
                          ? (std::int64_t(value.bits) >= INT32_MIN && std::int64_t(value.bits) <= UINT32_MAX)
                          : value.bits <= UINT32_MAX;
    return fits ? 32 : 64;
}

std::uint64_t lowBits(std::uint64_t v, int width) {
    // Width 64 is handled apart because shifting a 64-bit value by 64 is undefined.
    return width == 64 ? v : v & ((std::uint64_t(1) << width) - 1);
}

std::int64_t signExtend(std::uint64_t v, int width) {
    if (width == 64)
        return std::int64_t(v);
    // Flipping the sign bit and subtracting it again spreads it upwards. For width 8, 0xFF becomes
    // 0x7F, and less 0x80 that is -1; 0x7F becomes 0xFF and comes back as 127.
    const std::uint64_t sign = std::uint64_t(1) << (width - 1);
    v = lowBits(v, width);
    return std::int64_t((v ^ sign) - sign);
}

// ---- C run-time formatting of numbers, always in the "C" locale ----

locale_t classicCLocale() {
    // Created on the first call and kept until the process ends, so each later switch reuses the
    // same locale object.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return locale;
}

// Formats under the "C" locale on this thread only, whatever setlocale() the program (or Qt) made.
class ScopedCLocale {
public:
    ScopedCLocale() : m_previous(uselocale(classicCLocale())) {}
    // Runs when an exception leaves the scope too, so a failed format does not leave the thread in
    // the C locale.
    ~ScopedCLocale() { uselocale(m_previous); }
    ScopedCLocale(const ScopedCLocale&) = delete;
    ScopedCLocale& operator=(const ScopedCLocale&) = delete;

private:
    locale_t m_previous;
};

// The values must match the directives in field in type and number, as snprintf cannot check them.
// The callers therefore build field themselves and cast each value to fit it, and do not pass on
// the user's directive.
template <class... T> std::string cFormat(const std::string& field, T... values) {
    ScopedCLocale cLocale;
    char small[128];
    const int n = std::snprintf(small, sizeof small, field.c_str(), values...);
    if (n < 0)
        throw FormatError("format: the C run-time could not format '" + field + "' (" + std::strerror(errno) +
                          ")");
    // The returned length leaves out the terminator, so a result of 127 characters still fits and
    // one of 128 needs the second pass.
    if (std::size_t(n) < sizeof small)
        return std::string(small, std::size_t(n));
    // One byte more than the text, for the terminator that snprintf writes; the resize drops it
    // again.
    std::string big(std::size_t(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), field.c_str(), values...);
    big.resize(std::size_t(n));
    return big;
}

// ---- the printf engine ----

struct Field {
    // Numbers pass all five flags to snprintf. Text, characters and pointers are padded by pad,
    // which looks at left alone.
    bool left = false;
    bool plus = false;
    bool space = false;
    bool alt = false;
    bool zero = false;
    // Between 0 and kMaxField once parsed, so the casts to int and size_t lose nothing.
    long width = 0;
    // Zero is a real precision and must stay distinct from none: %.0s prints no text, while %s
    // prints all of it.
    long precision = -1; // none
    Size size = Size::None;
    char conversion = 0;
    std::string text; // the directive as written, for messages
};

// Good for a single run: m_next and m_out advance with the directives, and the result is moved out
// at the end. The format is held as a view and must outlive the object.
template <class Ch> class Formatter {
public:
    Formatter(const std::locale& locale, std::basic_string_view<Ch> format, ArgList args)
        : m_format(format), m_args(args),
          m_decimalPoint(std::use_facet<std::numpunct<Ch>>(locale).decimal_point()) {}

    std::basic_string<Ch> run() {
        std::size_t pos = 0;
        while (pos < m_format.size()) {
            const std::size_t percent = m_format.find(Ch('%'), pos);
            // When no percent sign is left, percent is npos and substr clamps the huge count, so
            // this appends the rest of the format.
            m_out.append(m_format.substr(pos, percent - pos));
            if (percent == m_format.npos)
                break;
            pos = directive(percent);
        }
        return std::move(m_out);
    }

private:
    static constexpr bool kWide = std::is_same_v<Ch, wchar_t>;

    // argIndex counts from 0, the message from 1.
    [[noreturn]] void fail(const Field& field, std::size_t argIndex, const std::string& what) const {
        throw FormatError("format: conversion '" + field.text + "' (argument " +
                          std::to_string(argIndex + 1) + "): " + what);
    }

    // The next argument for this directive; throws when the caller passed too few.
    const Arg::Value& next(const Field& field, std::size_t& index) {
        // Set before the check so that the message can name the missing argument. Arguments are
        // taken strictly in order, so in %*d the first gives the width and the second the number.
        index = m_next;
        if (m_next >= m_args.size())
            fail(field, index, "missing, only " + std::to_string(m_args.size()) + " argument(s) given");
        return m_args[m_next++].value();
    }

    long starValue(Field& field) {
        std::size_t index;
        const Arg::Value& v = next(field, index);
        Integer i;
        if (!toInteger(v, i))
            fail(field, index, std::string("'*' expects an integer, got ") + describe(v));
        // An unsigned value above INT64_MAX is clamped to it; it then fails the range check below
        // instead of turning into a negative width.
        const std::int64_t n =
            i.isSigned ? std::int64_t(i.bits) : std::int64_t(std::min<std::uint64_t>(i.bits, INT64_MAX));
        if (n > kMaxField || n < -kMaxField)
            fail(field, index, "'*' value " + std::to_string(n) + " is out of range");
        return long(n);
    }

    // Without any digit the result is 0, which makes %.f mean precision 0 and a missing width mean
    // no padding. The start position serves the error message.
    long digits(std::size_t start, std::size_t& pos) {
        long n = 0;
        while (pos < m_format.size() && m_format[pos] >= Ch('0') && m_format[pos] <= Ch('9')) {
            n = n * 10 + long(m_format[pos++] - Ch('0'));
            // Tested after each digit, so n cannot exceed 10000009 before the throw and the
            // multiplication cannot overflow.
            if (n > kMaxField)
                throw FormatError("format: field width or precision too large in '" +
                                  printable(m_format.substr(start, pos - start)) + "'");
        }
        return n;
    }

    bool follows(std::size_t pos, std::string_view ascii) const {
        // Callers keep pos at or below the size, so the subtraction does not wrap.
        if (m_format.size() - pos < ascii.size())
            return false;
        for (std::size_t i = 0; i < ascii.size(); ++i)
            if (m_format[pos + i] != Ch(ascii[i]))
                return false;
        return true;
    }

    // Parses the directive at format[start] == '%', appends its output and returns the position after it.
    std::size_t directive(std::size_t start) {
        Field field;
        std::size_t pos = start + 1;
        // Past the end this gives a null character, which matches none of the tests below. Parsing
        // falls through to the check for an incomplete conversion.
        const auto at = [&]() -> Ch { return pos < m_format.size() ? m_format[pos] : Ch(0); };
        const auto setText = [&] { field.text = printable(m_format.substr(start, pos - start)); };

        // Flags may come in any order and repeat. A leading 0 is taken here, so %08d sets zero and
        // leaves 8 for the width.
        for (;; ++pos) {
            const Ch c = at();
            if (c == Ch('-'))
                field.left = true;
            else if (c == Ch('+'))
                field.plus = true;
            else if (c == Ch(' '))
                field.space = true;
            else if (c == Ch('#'))
                field.alt = true;
            else if (c == Ch('0'))
                field.zero = true;
            else
                break;
        }
        if (at() == Ch('*')) {
            ++pos;
            // Records the directive as far as it has been read, because starValue may throw and
            // quotes it.
            setText();
            field.width = starValue(field);
            if (field.width < 0) { // a negative width means left alignment
                field.left = true;
                field.width = -field.width;
            }
        } else {
            field.width = digits(start, pos);
        }
        if (at() == Ch('.')) {
            ++pos;
            if (at() == Ch('*')) {
                ++pos;
                setText();
                const long p = starValue(field);
                field.precision = p < 0 ? -1 : p; // a negative precision counts as none
            } else {
                field.precision = digits(start, pos);
            }
        }
        const Ch s = at();
        if (s == Ch('h')) {
            ++pos;
            field.size = Size::Short;
            if (at() == Ch('h')) {
                ++pos;
                field.size = Size::Char;
            }
        } else if (s == Ch('l')) {
            ++pos;
            field.size = Size::Long;
            if (at() == Ch('l')) {
                ++pos;
                field.size = Size::LongLong;
            }
        } else if (s == Ch('L')) {
            ++pos;
            field.size = Size::LongDouble;
        } else if (s == Ch('I')) {
            ++pos;
            field.size = Size::Int64; // pointer-sized
            if (follows(pos, "64")) {
                pos += 2;
            } else if (follows(pos, "32")) {
                pos += 2;
                field.size = Size::Int32;
            }
        }
        if (pos >= m_format.size()) {
            setText();
            throw FormatError("format: incomplete conversion '" + field.text + "' at the end of the format");
        }
        const Ch conv = m_format[pos++];
        setText();
        // This narrow copy goes into the field for snprintf. The choice of handler uses the full
        // conv, so a wide character that is not ASCII cannot be mistaken for a conversion.
        field.conversion = (conv >= 0x20 && conv < 0x7F) ? char(conv) : '?';
        convert(field, conv);
        return pos;
    }

    void convert(Field& field, Ch conv) {
        switch (conv) {
        // Takes no argument and ignores flags and width: %5% prints one percent sign.
        case Ch('%'):
            m_out += Ch('%');
            return;
        case Ch('d'):
        case Ch('i'):
        case Ch('u'):
        case Ch('x'):
        case Ch('X'):
        case Ch('o'):
            integer(field);
            return;
        case Ch('e'):
        case Ch('E'):
        case Ch('f'):
        case Ch('g'):
        case Ch('G'):
            floating(field);
            return;
        case Ch('p'):
            pointer(field);
            return;
        case Ch('c'):
        case Ch('C'):
            character(field, isWideConversion(field, conv == Ch('c')));
            return;
        case Ch('s'):
        case Ch('S'):
            text(field, isWideConversion(field, conv == Ch('s')));
            return;
        default:
            throw FormatError("format: unknown conversion '" + field.text + "' (argument " +
                              std::to_string(m_next + 1) + ")");
        }
    }

    // Lower-case s and c take the format's own character type, upper-case the other one; h and l
    // force narrow and wide as the Windows run-time does.
    bool isWideConversion(const Field& field, bool lowerCase) const {
        if (field.size == Size::Short)
            return false;
        if (field.size == Size::Long)
            return true;
        // In a wide format %s expects wide text and %S 8-bit text; in an 8-bit format lowerCase
        // and kWide differ for %s, which gives 8-bit text, and agree for %S.
        return lowerCase == kWide;
    }

    std::string cFlags(const Field& field) const {
        std::string f = "%";
        if (field.left)
            f += '-';
        if (field.plus)
            f += '+';
        if (field.space)
            f += ' ';
        if (field.alt)
            f += '#';
        if (field.zero)
            f += '0';
        // The width is passed as an argument even when it is 0, and the precision only when there
        // is one. The calls in cNumber must supply one int for each star, in this order.
        f += '*';
        if (field.precision >= 0)
            f += ".*";
        return f;
    }

    template <class T> std::string cNumber(const Field& field, const char* conversion, T value) const {
        const std::string f = cFlags(field) + conversion;
        if (field.precision >= 0)
            return cFormat(f, int(field.width), int(field.precision), value);
        return cFormat(f, int(field.width), value);
    }

    void integer(const Field& field) {
        std::size_t index;
        const Arg::Value& v = next(field, index);
        Integer i;
        if (!toInteger(v, i))
            fail(field, index, std::string("expects an integer, got ") + describe(v));
        // snprintf is handed a 64-bit value with ll below, so a narrower size has to be applied to
        // the value first: %hd of 70000 keeps the low 16 bits and prints 4464.
        const int width = bitWidth(field.size, i);
        std::string digits;
        switch (field.conversion) {
        case 'd':
        case 'i':
            digits = cNumber(field, "lld", static_cast<long long>(signExtend(i.bits, width)));
            break;
        default:
            // For u, x, X and o the bits above the width are cleared, so %x of -1 prints ffffffff,
            // while %I64x of it prints sixteen f.
            const char conv[] = {'l', 'l', field.conversion, '\0'};
            digits = cNumber(field, conv, static_cast<unsigned long long>(lowBits(i.bits, width)));
            break;
        }
        appendAscii(digits, false);
    }

    void floating(const Field& field) {
        std::size_t index;
        const Arg::Value& v = next(field, index);
        // There is no conversion from integers: %f with an integer argument throws.
        const double* d = std::get_if<double>(&v);
        if (!d)
            fail(field, index, std::string("expects a floating-point number, got ") + describe(v));
        const char conv[] = {field.conversion, '\0'};
        appendAscii(cNumber(field, conv, *d), true);
    }

    // As the Windows run-time prints it: all hexadecimal digits of the address, upper case, no prefix.
    void pointer(const Field& field) {
        std::size_t index;
        const Arg::Value& v = next(field, index);
        const void* const* p = std::get_if<const void*>(&v);
        if (!p)
            fail(field, index, std::string("expects a pointer, got ") + describe(v));
        // The digit count follows the pointer size, so a null pointer of 8 bytes prints sixteen
        // zeros. The field's own width is applied afterwards by pad.
        const std::string hex =
            cFormat("%0*llX", int(2 * sizeof(void*)),
                    static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(*p)));
        std::basic_string<Ch> body;
        Text<Ch>::appendNarrow(body, hex);
        pad(field, body);
    }

    void character(const Field& field, bool wide) {
        std::size_t index;
        const Arg::Value& v = next(field, index);
        Integer i;
        if (!toInteger(v, i))
            fail(field, index, std::string("expects a character, got ") + describe(v));
        // Undoes the sign extension of toInteger. Where char is signed, byte 0xE9 arrives as -23,
        // which is no code point; as 0xE9 it can be printed.
        if (auto c = std::get_if<char>(&v))
            i.bits = static_cast<unsigned char>(*c);
        std::basic_string<Ch> body;
        // An integer argument is accepted as a character too; one that is no valid code point
        // gives U+FFFD.
        if (wide)
            Text<Ch>::appendCodePoint(body, isScalarValue(i.bits) ? char32_t(i.bits) : kReplacement);
        else
            Text<Ch>::appendByte(body, static_cast<unsigned char>(i.bits & 0xFF));
        pad(field, body);
    }

    void text(const Field& field, bool wide) {
        std::size_t index;
        const Arg::Value& v = next(field, index);
        std::basic_string<Ch> body;
        if (wide) {
            // The argument has to be of the width that the directive asks for; 8-bit text is not
            // converted here, it raises the error.
            const auto* s = std::get_if<std::wstring_view>(&v);
            if (!s)
                fail(field, index, std::string("expects wide text, got ") + describe(v));
            std::wstring_view w = *s;
            if constexpr (kWide) {
                if (field.precision >= 0)
                    w = w.substr(0, std::size_t(field.precision));
                body = w;
            } else {
                // Whole characters only, as printf writes a wide text into an 8-bit one.
                for (wchar_t c : w) {
                    std::string one;
                    appendUtf8(one, char32_t(c));
                    // With precision 3, an a followed by U+20AC would need 1 + 3 = 4 bytes, so the
                    // output stops after the a.
                    if (field.precision >= 0 && body.size() + one.size() > std::size_t(field.precision))
                        break;
                    body += one;
                }
            }
        } else {
            const auto* s = std::get_if<std::string_view>(&v);
            if (!s)
                fail(field, index, std::string("expects 8-bit text, got ") + describe(v));
            Text<Ch>::appendNarrow(body, *s);
            // The cut comes after the conversion, so precision counts decoded characters in wide
            // output and bytes in 8-bit output.
            if (field.precision >= 0 && body.size() > std::size_t(field.precision))
                body.resize(std::size_t(field.precision));
        }
        pad(field, body);
    }

    void pad(const Field& field, const std::basic_string<Ch>& body) {
        // Compared before subtracting, since the unsigned difference would wrap for a body longer
        // than the width. The width counts units of the output type and does not shorten the body.
        const std::size_t fill =
            std::size_t(field.width) > body.size() ? std::size_t(field.width) - body.size() : 0;
        if (!field.left)
            m_out.append(fill, Ch(' '));
        m_out += body;
        if (field.left)
            m_out.append(fill, Ch(' '));
    }

    // The C locale gives plain ASCII, so each character converts by a cast. The decimal point is
    // swapped one for one, which keeps the width that snprintf has already applied.
    void appendAscii(const std::string& s, bool localiseDecimalPoint) {
        for (char c : s)
            m_out += (localiseDecimalPoint && c == '.') ? m_decimalPoint : Ch(c);
    }

    std::basic_string_view<Ch> m_format;
    ArgList m_args;
    Ch m_decimalPoint;
    // Index of the next argument to take; star widths and precisions move it on as values do.
    std::size_t m_next = 0;
    std::basic_string<Ch> m_out;
};

// ---- positional formatting ----

std::wstring positionalText(const std::locale& locale, const Arg::Value& v) {
    std::wstring out;
    // The type of the argument alone decides how it looks, as a numbered directive carries no
    // flags, width or precision.
    std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::uint64_t>) {
                Text<wchar_t>::appendNarrow(out, std::to_string(x));
            } else if constexpr (std::is_same_v<T, double>) {
                const wchar_t point = std::use_facet<std::numpunct<wchar_t>>(locale).decimal_point();
                // %g keeps six significant digits: 1234567.0 comes out as 1.23457e+06.
                for (char c : cFormat("%g", x))
                    out += c == '.' ? point : wchar_t(c);
            } else if constexpr (std::is_same_v<T, char>) {
                Text<wchar_t>::appendByte(out, static_cast<unsigned char>(x));
            } else if constexpr (std::is_same_v<T, wchar_t>) {
                out += x;
            } else if constexpr (std::is_same_v<T, std::string_view>) {
                Text<wchar_t>::appendNarrow(out, x);
            } else if constexpr (std::is_same_v<T, std::wstring_view>) {
                out += x;
            } else {
                // Lower-case digits with a prefix and no zero padding, unlike %p in the printf
                // engine: a null pointer gives 0x0.
                Text<wchar_t>::appendNarrow(out, cFormat("0x%llx", static_cast<unsigned long long>(
                                                                       reinterpret_cast<std::uintptr_t>(x))));
            }
        },
        v);
    return out;
}

} // namespace

// Arguments left over after the last directive are ignored, while a missing one throws.
std::wstring vformat(const std::locale& locale, std::wstring_view format, ArgList args) {
    return Formatter<wchar_t>(locale, format, args).run();
}

std::string vformat(const std::locale& locale, std::string_view format, ArgList args) {
    return Formatter<char>(locale, format, args).run();
}

// Directives name their argument by number, so a format may reorder, repeat or leave out
// arguments: %2% before %1% is valid.
std::wstring vformatPositional(const std::locale& locale, std::wstring_view format, ArgList args) {
    std::wstring out;
    std::size_t pos = 0;
    while (pos < format.size()) {
        const std::size_t percent = format.find(L'%', pos);
        out.append(format.substr(pos, percent - pos));
        if (percent == format.npos)
            break;
        pos = percent + 1;
        if (pos < format.size() && format[pos] == L'%') {
            out += L'%';
            ++pos;
            continue;
        }
        std::size_t n = 0;
        const std::size_t digitsStart = pos;
        // At most nine digits are read, so n cannot overflow. A tenth digit then stands where the
        // closing percent sign must be and makes the directive malformed.
        while (pos < format.size() && format[pos] >= L'0' && format[pos] <= L'9' && pos - digitsStart < 9)
            n = n * 10 + std::size_t(format[pos++] - L'0');
        // The end of the format is tested before format[pos] is read. Numbering starts at 1, so
        // %0% is refused, which also keeps n - 1 below from wrapping.
        if (pos == digitsStart || pos >= format.size() || format[pos] != L'%' || n == 0)
            throw FormatError(
                "format: malformed directive '" +
                printable(format.substr(percent, std::min<std::size_t>(pos + 1, format.size()) - percent)) +
                "' at offset " + std::to_string(percent) + " of a positional format");
        ++pos;
        if (n > args.size())
            throw FormatError("format: directive '%" + std::to_string(n) + "%' refers to argument " +
                              std::to_string(n) + ", only " + std::to_string(args.size()) +
                              " argument(s) given");
        out += positionalText(locale, args[n - 1].value());
    }
    return out;
}

// Does not fail on malformed input: each byte that cannot be decoded becomes one U+FFFD.
std::wstring utf8ToWide(std::string_view text) {
    std::wstring out;
    Text<wchar_t>::appendNarrow(out, text);
    return out;
}

// Surrogates and values beyond U+10FFFF come out as the UTF-8 form of U+FFFD, so the result is
// well-formed whatever the input holds.
std::string wideToUtf8(std::wstring_view text) {
    std::string out;
    Text<char>::appendWide(out, text);
    return out;
}

} // namespace platform::format
