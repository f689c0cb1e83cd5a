/*
 * Turns repeated status polls into a verdict on a pending operation: finished, still waiting, link
 * lost or out of time. The caller restarts the wait for a new command, passes each poll the busy
 * and link flags, and hands the outcome to fault(), which words the two failing outcomes. The
 * deadline is the only state that changes between polls: a poll sets it, and every outcome but
 * Waiting clears it.
 */
#include "tlx60/actions/OperationWait.h"

#include "kincore/IKinematicInstrumentStatus.h"
#include "tlx60/driver/InputStatusState.h"
#include "tlx60/protocol/TLX60Strings.h"
#include "utilities/StringUtilities.h"

#include <utility>

namespace TLX60 {

namespace {

// "Instrument communications loss. ..."
namespace operationwait {
constexpr unsigned kMsgCommunicationsLost = 4000;
} // namespace operationwait
// "The instrument did not finish the operation within the time allowed."
constexpr unsigned kMsgOperationTimedOut = 272;

} // namespace

OperationWait::OperationWait(std::chrono::milliseconds limit, Clock clock)
    : m_limit(limit), m_clock(std::move(clock)) {}

void OperationWait::restart() {
    m_deadline.reset();
}

OperationWait::Outcome OperationWait::poll(bool stillBusy, bool linkLost) {
    // Tested before the link, so a poll that is no longer busy counts as Finished even if linkLost
    // is true.
    if (!stillBusy) {
        m_deadline.reset();
        return Outcome::Finished;
    }
    if (linkLost) {
        m_deadline.reset();
        return Outcome::LinkLost;
    }
    // Must return before the addition below: a limit of milliseconds::max() added to the current
    // time would overflow.
    if (m_limit == kNoLimit)
        return Outcome::Waiting;
    const auto now = Now();
    // The first busy poll sets the deadline and later ones keep it. With a limit of 2 minutes and
    // a first poll at 10:00:00, a poll at 10:01:59 still waits and one at 10:02:00 times out.
    if (!m_deadline)
        m_deadline = now + m_limit;
    if (now >= *m_deadline) {
        m_deadline.reset();
        return Outcome::TimedOut;
    }
    return Outcome::Waiting;
}

std::optional<ReplyFault> OperationWait::fault(Outcome outcome, const std::string& actionName,
                                               const std::wstring& commandType) const {
    const std::string code = "'" + HVXCMN::WStringToString(commandType) + "'";
    switch (outcome) {
    case Outcome::LinkLost:
        return ReplyFault{LoadTLX60String(operationwait::kMsgCommunicationsLost),
                          actionName + " - communication lost while waiting for the " + code +
                              " command to finish."};
    case Outcome::TimedOut:
        // The cast drops fractions of a second: a limit of 120000 ms reads "120 s", one of 1500 ms
        // "1 s".
        return ReplyFault{
            LoadTLX60String(kMsgOperationTimedOut),
            actionName + " - the " + code + " command did not finish within " +
                std::to_string(std::chrono::duration_cast<std::chrono::seconds>(m_limit).count()) + " s."};
    case Outcome::Finished:
    case Outcome::Waiting:
        break;
    }
    return std::nullopt;
}

bool OperationWait::linkLost(const KV_COMMON::IKinematicInstrumentStatus* status) {
    // One shared bit with the mask is enough. A null status counts as a link that is still up.
    return status && (status->instrumentStatusCode() & TLX_62::InputStatusState::kCommsLostStatusCode) != 0;
}

bool OperationWait::localMode(const KV_COMMON::IKinematicInstrumentStatus* status) {
    return status && (status->instrumentStatusCode() & TLX_62::InputStatusState::kLocalModeBit) != 0;
}

std::chrono::steady_clock::time_point OperationWait::Now() const {
    return m_clock ? m_clock() : std::chrono::steady_clock::now();
}

} // namespace TLX60
