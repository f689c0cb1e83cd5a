#pragma once

// What the test and the wash state machines share: one tube of the run record's instrument, a
// command acknowledgement (a CommandWait, which withdraws the machine's requests when it goes, so a
// late answer never reaches a machine that has ended), the instrument-error registration, the tube
// state report to the action's watcher and the error record of a failure.
//
// Threads: Step and Abort of the derived machines on the action's worker; onInstrumentError on the
// driver's input thread. State, reason and time mark are guarded by m_lock; the tray is paused
// outside it.

#include "appcore/instruments/InstrErrorClient.h"
#include "legacy/driver/CommandWait.h"
#include "platform/system/Export.h"
#include "utilities/IClock.h"
#include "viscocommon/ExceptionInfo.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

namespace LX_41 {

class CTrayViscometer;
struct ActionRunRecord;
struct InstrumentStatus;

class ORVANTA_EXPORT CTubeStateMachine : public InstrErrorClient {
public:
    // How often a worker steps its machine.
    static constexpr std::chrono::milliseconds kStepPeriod{500};
    static constexpr std::uint8_t kTubeIdle = 0, kTubeManualAbort = 19;

    explicit CTubeStateMachine(ActionRunRecord& record);
    virtual ~CTubeStateMachine();
    CTubeStateMachine(const CTubeStateMachine&) = delete;
    CTubeStateMachine& operator=(const CTubeStateMachine&) = delete;

    int Tube() const { return m_tube; }

protected:
    enum class ErrorOwner { none, thisTube, otherTube, instrument };
    ErrorOwner OwnerOf(std::uint8_t code) const;
    // The tube's state byte from a new snapshot.
    std::uint8_t ReadTubeState(InstrumentStatus& status);
    // Tells the watcher the text, when the record still has one.
    void ReportStatus(const std::wstring& text);
    // The failure as an error record of the tube and sample (with the bulb in use when asked), for
    // the Errors table.
    ExceptionInfo FailureRecord(const std::wstring& reason, bool withBulb);
    [[noreturn]] void Throw(const std::wstring& reason, bool withBulb);
    HVXCMN::IClock::TimePoint Now() const;

    ActionRunRecord& m_record;
    CTrayViscometer& m_instrument;
    const int m_tube, m_sample;
    std::mutex m_lock;
    CommandWait m_ack;
    int m_state = 0;
    std::wstring m_reason;
    HVXCMN::IClock::TimePoint m_time;
};

} // namespace LX_41
