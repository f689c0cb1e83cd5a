#pragma once

// Everything the MiniLX driver keeps of one instrument: names, run limits, the temperature offset
// and sensor-training tables, values learned from the instrument, and the tube record. Guarded by
// its own lock, taken before the tube's.

#include "legacy/record/RecordLock.h"
#include "minilx/record/ViscometerSettings.h"
#include "platform/system/Export.h"

#include <array>
#include <cstdint>
#include <string>

namespace MINI_LX {

struct ViscometerDataFields {
    static constexpr std::size_t kOffsets = 137;     // slots 0-135 and the global offset
    static constexpr std::size_t kGlobalOffset = 136;
    static constexpr std::size_t kTrainingEntries = 136;
    static constexpr double kNoOffset = 0.00001;     // an uncalibrated slot

    std::wstring name = L"MiniLX";
    std::wstring settingsName = L"Unsaved";
    int commandTimeout = 6000; // ms
    int trayCount = 1;
    int reservedValue = 0;
    bool checkByCount = false;
    int checkInterval = 25;
    bool checkByDate = false;
    int checkDays = 7;
    bool runLimitOn = false;
    int runCount = 150;
    int runLimit = 150;
    std::array<double, kOffsets> offsets{};
    // High byte the temperature index, low byte the flags (bit 0 learned, bit 1 adjusted); the first
    // zero entry ends the table.
    std::array<std::uint16_t, kTrainingEntries> training{};
    bool extendedDrain = false;
    std::wstring lastAnswer;
    std::uint16_t lastReading = 0;
    int pollInterval = 495; // ms
    int traySize = 10;
    std::uint16_t powerLevel = 21299;
    std::wstring portName;
    wchar_t address = L'1';
    std::wstring serialNumber;
    std::wstring firmwareVersion; // five characters, "02.35"
    std::uint8_t flagsA = 0, flagsB = 0;
    // Service view, service action, sensor training, tray run, tray paused, tray started,
    // pause after sample.
    std::array<std::uint8_t, 7> busy{};
    std::uint8_t currentBulb = 0;
};

class ORVANTA_EXPORT ViscometerData : public ViscometerDataFields {
public:
    static constexpr std::size_t kTextFields = 150;
    static constexpr int kRestoreTube = 2, kRestoreInstrument = 4, kRestoreService = 8, kRestoreAll = 15;

    ViscometerData();
    ViscometerData(const ViscometerData& other);
    ViscometerData& operator=(const ViscometerData& other);

    void Lock() const { m_lock.lock(); }
    void Unlock() const { m_lock.unlock(); }
    void lock() const { m_lock.lock(); }
    void unlock() const { m_lock.unlock(); }

    void SetDefaultRunLimits();

    std::wstring ToText() const;
    void FromText(const std::wstring& text, int mask);

    ViscometerSettings tube;

private:
    LX_41::RecordLock m_lock;
};

} // namespace MINI_LX
