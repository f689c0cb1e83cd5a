#pragma once

// The host side of one tray advance: CAT with the advance flag, an acknowledgement, a 4000 ms pause,
// CAT again, its acknowledgement and a 3000 ms settling time. Step() is called every 500 ms by the
// advance worker; it answers false when done and throws ActionException when the advance failed.
// The acknowledgements come through a CommandWait, which withdraws the machine's requests when it
// goes, so a late answer never reaches a machine that has ended; instrument errors come on the
// driver's input thread, and every field they change is guarded by the machine's lock.

#include "appcore/instruments/InstrErrorClient.h"
#include "legacy/driver/CommandWait.h"
#include "platform/system/Export.h"
#include "utilities/IClock.h"

#include <cstdint>
#include <mutex>
#include <string>

namespace LX_41 {

class CTrayViscometer;
struct ActionRunRecord;

class ORVANTA_EXPORT CAdvanceTrayStateMachine final : public InstrErrorClient {
public:
    static constexpr unsigned kStrManualAbort = 689, kStrInstrumentError = 691, kStrTimeout = 692,
                              kStrTubeInUse = 693, kStrBadResponse = 694;
    static constexpr std::uint8_t kTubeIdle = 0, kTubeManualAbort = 19;

    explicit CAdvanceTrayStateMachine(ActionRunRecord& record);
    ~CAdvanceTrayStateMachine();
    CAdvanceTrayStateMachine(const CAdvanceTrayStateMachine&) = delete;
    CAdvanceTrayStateMachine& operator=(const CAdvanceTrayStateMachine&) = delete;

    bool Step();
    // Queues CAB for the tube without a reply client and returns to the start.
    void Abort();

    bool onInstrumentError(std::uint8_t code) override;

private:
    enum State { start, firstAck, pause, secondAck, failure, report, settle };

    void ReportTubeState();
    void Fail(const std::wstring& reason); // under m_lock
    bool WaitForAck(State next);           // under m_lock
    [[noreturn]] void Throw();

    ActionRunRecord& m_record;
    CTrayViscometer& m_instrument;
    const int m_tube, m_sample;
    std::mutex m_lock;
    CommandWait m_ack;
    State m_state = start;
    std::uint8_t m_lastTubeState = 0, m_tubeState = 0;
    HVXCMN::IClock::TimePoint m_time;
    std::wstring m_reason;
};

} // namespace LX_41
