#pragma once

// A sample record of the newer libraries, exchanged with the Samples table through
// InterimStoreSample and InterimRetrieveSamples. It has no GUID and no VI fields.

#include "platform/system/Export.h"

#include <boost/date_time/posix_time/ptime.hpp>

#include <array>
#include <cstdint>
#include <string>

namespace APPCORE {

class ORVANTA_EXPORT InterimSample {
public:
    InterimSample();
    InterimSample(const InterimSample& other);
    InterimSample& operator=(const InterimSample& other);
    ~InterimSample();

    std::wstring description;
    std::wstring technician;
    std::wstring instrumentType;
    std::wstring instrument;
    std::wstring tray;
    std::uint8_t trayPosition = 1;
    std::uint8_t cup = 1;
    std::uint8_t bulb = 1;
    double knownViscosity = 0;
    double averageDatum = 0;
    double averageTemperature = 0;
    double density = 0;
    double pressure = 0;
    double averageViscosity = 0;
    std::int16_t valid = 1; // nonzero = valid
    std::array<double, 20> constants{};
    std::array<double, 20> data{};
    std::wstring spareString1;
    std::wstring spareString2;
    // Local time; not-a-date-time by default.
    boost::posix_time::ptime timestamp;
};

} // namespace APPCORE
