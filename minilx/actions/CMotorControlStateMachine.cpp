/*
 * Carries out one move of the tray motors as a chain of states. The constructor starts with the
 * home or the position command; its acknowledgement leads to AfterAcknowledgement, which waits for
 * the cup to be up if it is not, then for the motors to start, and finally for the instrument to
 * be idle. A waiting state returns itself to be run again and a new state to move on.
 */
#include "minilx/actions/CMotorControlStateMachine.h"

#include "minilx/driver/C_Viscometer.h"

namespace MINI_LX {

namespace {

constexpr int kMotorStartTimeout = 5, kMotorTimeout = 6;

// Until the motors move or stand at the target, within three command time-outs.
class CWaitMotorsStartState : public CState {
public:
    CWaitMotorsStartState(CStandardStateMachine& m, int position, int mode) : CState(m), m_position(position), m_mode(mode) {}
    CState* execute(ActionRun&) override {
        if (cancelled())
            return nullptr;
        if (m_machine.Elapsed(m_start) > 3LL * m_machine.Instrument().GetCommandTimeout())
            fail(kMotorStartTimeout);
        const InstrumentStatus s = m_machine.Snapshot();
        const bool moving = s.tubeState >= CMotorControlStateMachine::kTubeTranslateMotor &&
                            s.tubeState <= CMotorControlStateMachine::kTubeRotateMotor;
        // Standing at the target counts as started too, since a short move may be over between two
        // polls and would otherwise run into the time-out. Home needs only tray position 0, while
        // a sample position must also match the mode.
        const bool atTarget = m_position < 0 ? s.trayPosition == 0
                                             : s.trayPosition == m_position && s.motorMode == m_mode;
        if (!moving && !atTarget)
            return this;
        return new CWaitBusyState(m_machine, false, CMotorControlStateMachine::kEndLimit, kMotorTimeout, {});
    }

private:
    const int m_position, m_mode;
};

} // namespace

CMotorControlStateMachine::CMotorControlStateMachine(ActionRun& run, int position, int mode, int prompt)
    : CStandardStateMachine(run, {717, 718, 719, 720, 721, 722, 723}), m_position(position), m_mode(mode),
      m_prompt(prompt != 0) {
    if (!HasTrayOption())
        return;
    NextState next = [this] { return AfterAcknowledgement(); };
    if (position < 0)
        Start(new CSendCommandState(*this, {L"CHM", L"HM", 3},
                                    [](C_Viscometer& v, CommandClient* c) { return v.SendHomeMotors(c); }, next));
    else
        Start(new CSendCommandState(*this, {L"CPM", L"PM", 4},
                                    [position, mode](C_Viscometer& v, CommandClient* c) {
                                        // Position and mode are captured by value, so the lambda
                                        // does not depend on parameters that end with the
                                        // constructor.
                                        return v.SendPositionMotors(position, mode, c);
                                    },
                                    next));
}

CState* CMotorControlStateMachine::WaitForMotors() { return new CWaitMotorsStartState(*this, m_position, m_mode); }

CState* CMotorControlStateMachine::AfterAcknowledgement() {
    if (Snapshot().cupUp)
        return WaitForMotors();
    // Only the message is optional: with m_prompt false the machine still waits for the cup,
    // without telling the user why.
    if (m_prompt)
        Instrument().ShowPrompt(kStrTrayNotEngaged, true);
    return new CWaitCupUpState(*this, [this] { return WaitForMotors(); });
}

std::unique_ptr<CMotorControlStateMachine> CMotorControlStateMachine::Create(ActionRun& run, int position, int mode,
                                                                             int prompt) {
    return std::make_unique<CMotorControlStateMachine>(run, position, mode, prompt);
}

} // namespace MINI_LX
