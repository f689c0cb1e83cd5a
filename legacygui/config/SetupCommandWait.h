#pragma once

// A setup view's wait for its instrument's answer to a settings command (serial number, options):
// the command's acknowledgement calls for the model reply, whose "MT" ends the wait, the driver having
// taken the settings back into its record; any other answer is a refusal (the wait goes on), and a
// wait with no model reply past the command time-out ends as refused. Any thread: the TLX-41 view
// takes its answers on the port's reading thread.

#include "platform/system/Export.h"
#include "utilities/IClock.h"

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace LX_41 {

class ORVANTA_EXPORT SetupCommandWait {
public:
    enum class Next { nothing, askModel, done, refused };

    // The acknowledgements of the view's commands ("SN", "SO", ...).
    explicit SetupCommandWait(std::vector<std::wstring> acknowledgements);

    // A command goes out now; false, with nothing changed, while one is out.
    bool Begin(HVXCMN::IClock::TimePoint now);
    // The command was not queued: no answer will come.
    void Withdraw();
    // What an answer calls for; nothing when no command is out.
    Next Answer(const std::wstring& reply);
    // True once, when the command's time is up: the wait has then ended.
    bool Expired(HVXCMN::IClock::TimePoint now, std::chrono::milliseconds timeout);
    bool Pending() const;

private:
    const std::vector<std::wstring> m_acknowledgements;
    mutable std::mutex m_mutex;
    bool m_pending = false;
    HVXCMN::IClock::TimePoint m_sentAt{};
};

} // namespace LX_41
