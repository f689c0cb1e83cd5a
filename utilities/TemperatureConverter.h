#pragma once

#include "platform/system/Export.h"

#include <cstdint>
#include <locale>
#include <string>

namespace HVXCMN {

class TempConverterBase;

// Temperature texts through a converter. The format flags are std::ios_base flags; only their
// floatfield, basefield and adjustfield bits are used.
class ORVANTA_EXPORT TemperatureConverter {
public:
    TemperatureConverter() = delete;

    // Parses the text as the user types it (platform/system/UserNumbers.h) and converts it; an
    // unreadable text counts as 0. The flags do not change how the text is read.
    static double ConvertTemperature(const TempConverterBase& converter, const std::wstring& text, int flags);

    // Converts the value and writes it into result (replacing it) under the given locale, padded with
    // spaces to the width.
    static void ConvertTemperature(const TempConverterBase& converter, double value, std::wstring& result,
                                   int flags, std::int64_t precision, std::int64_t width,
                                   const std::locale& locale);

    static void ConvertTemperature(const TempConverterBase& converter, const std::wstring& text,
                                   std::wstring& result, int flags, std::int64_t precision,
                                   std::int64_t width, const std::locale& locale);
};

} // namespace HVXCMN
