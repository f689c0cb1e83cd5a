#pragma once

// The calibration records of the legacy family's tubes: one "TLXCAL" record per tube serial number
// and target temperature in the analysis archive, named "<port>:<address>-<tube>:<temperature>." and
// the model's suffix ("LX41CAL", "LX42CAL", "LX40CAL"), so each model keeps and finds only its own.
//
// Record text: line 1 last update, 2 user, 3 tube temperature, 4 empty, 5 the constants (C and E of
// bulbs 1-3, each followed by U+0011), then one line per standard of ten fields (tube and bulb
// index, sample date, sample name, known KV, calculated KV, flow time, temperature, KV difference,
// spread), the first nine followed by U+0011. Lines end with U+000A. Values are the texts shown,
// units included, so the certificate and the data file copy them verbatim. Numbers are written
// without the process locale.

#include "kincore/KVTubeConstants.h"
#include "platform/system/Export.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

class Sample;

namespace LX_41 {

inline constexpr wchar_t kCalibrationRecordType[] = L"TLXCAL";
inline constexpr wchar_t kCalibrationFieldEnd = L'\u0011';

// "%.0f cSt" from 1000 cSt on, then one more decimal for each decade below, down to "%.4f cSt".
ORVANTA_EXPORT std::wstring FormatViscosity(double viscosity);
// "%.3f °C", or the value in Fahrenheit ("%.3f °F") for a tube that shows Fahrenheit.
ORVANTA_EXPORT std::wstring FormatTemperature(double celsius, bool showCelsius);
// The largest deviation of the used determinations from their mean, in percent ("%.2f %"); the
// first used index always counts, the others only when non-zero. "0.00 %" below two.
ORVANTA_EXPORT std::wstring FormatSpread(const Sample& sample);
ORVANTA_EXPORT double PercentDifference(double calculated, double known);
// C·t − E/t² in cSt.
ORVANTA_EXPORT double CalculatedViscosity(double c, double e, double flowTime);

// The record names' suffix of a model (a driver profile's model text): the model and "CAL".
ORVANTA_EXPORT std::wstring CalibrationRecordSuffix(const std::wstring& model);
ORVANTA_EXPORT std::wstring CalibrationRecordName(const std::wstring& model, const std::wstring& port, wchar_t address,
                                                  const std::wstring& tubeSerial, double targetTemperature);

// E limits of "Limit E Constant" by bulb (1-based; any other bulb counts as bulb 1).
ORVANTA_EXPORT double ELimit(int bulb);

// A standard for the fit.
struct CalibrationPoint {
    double flowTime = 0;
    double knownViscosity = 0;
};
// The least-squares constants of the standards (the kinematic library's fit), E clamped to the
// bulb's limit when asked; nothing for fewer than two standards or a system they do not determine.
ORVANTA_EXPORT std::optional<KV_COMMON::KVTubeConstants> FitBulbConstants(const std::vector<CalibrationPoint>& points,
                                                                          int bulb, bool limitE);

// Fields 3 to 10 of a record line for one standard and the bulb's constants.
struct CalibrationLineTexts {
    std::wstring date, sample, known, calculated, flowTime, temperature, difference, spread;
};
ORVANTA_EXPORT CalibrationLineTexts MakeCalibrationLine(const Sample& sample, double c, double e, bool showCelsius);
// The date of a sample's time stamp in the user's short form.
ORVANTA_EXPORT std::wstring SampleDateText(const Sample& sample);

// The first five lines of a record.
struct CalibrationHeader {
    std::wstring updated, user, temperature;
    std::array<double, 3> c{}, e{};
    bool fastRun = false; // the third pair is written as 0 and 1
};
// The new record of a tube's bulb: the header, the old record's lines of the other bulbs and tubes
// (every one of them, in order), then the new lines of this bulb.
ORVANTA_EXPORT std::wstring MergeCalibrationRecord(const CalibrationHeader& header, const std::wstring& oldRecord,
                                                   int tubeIndex, int bulbIndex,
                                                   const std::vector<CalibrationLineTexts>& lines);

// The record as the certificate and the data file read it: every value as the record holds it.
struct CalibrationSheet {
    std::wstring lastUpdate, calibratedBy, temperature, lineFour;
    std::array<std::wstring, 3> c, e;
    struct Run {
        std::wstring date, sample, known, calculated, flowTime, difference, spread;
    };
    std::array<std::vector<Run>, 3> bulbs; // record order within each bulb
};
// Reads every data line (no cap); a line whose bulb index is not 0-2 is left out.
ORVANTA_EXPORT CalibrationSheet ParseCalibrationSheet(const std::wstring& record);
// The lines of one tube's bulb as the record mode lists them: fields 3-10 of each.
ORVANTA_EXPORT std::vector<CalibrationLineTexts> RecordLinesOf(const std::wstring& record, int tubeIndex,
                                                                int bulbIndex);
// C and E of a bulb (0-based) from line 5; nothing when the record has no such line.
ORVANTA_EXPORT std::optional<std::pair<std::wstring, std::wstring>> RecordConstants(const std::wstring& record,
                                                                                    int bulbIndex);

} // namespace LX_41
