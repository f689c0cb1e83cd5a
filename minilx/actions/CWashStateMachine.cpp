/*
 * Drives a tube wash as a chain of states, each built by the continuation of the one before. The
 * constructor fixes the time-out and starts with either CRC or CSW; after CRC the cup must go down
 * and come up before SendWash runs. From there AfterAcknowledgement makes sure the cup is up, and
 * WaitForStart follows the instrument into busy and out again. The continuations capture this, so
 * the machine must outlive its states. Alongside, reportStatus turns the tube status into text and
 * keeps its own rinse count.
 */
#include "minilx/actions/CWashStateMachine.h"

#include "minilx/driver/C_Viscometer.h"

namespace MINI_LX {

namespace {

constexpr int kWashNotSupported = 3, kReleaseNotSupported = 4, kWashTimeoutText = 5, kWashStartTimeout = 6;
constexpr unsigned kStrReplaceVial = 681;

// After CRC: the operator takes the sample cup away (prompted at once, or after the command time-out
// while the cup stays up) and raises an empty one.
class CWaitCupDownState : public CState {
public:
    CWaitCupDownState(CStandardStateMachine& m, NextState next) : CState(m), m_next(std::move(next)) {}
    CState* execute(ActionRun&) override {
        if (cancelled())
            return nullptr;
        // m_prompted keeps the prompt to one showing on either path. If the cup is still up after
        // the time-out, the prompt appears here and the state goes on waiting; if it goes down
        // earlier, the prompt appears on the way out.
        if (!m_prompted && m_machine.Elapsed(m_start) > m_machine.Instrument().GetCommandTimeout()) {
            m_machine.Instrument().ShowPrompt(kStrReplaceVial, true);
            m_prompted = true;
            return this;
        }
        if (m_machine.Snapshot().cupUp)
            return this;
        if (!m_prompted)
            m_machine.Instrument().ShowPrompt(kStrReplaceVial, true);
        return new CWaitCupUpState(m_machine, m_next);
    }

private:
    bool m_prompted = false;
    NextState m_next;
};

} // namespace

// Upper bound for the wash in milliseconds. A solvent whose flag byte is zero adds nothing;
// otherwise it adds the larger of its two rinse counts plus 2, times fill, flush and two tip
// soaks. With rinses 2 and 3, fill 10, flush 15 and soak 5 that is (3 + 2) * (10 + 15 + 10) = 175
// seconds.
long long CWashStateMachine::WashTimeout(const ViscometerSettings& tube, std::uint32_t solvents) {
    auto part = [&](int byte, const std::array<std::uint8_t, 2>& rinses, unsigned fill, unsigned flush) {
        if (!(solvents >> (8 * byte) & 0xFF))
            return 0LL;
        return (std::max(rinses[0], rinses[1]) + 2LL) * (fill + flush + 2LL * tube.tipSoak);
    };
    const long long seconds = tube.solventEmpty + part(0, tube.rinseA, tube.fillA, tube.flushA) +
                              part(1, tube.rinseB, tube.fillB, tube.flushB) +
                              part(2, tube.rinseC, tube.fillC, tube.flushC) + tube.airDry + tube.cupEmpty + 5;
    return seconds * 1000;
}

CWashStateMachine::CWashStateMachine(ActionRun& run, std::uint32_t solvents, std::uint16_t options)
    : CStandardStateMachine(run, {674, 675, 678, 670, 671, 676, 673}), m_solvents(solvents), m_options(options) {
    {
        std::lock_guard lock(Instrument().Data());
        std::lock_guard tube(Instrument().Data().tube);
        // Computed once under the locks, so later changes to the settings do not move the limit of
        // this wash.
        m_timeout = WashTimeout(Instrument().Data().tube, solvents);
    }
    // Only the high option byte counts here, and it has no effect on an instrument with the tray
    // option, which goes straight to CSW.
    if ((options >> 8 & 0xFF) && !HasTrayOption())
        Start(new CSendCommandState(*this, {L"CRC", L"RC", kReleaseNotSupported},
                                    [](C_Viscometer& v, CommandClient* c) { return v.SendReleaseCup(c); },
                                    [this]() -> CState* {
                                        return new CWaitCupDownState(*this, [this] { return SendWash(); });
                                    }));
    else
        Start(SendWash());
}

CState* CWashStateMachine::SendWash() {
    return new CSendCommandState(*this, {L"CSW", L"SW", kWashNotSupported},
                                 [s = m_solvents](C_Viscometer& v, CommandClient* c) {
                                     // Unpacks one flag byte per argument, lowest first:
                                     // 0x01000101 is sent as 1, 1, 0, 1.
                                     return v.SendWash(s & 0xFF, s >> 8 & 0xFF, s >> 16 & 0xFF, s >> 24 & 0xFF, c);
                                 },
                                 [this] { return AfterAcknowledgement(); });
}

CState* CWashStateMachine::AfterAcknowledgement() {
    if (Snapshot().cupUp)
        return WaitForStart();
    // The low option byte decides only whether the operator is prompted; the wait for the cup
    // follows either way.
    if (m_options & 0xFF)
        Instrument().ShowPrompt(HasTrayOption() ? 689 : 688, true);
    return new CWaitCupUpState(*this, [this] { return WaitForStart(); });
}

CState* CWashStateMachine::WaitForStart() {
    // Two waits in a row: busy must appear within the command time-out, then disappear within
    // m_timeout. Without the first, an instrument that has not started yet would look like one
    // that has finished. The empty continuation of the second ends the chain.
    return new CWaitBusyState(*this, true, Instrument().GetCommandTimeout(), kWashStartTimeout, [this]() -> CState* {
        m_begun = true;
        if (m_onBegun)
            m_onBegun();
        if (!(m_solvents >> 24 & 0xFF))
            Instrument().CountTestAndCheckLimit();
        return new CWaitBusyState(*this, false, m_timeout, kWashTimeoutText, {});
    });
}

void CWashStateMachine::reportStatus(ActionRun&) {
    if (!m_begun && !m_untilBegun.empty()) {
        SendStatus(m_untilBegun);
        return;
    }
    const std::uint8_t s = Instrument().GetTubeStatus();
    std::wstring text = TrimmedTubeText(s);
    if (text.empty())
        return;
    if ((s >= 11 && s <= 17) || (s >= 31 && s <= 33)) {
        // A rinse begins when 16 or 31 gives way to one of these states. Since m_lastState is
        // updated below, a repeated report of the same state does not count twice. From the
        // initial rinse 1, the sequence 11, 16, 11 gives rinse 2; a following 16, 13 is a change
        // from measure 11 to 13 and restarts at 1.
        if ((m_lastState == 16 || m_lastState == 31) && (s == 11 || s == 13 || s == 32 || s == 17)) {
            const bool newSolvent = (m_lastMeasure == 11 && (s == 13 || s == 32)) || (m_lastMeasure == 13 && s == 32);
            m_rinse = newSolvent ? 1 : m_rinse + 1;
            Instrument().CountTestAndCheckLimit();
        }
        if (s != 17 && s != 31)
            text += L" - (" + std::to_wstring(m_rinse) + L")";
    }
    m_lastState = s;
    if (s == 11 || s == 13 || s == 32)
        m_lastMeasure = s;
    SendStatus(text);
}

std::unique_ptr<CWashStateMachine> CWashStateMachine::Create(ActionRun& run, std::uint32_t solvents,
                                                             std::uint16_t options) {
    return std::make_unique<CWashStateMachine>(run, solvents, options);
}

} // namespace MINI_LX
