/*
 * Runs the sensor and oil procedures as chains of states, where execute returns itself to stay,
 * another state to go on, or null to end. Learning and adjusting share TrainingChain: send, wait
 * until busy, wait until idle, query the result. The manual drain times the falling oil level to
 * work out how long the tube still needs to empty. The manual pull waits for the cup, may set the
 * trip point, then sends the pull and waits for it to start and finish. States and closures refer
 * back to their machine, which must outlive them.
 */
#include "minilx/actions/SensorStateMachines.h"

#include "minilx/driver/C_Viscometer.h"
#include "minilx/protocol/MiniLXTexts.h"
#include "platform/ui/MessageBox.h"

namespace MINI_LX {

namespace {

// Indexes into a machine's text list, so the lists here need at least five entries in a fixed
// order: for the learn machine, 3 picks 693 and 4 picks 712.
constexpr int kSensorTimeoutText = 3, kSensorNotSupported = 4;
constexpr unsigned kExclamationSound = 0x30;
constexpr long long kBeepInterval = 1000; // ms

// Works from the run alone, so constructors can call it to choose a text before their base class
// exists.
bool HasTray(ActionRun& run) {
    auto& v = static_cast<C_Viscometer&>(run.instrument);
    std::lock_guard lock(v.Data());
    return (v.Data().flagsA & C_Viscometer::kFlagAMotorTray) != 0;
}

// Learn and adjust have one shape: the command, the instrument into the procedure within the command
// time-out and out of it within the end limit, then QLS (ending quietly when it cannot be queued).
CState* TrainingChain(CStandardStateMachine& m, CommandStep step, Sender send, long long endLimit) {
    // The chain is written from its end to its start, because each closure must hold the one that
    // follows it. The closures copy one another and the limits, but keep the machine by reference.
    const long long startLimit = m.Instrument().GetCommandTimeout();
    NextState query = [&m]() -> CState* {
        return new CSendCommandState(m, {L"QLS", L"LS", -1, false},
                                     [](C_Viscometer& v, CommandClient* c) { return v.QueryLearnedSensorStatus(c); },
                                     {});
    };
    // Waiting for busy first and idle second matters: an instrument that has not yet started is
    // also idle, and would pass for one that has finished.
    NextState end = [&m, endLimit, query]() -> CState* {
        return new CWaitBusyState(m, false, endLimit, kSensorTimeoutText, query);
    };
    return new CSendCommandState(m, std::move(step), std::move(send), [&m, startLimit, end]() -> CState* {
        return new CWaitBusyState(m, true, startLimit, kSensorTimeoutText, end);
    });
}

class CWaitTubeEmptyState : public CState {
public:
    CWaitTubeEmptyState(CStandardStateMachine& m, double duration) : CState(m), m_duration(duration) {}
    CState* execute(ActionRun&) override {
        // Cancelling and running out of time both end the machine here, since no state follows.
        return cancelled() || double(m_machine.Elapsed(m_start)) > m_duration ? nullptr : this;
    }
    void reportStatus(ActionRun&) override {
        m_machine.SendStatus(LoadMiniLXString(CManualDrainOilStateMachine::kStrDrainTube));
    }

private:
    const double m_duration; // ms
};

// Follows the level down past the top, middle and lowest sensors; the time from the middle to the
// lowest, scaled by Maximum Tube Empty Time, is how long the tube is then left to empty.
class CDetermineTubeEmptyTimeState : public CState {
public:
    explicit CDetermineTubeEmptyTimeState(CStandardStateMachine& m) : CState(m), m_phaseTime(m_start) {}
    CState* execute(ActionRun&) override {
        if (cancelled())
            return nullptr;
        // One snapshot and one time serve the whole pass, so all the tests below judge the same
        // moment.
        const std::uint8_t sensors = m_machine.Snapshot().covered;
        const TimePoint now = m_machine.Now();
        // m_phase is the bit of the sensor awaited: 4 for the top, 2 for the middle, 1 for the
        // lowest. A pass takes at most one step, so if all three are uncovered at once it takes
        // three passes to get through.
        if (m_phase == 4 && !(sensors & 4)) {
            m_phase = 2;
            m_phaseTime = now;
        } else if (m_phase == 2 && !(sensors & 2)) {
            m_phase = 1;
            // The measured stretch starts here. Phase 1 is entered only through this branch, so
            // m_drainStart is set before it is read.
            m_phaseTime = m_drainStart = now;
        } else if (m_phase == 1 && !(sensors & 1)) {
            auto& data = m_machine.Instrument().Data();
            // The tube's settings are read under both locks, taken in the order data, then tube;
            // keep that order wherever both are needed.
            std::lock_guard lock(data);
            std::lock_guard tube(data.tube);
            // The setting is a percentage of the measured time: 150 with 4000 ms from middle to
            // lowest gives a wait of 6000 ms.
            return new CWaitTubeEmptyState(m_machine, data.tube.maxTubeEmpty / 100.0 * double(m_machine.Elapsed(m_drainStart)));
        }
        long long limit = 0;
        {
            auto& data = m_machine.Instrument().Data();
            std::lock_guard lock(data);
            std::lock_guard tube(data.tube);
            limit = data.tube.maxBulbEmpty * 1000LL;
        }
        // The limit applies to each sensor separately, as m_phaseTime restarts at every step. A
        // maxBulbEmpty of 60 allows 60000 ms per phase, not for the whole drain. It is read on
        // every pass, so a changed setting takes effect at once.
        if (m_machine.Elapsed(m_phaseTime) > limit)
            fail(kSensorTimeoutText);
        return this;
    }
    void reportStatus(ActionRun&) override {
        m_machine.SendStatus(LoadMiniLXString(CManualDrainOilStateMachine::kStrDrainTube));
    }

private:
    int m_phase = 4;
    TimePoint m_phaseTime, m_drainStart{};
};

// Waits for the cup, with the warning beep every second; without the prompt window its status asks
// for the cup.
class CWaitForCupUpState : public CState {
public:
    CWaitForCupUpState(CManualPullOilStateMachine& m, NextState next)
        : CState(m), m_pull(m), m_lastBeep(m_start), m_next(std::move(next)) {}
    CState* execute(ActionRun&) override {
        if (cancelled())
            return nullptr;
        // The beep timer starts with the state, so a cup that is already up passes without a sound
        // and the first beep comes after more than a second.
        if (m_machine.Elapsed(m_lastBeep) > kBeepInterval) {
            platform::ui::MessageBeep(kExclamationSound);
            m_lastBeep = m_machine.Now();
        }
        if (!m_machine.Snapshot().cupUp)
            return this;
        // Called whether or not a prompt was opened, before the next state is made.
        m_machine.Instrument().ClosePrompt();
        return m_next();
    }
    void reportStatus(ActionRun&) override {
        if (!m_pull.Prompting())
            m_machine.SendStatus(m_machine.errorText(CManualPullOilStateMachine::kTextPrompt));
    }

private:
    CManualPullOilStateMachine& m_pull;
    TimePoint m_lastBeep;
    NextState m_next;
};

} // namespace

CLearnSensorStateMachine::CLearnSensorStateMachine(ActionRun& run)
    : CStandardStateMachine(run, {691, 692, 695, 693, 712}) {
    Start(TrainingChain(*this, {L"CTS", L"TS", kSensorNotSupported},
                        [](C_Viscometer& v, CommandClient* c) { return v.SendLearnSensor(c); }, kEndLimit));
}

std::unique_ptr<CLearnSensorStateMachine> CLearnSensorStateMachine::Create(ActionRun& run) {
    return std::make_unique<CLearnSensorStateMachine>(run);
}

CAdjustTripPointsStateMachine::CAdjustTripPointsStateMachine(ActionRun& run)
    : CStandardStateMachine(run, {691, 692, 695, 698, 713}) {
    Start(TrainingChain(*this, {L"CAT", L"AT", kSensorNotSupported},
                        [](C_Viscometer& v, CommandClient* c) { return v.SendAdjustTripPoints(c); }, kEndLimit));
}

std::unique_ptr<CAdjustTripPointsStateMachine> CAdjustTripPointsStateMachine::Create(ActionRun& run) {
    return std::make_unique<CAdjustTripPointsStateMachine>(run);
}

CManualDrainOilStateMachine::CManualDrainOilStateMachine(ActionRun& run)
    : CStandardStateMachine(run, {655, 657, 656, 658, 659}) {
    Start(new CSendCommandState(*this, {L"CMD", L"MD", kSensorNotSupported},
                                [](C_Viscometer& v, CommandClient* c) { return v.SendManualDrain(c); },
                                [this]() -> CState* { return new CDetermineTubeEmptyTimeState(*this); }));
}

std::unique_ptr<CManualDrainOilStateMachine> CManualDrainOilStateMachine::Create(ActionRun& run) {
    return std::make_unique<CManualDrainOilStateMachine>(run);
}

CManualPullOilStateMachine::CManualPullOilStateMachine(ActionRun& run, double level, int prompt, int pullCode,
                                                       int spare)
    : CManualPullOilStateMachine(run, {660, 662, 661, 663, 664, HasTray(run) ? 689u : 688u}, level, prompt != 0,
                                 pullCode, spare) {}

CManualPullOilStateMachine::CManualPullOilStateMachine(ActionRun& run, std::initializer_list<unsigned> texts,
                                                       double level, bool prompt, int pullCode, int spare)
    : CStandardStateMachine(run, texts), m_level(level), m_prompt(prompt), m_pullCode(pullCode), m_spare(spare) {
    // The window opens only if the cup is not up yet, and its text, 689 with the tray option or
    // 688 without, matches the choice made for the machine's own text list.
    if (m_prompt && !Snapshot().cupUp)
        Instrument().ShowPrompt(HasTrayOption() ? 689 : 688, true);
    Start(new CWaitForCupUpState(*this, [this]() -> CState* {
        // A level of 0 or less leaves the instrument's trip point as it is and goes straight to
        // the pull.
        if (m_level <= 0)
            return SendPull();
        return new CSendCommandState(
            *this, {L"CIT", L"IT"}, [level = m_level](C_Viscometer& v, CommandClient* c) { return v.SendOpticalTripPoint(level, c); },
            [this] { return SendPull(); }, [this] { return SendPull(); });
    }));
}

CState* CManualPullOilStateMachine::SendPull() {
    // Read when the pull is about to be sent, after the cup has come up, not when the machine is
    // built.
    const long long startLimit = Instrument().GetCommandTimeout();
    return new CSendCommandState(
        *this, {L"CMP", L"MP", kSensorNotSupported},
        [this](C_Viscometer& v, CommandClient* c) {
            // Only the low byte of the pull code is sent, so 0x0102 goes out as 2. The sample
            // index is taken from the run at the moment of sending.
            return v.SendManualPull(m_pullCode & 0xFF, Run().sampleIndex, m_spare, c);
        },
        [this, startLimit]() -> CState* {
            // Same two waits as in TrainingChain, start within the command time-out and end within
            // kEndLimit, but nothing is queried afterwards: the empty closure ends the machine.
            return new CWaitBusyState(*this, true, startLimit, kSensorTimeoutText, [this]() -> CState* {
                return new CWaitBusyState(*this, false, kEndLimit, kSensorTimeoutText, {});
            });
        });
}

std::unique_ptr<CManualPullOilStateMachine> CManualPullOilStateMachine::Create(ActionRun& run, double level,
                                                                               int prompt, int pullCode, int spare) {
    return std::make_unique<CManualPullOilStateMachine>(run, level, prompt, pullCode, spare);
}

// Differs from the manual pull in its texts and in passing false for the prompt and 0 for the
// spare value, so no window opens and the request for the cup is left to the waiting state.
CTrainingPullOilStateMachine::CTrainingPullOilStateMachine(ActionRun& run, double level, int pullCode)
    : CManualPullOilStateMachine(run, {691, 692, 695, 697, 714, HasTray(run) ? 707u : 696u}, level, false, pullCode,
                                 0) {}

std::unique_ptr<CTrainingPullOilStateMachine> CTrainingPullOilStateMachine::Create(ActionRun& run, double level,
                                                                                   int pullCode) {
    return std::make_unique<CTrainingPullOilStateMachine>(run, level, pullCode);
}

} // namespace MINI_LX
