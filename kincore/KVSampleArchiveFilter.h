#pragma once

#include "framework/ArchiveFilterBase.h"
#include "platform/system/Export.h"

#include <boost/date_time/posix_time/ptime.hpp>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace KV_COMMON {

// What the kinematic sample archive selects. Fields are set directly by the caller; a list that is
// empty and a bound left at its default select everything.
class ORVANTA_EXPORT KVSampleArchiveFilter : public ORVANTA_CMN::ArchiveFilterBase {
public:
    // 1 January 1938 to 31 December 9999, no temperature bounds, failed tests and invalid samples excluded.
    KVSampleArchiveFilter();
    KVSampleArchiveFilter(const KVSampleArchiveFilter& other);
    KVSampleArchiveFilter& operator=(const KVSampleArchiveFilter& other);
    ~KVSampleArchiveFilter() override;

    // Instrument identifiers; a sample matches when its instrument is one of them.
    std::vector<std::wstring> instruments;
    // Tube identifiers (the "Tray" column of a kinematic sample).
    std::vector<std::wstring> trays;
    std::vector<std::wstring> technicians;
    // Sample names.
    std::vector<std::wstring> descriptions;
    std::vector<std::int32_t> bulbs;
    // Exclusive bounds of the average temperature, °C; the defaults mean no bound.
    double minTemperature = std::numeric_limits<double>::lowest();
    double maxTemperature = std::numeric_limits<double>::max();
    // Inclusive bounds of the time stamp.
    boost::posix_time::ptime startTime;
    boost::posix_time::ptime endTime;
    bool validOnly = false;
    // Also samples whose viscosity is 0 (failed tests).
    bool includeZeroResults = false;
};

} // namespace KV_COMMON
