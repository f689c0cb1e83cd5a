#pragma once

// The settings of one tube (test, wash, advanced and calibration parameters) and its tray-run
// state. Guarded by its own lock: take it (Lock/Unlock or a std::lock_guard on the record) around
// every read or write of the fields; the copy and text operations take it themselves. Lock order:
// the ViscometerData lock before a tube's.

#include "legacy/record/DropCriteria.h"
#include "legacy/record/RecordLock.h"
#include "platform/system/Export.h"
#include "viscocommon/OleDateTime.h"

#include <array>
#include <cstdint>
#include <string>

namespace LX_41 {

struct ViscometerSettingsFields {
    std::wstring name;              // the tube's identifier (serial number)
    int fastRun = 0;                // 1: two-bulb tube with faster defaults; bulb 3 unused
    std::uint8_t wetTube = 0;
    double targetTemperature = 40.0; // always degrees Celsius
    std::uint8_t celsius = 1;        // show temperatures in Celsius (set) or Fahrenheit
    std::uint8_t autoRinses = 1;
    int solventSelection = 3;        // 1 solvent A only, 2 solvent B only, 3 both
    int samplesSinceCheck = 10000;   // 10000: never
    OleDateTime checkStandardDate;   // 10 May 1967: never
    std::array<double, 3> c{1.0, 1.0, 1.0}; // cSt/s, bulbs 1-3
    std::array<double, 3> e{0.0, 0.0, 0.0};
    DropCriteria drop;
    std::uint16_t maxBulb1Fill = 200;  // s
    double minBulb1Select = 10.5;      // s
    double minBulb2Fill = 1.0;         // s
    std::uint16_t maxBulbEmpty = 400;  // s
    std::uint8_t maxTubeEmpty = 15;    // s
    std::array<std::uint8_t, 3> overDraw{20, 10, 2};
    std::array<std::uint8_t, 3> soak{120, 120, 150}; // in the soak time units
    std::array<std::uint8_t, 3> rinseA{15, 12, 9};
    std::array<std::uint8_t, 3> rinseB{15, 12, 9};
    std::uint8_t solventFill = 1;
    std::uint8_t solventSoak = 2;
    std::uint8_t solventFlush = 5;
    std::uint8_t finalDry = 30;
    int startDelay = 0; // minutes
    int soakUnits = 0;  // 0 seconds (soak 5-255), 1 minutes (soak 1-125)
    // The build's grouping of the resets: the TLX-41 resets start delay and soak unit with the soak
    // times, the later builds with the advanced limits. Set by ViscometerData::SetLayout.
    bool startResetWithAdvanced = false;
    std::uint8_t bulbInUse = 0;
    // Tray-run state, set and cleared by the tray runs, the wash action and the measurement.
    std::uint8_t washing = 0, running = 0, delayed = 0, paused = 0, testing = 0, pauseRequested = 0;
};

class ORVANTA_EXPORT ViscometerSettings : public ViscometerSettingsFields {
public:
    // Field count of the text form (45 before start delay and soak time units existed).
    static constexpr std::size_t kTextFields = 47;
    // FromText flag: take the tube name, constants and check-standard data too.
    static constexpr int kRestoreInstrument = 4;

    ViscometerSettings();
    ViscometerSettings(const ViscometerSettings& other);
    ViscometerSettings& operator=(const ViscometerSettings& other);

    void Lock() const { m_lock.lock(); }
    void Unlock() const { m_lock.unlock(); }
    void lock() const { m_lock.lock(); }
    void unlock() const { m_lock.unlock(); }

    // Defaults chosen by the fast-run flag; start delay and soak unit go with the advanced or the
    // tube reset as startResetWithAdvanced says.
    void SetDefaultTestParams();
    void SetDefaultOverDrawTimes();
    void SetDefaultAdvancedParams();
    void SetDefaultTubeParams();
    void SetDefaultWashParams();

    // The TLX-40 keeps soak times in seconds: its text form ends at the start delay (46 fields).
    void SetSoakUnitsInText(bool withUnits);

    // A name with control characters is refused (false, unchanged).
    bool SetName(const std::wstring& text);

    std::wstring ToText() const;
    void FromText(const std::wstring& text, int flags);

private:
    RecordLock m_lock;
    bool m_soakUnitsInText = true;
};

} // namespace LX_41
