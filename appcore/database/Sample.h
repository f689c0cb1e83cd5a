#pragma once

// One row of the Samples table in memory. A new record is a new row: it gets a new sample GUID.

#include "appcore/database/Guid.h"
#include "platform/system/Export.h"
#include "viscocommon/OleDateTime.h"

#include <array>
#include <cstdint>
#include <string>

class ORVANTA_EXPORT Sample {
public:
    static constexpr int kConstantCount = 20;
    static constexpr int kDatumCount = 20;
    // Average temperature of a sample measured without one.
    static constexpr double kNoTemperature = -273.0;

    // A new sample GUID, time stamp now (local time, whole seconds), VI match time 1 January 1938
    // (no match yet) and VI low GUID equal to the sample GUID.
    Sample();

    Guid sampleGuid;
    std::wstring description;
    OleDateTime timestamp;
    std::wstring technician;
    std::wstring instrumentType;
    std::wstring instrument;
    std::wstring tray;
    std::int16_t trayPosition = 1;
    std::int16_t cup = 1;
    std::int16_t bulb = 1;
    double knownViscosity = 0;
    double averageDatum = 0;
    double averageTemperature = kNoTemperature;
    double density = 0;
    double pressure = 0;
    double averageViscosity = 0;
    std::int16_t valid = 1; // nonzero = valid
    // Their meaning belongs to the module that stores the record.
    std::array<double, kConstantCount> constants{};
    std::array<double, kDatumCount> data{};
    OleDateTime viMatchTime;
    Guid viLowGuid;
    std::wstring spareString1;
    std::wstring spareString2;
    // Where the database stored the row (its rowid, larger for every row stored later), when the
    // query returned a "rowid" column; 0 otherwise. Never written.
    std::int64_t storedRow = 0;
};
