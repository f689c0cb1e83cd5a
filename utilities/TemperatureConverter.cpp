/*
 * Takes a temperature as a number or as typed text, runs it through the caller's function object
 * and hands back a double or formatted text. The text-to-text form parses first and then calls the
 * number-to-text form, so both results are formatted alike. No state survives a call; the
 * formatting form builds a stream of its own.
 */
#include "utilities/TemperatureConverter.h"

#include "platform/system/UserNumbers.h"
#include "utilities/TempConverterBase.h"

#include <ios>
#include <sstream>

namespace HVXCMN {

namespace {

constexpr std::ios_base::fmtflags kFormatMask =
    std::ios_base::floatfield | std::ios_base::basefield | std::ios_base::adjustfield;

// Replaces just the masked bits. Bits outside the mask are dropped from the argument, and the
// stream keeps its own.
void applyFlags(std::ios_base& stream, int flags) {
    stream.flags((stream.flags() & ~kFormatMask) |
                 (static_cast<std::ios_base::fmtflags>(flags) & kFormatMask));
}

// As the user types it; the format flags do not change how a number is read.
double parseTemperature(const std::wstring& text) {
    double value = 0;
    platform::numbers::fromUserText(text, value);
    return value;
}

} // namespace

double TemperatureConverter::ConvertTemperature(const TempConverterBase& converter, const std::wstring& text,
                                                int) {
    return converter(parseTemperature(text));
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
    // A stream's width holds for the next output only, so it is set directly before the number.
    // With fixed notation, precision 1, width 6 and the classic locale, a converted 25 gives "
    // 25.0". A longer number is not cut.
    stream.width(static_cast<std::streamsize>(width));
    stream << converter(value);
    result = stream.str();
}

void TemperatureConverter::ConvertTemperature(const TempConverterBase& converter, const std::wstring& text,
                                              std::wstring& result, int flags, std::int64_t precision,
                                              std::int64_t width, const std::locale& locale) {
    ConvertTemperature(converter, parseTemperature(text), result, flags, precision, width, locale);
}

} // namespace HVXCMN
