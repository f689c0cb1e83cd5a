/*
 * Runs one determination on the instrument, and the thermal soak, as chains of states in which the
 * execute of one state returns the next. A determination sends CST, waits for the cup to be up,
 * for the instrument to be busy and for a bulb, then follows the tube state until it is idle and
 * fills the caller's result. The constructor computes the time limits from the tube settings, and
 * the waiting states read them through the machine. reportStatus works beside this chain with its
 * own timing flags, which do not touch the measured values.
 */
#include "minilx/actions/TestStateMachines.h"

#include "minilx/driver/C_Viscometer.h"
#include "platform/system/Format.h"

#include <algorithm>
#include <cstdio>

namespace MINI_LX {

namespace {

// Unit 1 is minutes and unit 2 hours; any other value counts as seconds, so a time of 5 gives 300,
// 18000 or 5.
long long SoakSeconds(long long time, int unit) { return unit == 1 ? time * 60 : unit == 2 ? time * 3600 : time; }

// The determination in the bulb: the mean temperature over the readings of tube state 9 (one per
// new reading count) and the host's timing from the middle sensor to the end.
class CWaitTestEndState : public CState {
public:
    CWaitTestEndState(CTestStateMachine& m, TestRunResult* result) : CState(m), m_test(m), m_result(result) {}
    CState* execute(ActionRun&) override {
        if (cancelled())
            return nullptr;
        if (m_machine.Elapsed(m_start) > m_test.Timeout())
            fail(CTestStateMachine::kTextTestTimeout);
        const InstrumentStatus s = m_machine.Snapshot();
        // Pulling into the bulb, over-drawing and draining: bounded by themselves, so that an
        // instrument that stays there is not waited for through the whole test's time.
        if (!m_pastBulb) {
            // Latched: once the tube state has been seen outside both bulbs, the bulb limit no
            // longer applies, even if a bulb state shows again; the limit of the whole test
            // remains.
            m_pastBulb = s.tubeState != CTestStateMachine::kTubeBulb1 && s.tubeState != CTestStateMachine::kTubeBulb2;
            if (!m_pastBulb && m_machine.Elapsed(m_start) > m_test.BulbTimeout())
                fail(CTestStateMachine::kTextBulbTimeout);
        }
        // The end is read from the same status as the efflux time: a status that came in between
        // two reads would pair the instrument's end with the efflux time it held before it.
        if (!CStandardStateMachine::IsIdleState(s.tubeState)) {
            if (s.tubeState == CTestStateMachine::kTubeTiming)
                Accumulate(s);
            return this;
        }
        // Reached only on an idle tube state; a cancelled run returns earlier and leaves the
        // result untouched. The result pointer may be null.
        if (m_result) {
            if (!(s.covered & 1))
                m_result->hostTime = m_hostTiming ? std::uint32_t(m_machine.Elapsed(m_hostStart)) : 0;
            m_result->effluxTime = s.effluxTime;
            // m_sum holds the differences from the first reading, so 40.0, 40.2 and 40.1 give a
            // sum of -0.3 and a mean of 40.0 + 0.1 = 40.1.
            m_result->meanTemperature = m_readings ? m_first - m_sum / m_readings : 0.0;
        }
        return nullptr;
    }

private:
    void Accumulate(const InstrumentStatus& s) {
        if (!m_started) {
            m_started = true;
            m_first = s.bathTemperature;
            m_lastCount = s.counter;
            m_readings = 1;
            m_sum = 0;
        } else if (s.counter != m_lastCount) {
            ++m_readings;
            m_sum += m_first - s.bathTemperature;
            m_lastCount = s.counter;
        }
        // The host clock starts at the first status with this sensor bit clear and is not
        // restarted when the sensor is covered again.
        if (!m_hostTiming && !(s.covered & 2)) {
            m_hostTiming = true;
            m_hostStart = m_machine.Now();
        }
    }

    CTestStateMachine& m_test;
    TestRunResult* m_result;
    bool m_started = false, m_hostTiming = false, m_pastBulb = false;
    double m_first = 0, m_sum = 0;
    std::uint16_t m_lastCount = 0;
    unsigned m_readings = 0;
    TimePoint m_hostStart{};
};

// Until the instrument reaches a bulb; the bulb goes into the record for the error records.
class CWaitBulbState : public CState {
public:
    CWaitBulbState(CTestStateMachine& m, TestRunResult* result) : CState(m), m_test(m), m_result(result) {}
    CState* execute(ActionRun&) override {
        if (cancelled())
            return nullptr;
        if (m_machine.Elapsed(m_start) > m_test.Timeout())
            fail(CTestStateMachine::kTextTestTimeout);
        const std::uint8_t state = m_machine.Instrument().GetTubeStatus();
        if (state != CTestStateMachine::kTubeBulb1 && state != CTestStateMachine::kTubeBulb2)
            return this;
        {
            std::lock_guard lock(m_machine.Instrument().Data());
            // Tube states 3 and 4 become bulbs 1 and 2; the check above keeps the subtraction from
            // wrapping around.
            m_machine.Instrument().Data().currentBulb = std::uint8_t(state - 2);
        }
        return new CWaitTestEndState(m_test, m_result);
    }

private:
    CTestStateMachine& m_test;
    TestRunResult* m_result;
};

} // namespace

// With a fill of 120 s, a soak of 5 minutes, an empty time of 60 s and a larger over-draw of 10 s,
// the sum is 120 + 300 + 60 + 5 = 485 s, and the limit with its added quarter 606250 ms.
long long CTestStateMachine::TestTimeout(const ViscometerSettings& tube, bool lowTemperature) {
    long long soak = 0;
    if (lowTemperature) {
        // A count other than 2 or 3 is taken as 1, which also keeps the index within the first
        // three entries. The longest soak counts, not their sum.
        const int count = tube.ltSoakCount == 2 || tube.ltSoakCount == 3 ? tube.ltSoakCount : 1;
        for (int i = 0; i < count; ++i)
            soak = std::max(soak, SoakSeconds(tube.ltSoakTime[std::size_t(i)], tube.ltSoakUnit[std::size_t(i)]));
    } else {
        soak = SoakSeconds(std::max(tube.soak[0], tube.soak[1]), tube.soakUnit);
    }
    const long long overdraw = std::max(tube.overDraw[0], tube.overDraw[1]) / 2;
    const long long t = (tube.maxBulb1Fill + soak + tube.maxBulbEmpty + overdraw) * 1000;
    return t + t / 4;
}

long long CTestStateMachine::BulbTimeout(const ViscometerSettings& tube) {
    // An over-draw is seconds, or (newer firmware) a percentage of the time the sample took from
    // the bottom sensor to the bulb's, which the fill and the pull bound: the longer reading counts.
    long long overdraw = 0;
    for (const long long o : tube.overDraw)
        overdraw = std::max({overdraw, o, (tube.maxBulb1Fill + tube.maxBulbEmpty) * o / 100});
    // With a fill of 120 s, an empty time of 60 s and an over-draw of 50, the percentage reading
    // gives 90 s and wins; 60 + 90 + 30 = 180 s becomes 225000 ms.
    const long long t = (tube.maxBulbEmpty + overdraw + kSettleSeconds) * 1000;
    return t + t / 4;
}

CTestStateMachine::CTestStateMachine(ActionRun& run, int position, int determination, int flags,
                                     TestRunResult* result)
    : CStandardStateMachine(run, {683, 684, 687, 3188, 680, 685, 3189}), m_position(position),
      m_determination(determination), m_flags(flags), m_result(result) {
    int bulbSeconds = 0;
    {
        const bool low = Instrument().IsLowTemperature();
        std::lock_guard lock(Instrument().Data());
        // The tube settings have their own lock, taken after the data lock as the tray run does;
        // the opposite order in another thread could deadlock.
        std::lock_guard tube(Instrument().Data().tube);
        m_timeout = TestTimeout(Instrument().Data().tube, low);
        m_bulbTimeout = BulbTimeout(Instrument().Data().tube);
        bulbSeconds = Instrument().Data().tube.maxBulbEmpty;
    }
    // The message is given the configured Maximum Bulb Empty Time, not the longer limit that the
    // wait really uses.
    m_texts[kTextBulbTimeout] = platform::format::formatW(std::locale::classic(), m_texts[kTextBulbTimeout], bulbSeconds);
    CommandStep step{L"CST", L"ST", kTextNotSupported};
    Start(new CSendCommandState(
        *this, step,
        [position, flags](C_Viscometer& v, CommandClient* c) {
            // Each flag byte is reduced to a yes or no: flags 0x0100 passes false and then true.
            return v.SendStartTest(std::uint8_t(position), (flags & 0xFF) != 0, (flags >> 8 & 0xFF) != 0, c);
        },
        [this] { return AfterAcknowledgement(); }));
}

CState* CTestStateMachine::WaitForStart() {
    return new CWaitBusyState(*this, true, Instrument().GetCommandTimeout(), kTextStartTimeout,
                              [this]() -> CState* { return new CWaitBulbState(*this, m_result); });
}

CState* CTestStateMachine::AfterAcknowledgement() {
    // A cup that is already up needs no prompt; both ways go on to WaitForStart.
    if (Snapshot().cupUp)
        return WaitForStart();
    Instrument().ShowPrompt(HasTrayOption() ? 689 : 688, true);
    return new CWaitCupUpState(*this, [this] { return WaitForStart(); });
}

void CTestStateMachine::reportStatus(ActionRun&) {
    const InstrumentStatus s = Snapshot();
    std::wstring text = C_Viscometer::GetTubeStatusText(s.tubeState);
    // The determination counts from 0 but is shown from 1. Without a number, or without a place
    // for it in the text, the text is trimmed instead.
    text = m_determination >= 0 && text.find(L"%d") != std::wstring::npos
               ? platform::format::formatW(std::locale::classic(), text, m_determination + 1)
               : TrimStatusText(text);
    if (text.empty())
        return;
    // Leaving the timing state clears both flags, so that the next timing starts its display from
    // zero.
    if (s.tubeState != kTubeTiming) {
        m_timingSeen = m_timingStarted = false;
    } else if (!m_timingSeen) {
        m_timingSeen = true;
        m_sensors = s.covered;
    } else if (!m_timingStarted && s.covered != m_sensors) {
        // The first status in the timing state only records the sensors; the displayed clock
        // starts when they first differ from that record, whichever sensor changed. It is separate
        // from the host time in the result.
        m_timingStarted = true;
        m_timingStart = Now();
        text += L" 00:00:00";
    } else if (m_timingStarted) {
        const long long seconds = Elapsed(m_timingStart) / 1000;
        wchar_t span[32];
        // Whole seconds are split up: 3725 s is shown as 01:02:05.
        std::swprintf(span, 32, L" %02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
        text += span;
    }
    SendStatus(text);
}

std::unique_ptr<CTestStateMachine> CTestStateMachine::Create(ActionRun& run, int position, int determination,
                                                             int flags, TestRunResult* result) {
    return std::make_unique<CTestStateMachine>(run, position, determination, flags, result);
}

// ---- Thermal soak ----

namespace {
class CSendThermalSoakCommandState : public CSendCommandState {
public:
    using CSendCommandState::CSendCommandState;
    CState* execute(ActionRun& run) override {
        // The ready bit is checked before the base state can send COS. A cancelled run skips the
        // check, so that the base state handles the cancel rather than the run failing as not
        // ready.
        if (!cancelled() && !(m_machine.Instrument().GetInstrumentStatus() & C_Viscometer::kStatusReady))
            fail(4);
        return CSendCommandState::execute(run);
    }
};
} // namespace

CThermalSoakStateMachine::CThermalSoakStateMachine(ActionRun& run)
    : CStandardStateMachine(run, {725, 726, 727, 728, 729, 730, 731}) {
    const long long startLimit = Instrument().GetCommandTimeout();
    Start(new CSendThermalSoakCommandState(
        *this, {L"COS", L"OS", 3}, [](C_Viscometer& v, CommandClient* c) { return v.SendThermalSoak(c); },
        [this, startLimit]() -> CState* {
            // Waits first for busy and then for its end; waiting for the end alone could succeed
            // before the soak had begun. Only the first wait is given the command timeout.
            return new CWaitBusyState(*this, true, startLimit, 6,
                                      [this]() -> CState* { return new CWaitBusyState(*this, false, 0, 0, {}); });
        }));
}

std::unique_ptr<CThermalSoakStateMachine> CThermalSoakStateMachine::Create(ActionRun& run) {
    return std::make_unique<CThermalSoakStateMachine>(run);
}

} // namespace MINI_LX
