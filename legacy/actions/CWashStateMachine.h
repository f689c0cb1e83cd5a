#pragma once

// The host side of one wash: CSW to the tube, then the tube state followed until it is idle again,
// the whole wash bounded by a time-out from the tube's wash settings. Step every 500 ms: true while
// the wash runs, false when it ended (done, or stopped by a manual abort at the instrument, which
// pauses the tray); ActionException when it failed (at once on a lost link). An instrument error of
// the tube with a code from 11 on does not stop the wash: it is reported (level 0) and the wash
// goes on.

#include "legacy/actions/CTubeStateMachine.h"

namespace LX_41 {

class ViscometerSettings;

class ORVANTA_EXPORT CWashStateMachine : public CTubeStateMachine {
public:
    static constexpr unsigned kStrInstrumentError = 674, kStrResponseTimeout = 675, kStrWashTimeout = 676,
                              kStrTubeInUse = 677, kStrBadResponse = 678;
    static constexpr int kSolventA = 1, kSolventB = 2;

    explicit CWashStateMachine(ActionRunRecord& record);

    bool Step();
    // CAB for the tube; back to the start without an error.
    void Abort();
    // Whether the instrument has begun this wash: stopped now, it can only be started again from its
    // beginning.
    bool Began();
    // The wash time-out (ms) of the tube's settings for the solvents (bits kSolventA, kSolventB).
    static unsigned WashTimeout(const ViscometerSettings& tube, int solvents);

    int solvents = kSolventA | kSolventB; // set before the first step

    bool onInstrumentError(std::uint8_t code) override;

private:
    enum State { start, sent, accepted, washing, aborting, failed, done };

    void ReportTubeState(std::uint8_t state);
    void Fail(unsigned textId); // under m_lock

    bool m_reporting = false;
    unsigned m_washTimeout = 0;
};

} // namespace LX_41
