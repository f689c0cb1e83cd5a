#pragma once

#include <boost/date_time/posix_time/ptime.hpp>

#include <cstdint>
#include <string>

namespace KV_COMMON {

// One calibration run: a viscosity standard timed in one bulb.
struct TlxCalSampleData {
    // When the run ended.
    boost::posix_time::ptime timeStamp;
    // Name of the viscosity standard.
    std::wstring sampleName;
    // mm²/s
    double knownKV = 0.0;
    // mm²/s, from the run's efflux time.
    double calculatedKV = 0.0;
    // s
    double averageEfflux = 0.0;
    // %
    double effluxPercentDiff = 0.0;
    // % difference of the calculated from the known viscosity.
    double kvPercentDiff = 0.0;
    // Bath temperature of the run, °C.
    double temperature = 0.0;
    // 0-based.
    std::uint8_t bulbIndex = 0;
};

} // namespace KV_COMMON
