#pragma once

#include "platform/system/Export.h"
#include "tlx60/actions/ActionReplyCheck.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace KV_COMMON {
class IKinematicInstrumentStatus;
}

namespace TLX60 {

// The overall bound on waiting for the instrument to finish what a command started. The actions poll
// the instrument's status for the end of an operation; a busy bit that never clears or a link that
// has gone quiet must not keep an action (and its tray) waiting for ever. Used on the action thread
// only.
class ORVANTA_EXPORT OperationWait {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    enum class Outcome {
        // The operation is over; stop polling.
        Finished,
        // Still busy within the bound; poll again.
        Waiting,
        // The status shows the link to the instrument lost.
        LinkLost,
        // Still busy when the bound ran out.
        TimedOut,
    };

    // Tray work: longer than the longest preheat the method ranges allow (5000 s) plus a wash.
    static constexpr std::chrono::milliseconds kTrayOperationLimit = std::chrono::hours(2);
    // The switch between local and remote mode shows in the next status or two.
    static constexpr std::chrono::milliseconds kModeSwitchLimit = std::chrono::minutes(2);
    // No bound: a sample test's soak can outlast any fixed one; only a lost link ends its waits.
    static constexpr std::chrono::milliseconds kNoLimit = std::chrono::milliseconds::max();

    // An empty clock means the steady clock.
    explicit OperationWait(std::chrono::milliseconds limit, Clock clock = Clock());

    // Starts the bound afresh for the next command.
    void restart();
    // One poll. stillBusy comes from the action's wait rule, linkLost from the status. The bound runs
    // from the first poll after a restart or after the previous operation ended.
    Outcome poll(bool stillBusy, bool linkLost);

    std::chrono::milliseconds limit() const { return m_limit; }

    // The fault to report for LinkLost and TimedOut, empty for the other outcomes. actionName and
    // commandType go into the log text.
    std::optional<ReplyFault> fault(Outcome outcome, const std::string& actionName,
                                    const std::wstring& commandType) const;

    // Whether the snapshot is the one the driver marked when the link was lost; false for none.
    static bool linkLost(const KV_COMMON::IKinematicInstrumentStatus* status);
    // Bit 0 of the instrument status code; false for none.
    static bool localMode(const KV_COMMON::IKinematicInstrumentStatus* status);

private:
    std::chrono::steady_clock::time_point Now() const;

    const std::chrono::milliseconds m_limit;
    const Clock m_clock;
    std::optional<std::chrono::steady_clock::time_point> m_deadline;
};

} // namespace TLX60
