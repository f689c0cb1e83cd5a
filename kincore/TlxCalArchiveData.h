#pragma once

#include "framework/ArchiveDataBase.h"
#include "kincore/KVTubeConstants.h"
#include "kincore/TlxCalDataArchiveFilter.h"
#include "kincore/TlxCalSampleData.h"
#include "platform/system/Export.h"

#include <boost/date_time/posix_time/ptime.hpp>

#include <limits>
#include <string>
#include <vector>

namespace KV_COMMON {

// The calibration of one tube at one bath temperature: who made it and when, the constants of every
// bulb and the runs they were fitted from. Fields other than the identity are set directly.
class ORVANTA_EXPORT TlxCalArchiveData : public ORVANTA_CMN::ArchiveDataBase {
public:
    static constexpr double kNoTemperature = std::numeric_limits<double>::lowest();

    // Default identity, three bulbs of C = 1 and E = 0, no bath temperature.
    TlxCalArchiveData();
    // The identity given, no constants and no runs.
    explicit TlxCalArchiveData(const TlxCalDataArchiveFilter& identity);
    TlxCalArchiveData(const TlxCalArchiveData& other);
    TlxCalArchiveData& operator=(const TlxCalArchiveData& other);
    ~TlxCalArchiveData() override;

    TlxCalDataArchiveFilter identity() const { return m_identity; }

    boost::posix_time::ptime calibrationDate;
    std::wstring calibratedBy;
    // °C
    double bathTemperature = kNoTemperature;
    // A second time stamp that nothing sets; stored empty while unset.
    boost::posix_time::ptime spareTime;
    // Bulb 1, 2, 3 ... in bulb order.
    std::vector<KVTubeConstants> tubeConstants;
    std::vector<TlxCalSampleData> samples;

private:
    TlxCalDataArchiveFilter m_identity;
};

} // namespace KV_COMMON
