#include "utilities/TemperatureConverter.h"

#include "utilities/TempConverterBase.h"

#include <ios>
#include <sstream>

namespace HVXCMN {

namespace {

constexpr std::ios_base::fmtflags kFormatMask =
    std::ios_base::floatfield | std::ios_base::basefield | std::ios_base::adjustfield;

void applyFlags(std::ios_base& stream, int flags) {
    stream.flags((stream.flags() & ~kFormatMask) |
                 (static_cast<std::ios_base::fmtflags>(flags) & kFormatMask));
}

double parseTemperature(const std::wstring& text, int flags) {
    std::wistringstream stream(text);
    stream.imbue(std::locale());
    stream >> std::skipws;
    applyFlags(stream, flags);
    double value = 0;
    stream >> value;
    return value;
}

} // namespace

double TemperatureConverter::ConvertTemperature(const TempConverterBase& converter, const std::wstring& text,
                                                int flags) {
    return converter(parseTemperature(text, flags));
}

void TemperatureConverter::ConvertTemperature(const TempConverterBase& converter, double value,
                                              std::wstring& result, int flags, std::int64_t precision,
                                              std::int64_t width, const std::locale& locale) {
    std::wostringstream stream;
    stream.fill(L' ');
    stream.imbue(locale);
    applyFlags(stream, flags);
    stream << std::skipws;
    stream.precision(static_cast<std::streamsize>(precision));
    stream.width(static_cast<std::streamsize>(width));
    stream << converter(value);
    result = stream.str();
}

void TemperatureConverter::ConvertTemperature(const TempConverterBase& converter, const std::wstring& text,
                                              std::wstring& result, int flags, std::int64_t precision,
                                              std::int64_t width, const std::locale& locale) {
    ConvertTemperature(converter, parseTemperature(text, flags), result, flags, precision, width, locale);
}

} // namespace HVXCMN
