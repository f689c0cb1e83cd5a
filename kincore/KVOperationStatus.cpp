/*
 * Builds one line of tray progress by starting from the instrument's own status text and appending
 * the operation count and the elapsed time. Either part is left out when the instrument reports
 * the value with all bits set.
 */
#include "kincore/KVOperationStatus.h"

#include "kincore/IKinematicInstrumentStatus.h"
#include "utilities/StringUtilities.h"

#include <locale>

namespace KV_COMMON {

namespace {
constexpr std::uint16_t kNoOperationCount = 0xFFFF;
constexpr std::uint32_t kNoOperationTime = 0xFFFFFFFF;
constexpr std::uint32_t kSecondsPerHour = 3600;
} // namespace

std::wstring FormatOperationStatus(const IKinematicInstrumentStatus* status, std::uint8_t element) {
    if (!status)
        return {};
    const std::locale& classic = std::locale::classic();
    std::wstring text = status->trayStatus(element);
    const std::uint16_t count = status->trayStatusOpCount(element);
    if (count != kNoOperationCount)
        HVXCMN::FormatStringW(text, L"(%d)", &classic, static_cast<int>(count));
    const std::uint32_t seconds = status->trayStatusOpTimeCount(element);
    if (seconds != kNoOperationTime) {
        // Minutes are taken within the hour: 3725 s gives 2 minutes and 5 seconds, shown as
        // "(1:02:05)". Below an hour the total minutes are used instead, so 754 s gives "(12:34)".
        const unsigned minutes = seconds / 60 % 60;
        const unsigned secs = seconds % 60;
        if (seconds >= kSecondsPerHour)
            HVXCMN::FormatStringW(text, L"(%d:%.2d:%.2d)", &classic, static_cast<int>(seconds / kSecondsPerHour),
                                  static_cast<int>(minutes), static_cast<int>(secs));
        else
            HVXCMN::FormatStringW(text, L"(%.2d:%.2d)", &classic, static_cast<int>(seconds / 60),
                                  static_cast<int>(secs));
    }
    return text;
}

} // namespace KV_COMMON
