#pragma once

// The MiniLX's one tube: tube, test, advanced and wash parameters, calibration constants, the drop
// criteria, the check-standard state and the last values of the polymer actions. Guarded by its own
// lock (take it around every access; copies and texts take it themselves). Lock order: the
// ViscometerData lock before this one.

#include "legacy/record/RecordLock.h"
#include "minilx/record/DropCriteria.h"
#include "platform/system/Export.h"
#include "viscocommon/OleDateTime.h"

#include <array>
#include <cstdint>
#include <string>

namespace MINI_LX {

struct ViscometerSettingsFields {
    std::wstring serialNumber = L"1"; // also the tray name
    int fastRun = 0;
    bool wetTube = false;
    double targetTemperature = 25.0; // degrees Celsius; low-temperature models use 30.0
    bool celsius = true;
    double equilibrationTolerance = 0.02;
    std::array<double, 2> c{1.0, 1.0}; // cSt/s, bulbs 1-2
    std::array<double, 2> e{0.0, 0.0}; // cSt s^2
    std::int16_t ltSoakCount = 1;
    std::array<int, 3> ltSoakTime{35, 3, 72};
    std::array<std::int16_t, 3> ltSoakUnit{1, 2, 2};
    DropCriteria drop;
    std::uint16_t maxBulb1Fill = 200; // s
    double minBulb1Select = 4.3;      // s, sent in tenths
    std::uint16_t maxBulbEmpty = 600; // s
    std::uint8_t maxTubeEmpty = 0;    // percent, at most 100
    std::uint8_t pullPulseOn = 10;    // percent
    std::array<std::uint8_t, 2> overDraw{50, 10};
    std::uint8_t ventDrainTime = 0; // s
    std::uint16_t ventDrainBulbs = 0; // bit 0 bulb 1, bit 1 bulb 2
    std::array<std::uint16_t, 2> soak{120, 120}; // in the soak time unit
    int soakUnit = 0;                            // 0 seconds, 1 minutes, 2 hours
    bool preheat = false;
    std::uint16_t preheatTime = 0; // s
    std::array<std::uint8_t, 2> rinseA{3, 2}, rinseB{1, 1}, rinseC{0, 0}; // per bulb
    std::uint8_t fillA = 30, flushA = 10, fillB = 30, flushB = 10, fillC = 0, flushC = 0; // s
    std::uint8_t tipSoak = 15;     // s
    std::uint16_t airDry = 80;     // s
    std::uint8_t cupEmpty = 30;    // s
    std::uint8_t solventEmpty = 10; // s
    bool pauseBeforeWash = false;
    bool skipWash = false;
    int samplesSinceCheck = 10000; // 10000 and more: none run
    OleDateTime checkStandardDate;
    std::wstring lastBlankName;
    std::wstring lastImportPath;
    int demoPullTime = 3, demoDropTime = 4; // s
    bool noWaitAtTrayEnd = false;
    bool beepWhileWaiting = false;
    double lastConcentration = 0.5, lastDensity = 1.0, lastArvFactor = 1.0;
    bool lastMultiplyArv = true;
    int rinseCount = 1;
    bool pauseForKVTolerance = false;
    double kvTolerance = 0.35; // percent
    double firmwareVersion = 0;
    std::uint8_t flagsA = 0, flagsB = 0;
};

class ORVANTA_EXPORT ViscometerSettings : public ViscometerSettingsFields {
public:
    static constexpr std::size_t kTextFields = 73;
    // FromText mask bit: take the tube's identity, constants and check-standard state too.
    static constexpr int kRestoreInstrument = 4;

    ViscometerSettings();
    ViscometerSettings(const ViscometerSettings& other);
    ViscometerSettings& operator=(const ViscometerSettings& other);

    void Lock() const { m_lock.lock(); }
    void Unlock() const { m_lock.unlock(); }
    void lock() const { m_lock.lock(); }
    void unlock() const { m_lock.unlock(); }

    void SetDefaultOptions();
    void SetDefaultAdvancedParams();
    void SetDefaultTubeParams();
    void SetDefaultLTTubeParams();
    void SetDefaultWashParams();
    void SetDefaultTestParams();
    // The copies the default rules read.
    void SetFirmwareVersion(double version);
    void SetModelFlags(std::uint8_t a, std::uint8_t b);

    std::wstring ToText() const;
    void FromText(const std::wstring& text, int mask);

private:
    LX_41::RecordLock m_lock;
};

} // namespace MINI_LX
