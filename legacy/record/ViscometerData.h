#pragma once

// Everything the driver knows of one instrument: general settings, the two tubes (left first), the
// seven weekday energy-saver schedules (Sunday first) and the identity read from the instrument.
// Guarded by its own lock, taken before a tube's or a schedule's.

#include "legacy/record/EnergySaverSchedule.h"
#include "legacy/record/RecordLock.h"
#include "legacy/record/ViscometerSettings.h"
#include "platform/system/Export.h"

#include <array>
#include <cstdint>
#include <string>

namespace LX_41 {

// The builds' record forms: the same twelve header fields, with other meanings from the sixth on.
//   tlx41: ..., two reserved values, synchronous wash, samples prompt and count, days prompt and count
//   tlx42: ..., dual solvent, LAS shuttle, simulate hardware, days prompt and count, samples prompt
//          and count
//   tlx40: ..., dual solvent, LAS shuttle, synchronous wash, days prompt and count, samples prompt
//          and count; no schedules, and tubes without the soak time unit
enum class RecordLayout { tlx41, tlx42, tlx40 };

struct ViscometerDataFields {
    RecordLayout layout = RecordLayout::tlx41;
    std::wstring name = L"LX41";
    std::wstring settingsName = L"Unsaved";
    int commandTimeout = 6000; // ms: how long views and state machines wait for an answer
    int tubeCount = 2;
    int samplesPerTray = 13;
    std::uint8_t synchronousWashOnly = 0;
    std::uint8_t promptBySamples = 0;
    int checkStandardSamples = 25;
    std::uint8_t promptByDays = 0;
    int checkStandardDays = 7;
    int reservedFlag1 = 0, reservedFlag2 = 0; // carried by the copy and text forms only
    std::wstring portName;
    wchar_t address = L'0';
    std::wstring serialNumber;
    std::wstring firmwareVersion; // five characters of the model reply, "01.02"
    std::uint8_t dualSolvent = 0;
    std::uint8_t highTemperature = 0;
    std::uint8_t lasShuttle = 0;       // the TLX-42's option: no tray advances
    std::uint8_t simulateHardware = 0; // the TLX-42's general page flag
    // Neighbouring tubes work as a pair: a tube's measurement waits while its partner's tray is held
    // (paused or delayed) and its partner is not measuring. Not part of the text form.
    std::uint8_t pairedTubes = 0;
    std::wstring lastAnswer;      // the last answer to the driver's own requests
    std::uint16_t lastReading = 0; // self-test word of the last QTR reply
    int pollInterval = 995;       // ms; 199 in fast mode
};

class ORVANTA_EXPORT ViscometerData : public ViscometerDataFields {
public:
    static constexpr std::size_t kTubes = 2;
    static constexpr std::size_t kWeekdays = 7;
    // FromText flags; 15 restores everything.
    static constexpr int kRestoreSamples = 1;
    static constexpr int kRestoreTubes = 2;
    static constexpr int kRestoreInstrument = 4;
    static constexpr int kRestoreService = 8;
    static constexpr int kRestoreAll = 15;

    ViscometerData();
    ViscometerData(const ViscometerData& other);
    ViscometerData& operator=(const ViscometerData& other);

    void Lock() const { m_lock.lock(); }
    void Unlock() const { m_lock.unlock(); }
    void lock() const { m_lock.lock(); }
    void unlock() const { m_lock.unlock(); }

    // Takes a build's record form with its initial name and general defaults.
    void SetLayout(RecordLayout layout, const std::wstring& model);
    void SetDefaultGeneral();

    std::wstring ToText() const;
    void FromText(const std::wstring& text, int flags);

    std::array<ViscometerSettings, kTubes> tubes;
    std::array<EnergySaverSchedule, kWeekdays> schedules;

private:
    RecordLock m_lock;
};

} // namespace LX_41
