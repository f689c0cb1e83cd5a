#pragma once

// printf-style formatting with the suite's Windows conventions: in a wide format %s takes a wide
// text and %S an 8-bit one; in an 8-bit format %s takes 8-bit text and %S a wide one.
// Arguments are typed: a conversion that does not fit its argument throws FormatError, it never
// reads memory it was not given. The decimal separator is the given locale's (no digit grouping).
//
// Conversions: d i u x X o, e E f g G, c C s S, p (all address digits, upper case, as on Windows), %%;
// flags - + space # 0, width and precision (digits or *), sizes h hh l ll I I32 I64 L. Integers are
// reinterpreted as printf would: hh and h cut to 8 and 16 bits, I32 to 32, ll and I64 keep 64; with
// no size (or l) a value that fits 32 bits is taken as a 32-bit int or unsigned (%u of -1 gives
// 4294967295, %X of -1 FFFFFFFF) and a wider one whole. %c also takes a character code; %hs and %ls
// force 8-bit and wide text. 8-bit text is UTF-8 wherever it meets wide text.

#include "platform/system/Export.h"

#include <cstdint>
#include <locale>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace platform::format {

class ORVANTA_EXPORT FormatError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// One argument of a format call.
class Arg {
public:
    using Value = std::variant<std::int64_t, std::uint64_t, double, char, wchar_t, std::string_view,
                               std::wstring_view, const void*>;

    template <class T>
        requires std::is_integral_v<T> && (!std::is_same_v<T, bool>) && (!std::is_same_v<T, char>) &&
                 (!std::is_same_v<T, wchar_t>)
    Arg(T v) : m_value(std::is_signed_v<T> ? Value(std::int64_t(v)) : Value(std::uint64_t(v))) {}
    Arg(bool v) : m_value(std::int64_t(v)) {}
    Arg(double v) : m_value(v) {}
    Arg(float v) : m_value(double(v)) {}
    Arg(char v) : m_value(v) {}
    Arg(wchar_t v) : m_value(v) {}
    Arg(const char* v) : m_value(std::string_view(v ? v : "(null)")) {}
    Arg(const std::string& v) : m_value(std::string_view(v)) {}
    Arg(std::string_view v) : m_value(v) {}
    Arg(const wchar_t* v) : m_value(std::wstring_view(v ? v : L"(null)")) {}
    Arg(const std::wstring& v) : m_value(std::wstring_view(v)) {}
    Arg(std::wstring_view v) : m_value(v) {}
    template <class T>
        requires(!std::is_same_v<std::remove_cv_t<T>, char> && !std::is_same_v<std::remove_cv_t<T>, wchar_t>)
    Arg(T* v) : m_value(static_cast<const void*>(v)) {}

    const Value& value() const { return m_value; }

private:
    Value m_value;
};

// A packed argument list; the text arguments refer to the caller's strings, which must outlive it.
using ArgList = std::span<const Arg>;

ORVANTA_EXPORT std::wstring vformat(const std::locale& locale, std::wstring_view format, ArgList args);
ORVANTA_EXPORT std::string vformat(const std::locale& locale, std::string_view format, ArgList args);

template <class... Args>
std::wstring formatW(const std::locale& locale, std::wstring_view format, const Args&... args) {
    const Arg packed[] = {Arg(args)..., Arg(0)};
    return vformat(locale, format, ArgList(packed, sizeof...(Args)));
}

template <class... Args>
std::string formatA(const std::locale& locale, std::string_view format, const Args&... args) {
    const Arg packed[] = {Arg(args)..., Arg(0)};
    return vformat(locale, format, ArgList(packed, sizeof...(Args)));
}

// Boost.Format style positional texts ("%1% is out of range [%2%...%3%]."): %N% is the N-th argument
// (from 1), %% a percent sign. Integers print plainly, doubles as a stream would (6 significant
// digits) with the locale's decimal point. A missing argument or a malformed directive throws.
ORVANTA_EXPORT std::wstring vformatPositional(const std::locale& locale, std::wstring_view format, ArgList args);

template <class... Args>
std::wstring formatPositional(const std::locale& locale, std::wstring_view format, const Args&... args) {
    const Arg packed[] = {Arg(args)..., Arg(0)};
    return vformatPositional(locale, format, ArgList(packed, sizeof...(Args)));
}

// UTF-8 and wide (UTF-32) text; an invalid byte or code point becomes U+FFFD, never an error.
ORVANTA_EXPORT std::wstring utf8ToWide(std::string_view text);
ORVANTA_EXPORT std::string wideToUtf8(std::wstring_view text);

} // namespace platform::format
