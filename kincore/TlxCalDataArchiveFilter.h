#pragma once

#include "framework/ArchiveFilterBase.h"
#include "platform/system/Export.h"

#include <cstdint>
#include <limits>
#include <string>

namespace KV_COMMON {

// Which calibration of the tube calibration archive is meant: the filter of its reads and lists and
// the identity held by every calibration record. Fields are set directly by the caller.
class ORVANTA_EXPORT TlxCalDataArchiveFilter : public ORVANTA_CMN::ArchiveFilterBase {
public:
    static constexpr double kAnyTemperature = std::numeric_limits<double>::max();
    static constexpr std::uint8_t kNoIndex = 255;

    // Empty texts, any temperature, no tube and no bulb.
    TlxCalDataArchiveFilter();
    TlxCalDataArchiveFilter(const TlxCalDataArchiveFilter& other);
    TlxCalDataArchiveFilter& operator=(const TlxCalDataArchiveFilter& other);
    ~TlxCalDataArchiveFilter() override;

    // Model text of the instrument, in upper case.
    std::wstring instrumentType;
    // Serial number of the instrument.
    std::wstring instrumentID;
    // Serial number of the tube.
    std::wstring tubeID;
    // The instrument's group text, with which older record names begin.
    std::wstring groupName;
    // Bath temperature of the calibration in °C; kAnyTemperature lists every temperature.
    double temperature = kAnyTemperature;
    // Bath (tube position) of the tube on the instrument, 0-based.
    std::uint8_t tubeIndex = kNoIndex;
    // The bulb whose runs a store replaces, 0-based; kNoIndex replaces none.
    std::uint8_t bulbIndex = kNoIndex;
    // The instrument's one-character address on its link.
    wchar_t address = 0;
};

} // namespace KV_COMMON
