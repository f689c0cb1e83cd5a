#pragma once

// The energy-saver settings of one weekday, with its own lock (taken after the ViscometerData lock).

#include "legacy/record/RecordLock.h"
#include "platform/system/Export.h"
#include "viscocommon/OleDateTime.h"

#include <cstdint>
#include <string>

namespace LX_41 {

struct EnergySaverScheduleFields {
    OleDateTime shutdownTime;     // its time of day: when the instrument goes to sleep
    OleDateTime readyTime;        // its date against the shutdown time's says on which day
    OleDateTime carriedReadyTime; // time only: end of a shutdown begun on an earlier weekday
    std::uint8_t shutDownComputer = 0;
    std::uint8_t disabled = 1;
    std::uint8_t covered = 0; // inside another weekday's shutdown period
};

class ORVANTA_EXPORT EnergySaverSchedule : public EnergySaverScheduleFields {
public:
    static constexpr int kRestoreInstrument = 4;

    EnergySaverSchedule();
    EnergySaverSchedule(const EnergySaverSchedule& other);
    EnergySaverSchedule& operator=(const EnergySaverSchedule& other);

    void Lock() const { m_lock.lock(); }
    void Unlock() const { m_lock.unlock(); }
    void lock() const { m_lock.lock(); }
    void unlock() const { m_lock.unlock(); }

    // The three times back to their defaults, disabled, not covered (the shut-down flag stays).
    void Disable();

    std::wstring ToText() const;
    void FromText(const std::wstring& text, int flags);

private:
    RecordLock m_lock;
};

} // namespace LX_41
