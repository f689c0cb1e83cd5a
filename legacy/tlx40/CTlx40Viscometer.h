#pragma once

// The driver of one TLX-40: the legacy tray driver with the TLX-40's status dispatch and commands.
//
// Status. The 15-byte record carries two acknowledgement bytes: a command is not taken when either
// is 138 (put back at most eleven times in a row, then its client gets an empty answer), and each
// byte that is no pair of 138s is an error code of its own. The Ready bit arrives inverted and is
// turned back on receipt. A paused tray shows tube state 20. No clear-error command is sent.
//
// Parameter restore. When a status shows parameters changed at the instrument (bit 6) outside
// local mode, the restore thread sends, for tube 0 and then tube 1, CPR, CPT and CPW, then CTE,
// each followed by a wait for its acknowledgement and a 1500 ms pause on the driver's clock. A
// refusal or a time-out is reported and the restore goes on; a link loss ends it. It runs once
// each time the instrument reports changed parameters again.
//
// Threads: the status dispatch on the port's input thread; the restore on a thread of its own,
// stopped and joined when the driver goes.

#include "legacy/actions/CTrayViscometer.h"
#include "legacy/tlx40/Tlx40Profile.h"
#include "platform/system/Export.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

namespace HVXCMN {
class IClockSleeper;
}

namespace LX_41 {
class CommandWait;
}

namespace LX_40 {

class ORVANTA_EXPORT CTlx40Viscometer : public LX_41::CTrayViscometer {
public:
    static constexpr std::chrono::milliseconds kAcknowledgePause{1500};
    static constexpr unsigned kStrTimeout = 320, kStrNoCTE = 321, kStrNoCPT = 322, kStrNoCPW = 323,
                              kStrNoCPR = 324;

    // The setup's profile is replaced by the TLX-40's.
    static std::unique_ptr<CTlx40Viscometer> Create(const LX_41::ViscometerSetup& setup);

    explicit CTlx40Viscometer(const LX_41::ViscometerSetup& setup);
    ~CTlx40Viscometer() override;

    // One command per tube (0 or 1); each queues and returns true. They hide the TLX-41's
    // both-tube forms, which the TLX-40 does not understand.
    bool SendAdvancedParams(int tube, CommandClient* client = nullptr);
    bool SendTestParams(int tube, CommandClient* client = nullptr);
    bool SendWashParams(int tube, CommandClient* client = nullptr);
    // The single bath's target, from tube 0's settings; no energy-saver request.
    bool SendTargetTemperature(CommandClient* client = nullptr);

    // Both acknowledgement bytes of the last status.
    void GetAcknowledgement(std::uint8_t& first, std::uint8_t& second);
    // Both bytes ORed, so that the tray runs' test of error bits looks at both.
    std::uint8_t GetErrorCode() override;
    // Idle, Ready and not in local mode; the tube state is not looked at.
    bool trayAvailableToRun(int tray) override;
    // The family's actions, with the TLX-40's settings restore (CLoadInstrAction).
    Action* createAction(int id) override;
    // The Configure menu without the energy saver: the setup page follows the calibration.
    Action* createConfigAction(int index) override;

    // The seven commands with their waits, as the restore thread runs them; also for a caller that
    // restores settings itself. False when it ended early (link loss, the driver going).
    bool RestoreRemoteParams();

protected:
    void HandleReplyPacket(const LX_41::ReplyPacket& reply) override;

private:
    // The restore on the calling thread's sleeper, which it holds from start to end.
    bool RestoreRemoteParams(HVXCMN::IClockSleeper& sleeper);
    // Waits for the code's last two letters; reports a refusal (the string) or a time-out, then
    // pauses. False on link loss or stop.
    bool WaitForAcknowledge(LX_41::CommandWait& wait, std::wstring_view code, unsigned refusal,
                            HVXCMN::IClockSleeper& sleeper);
    void HandleStatus(const LX_41::ReplyPacket& reply);
    void CheckRestore(std::uint8_t flags);
    void RestoreThread();
    void StopRestore();

    bool m_restored = false; // input thread only

    std::mutex m_restoreMutex;
    bool m_restoreRunning = false, m_restorePending = false, m_restoreStop = false;
    LX_41::CommandWait* m_restoreWait = nullptr;      // while a restore runs
    HVXCMN::IClockSleeper* m_restoreSleeper = nullptr; // while a restore pauses
    // The restore thread's, made before it starts and stopped when it ends: under a virtual clock
    // time stands while the thread works between its waits.
    std::unique_ptr<HVXCMN::IClockSleeper> m_restoreThreadSleeper;
    std::thread m_restoreThread;
};

} // namespace LX_40
