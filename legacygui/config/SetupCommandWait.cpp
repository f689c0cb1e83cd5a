/*
 * Tracks one outstanding settings command under a mutex: Begin opens the wait, and Withdraw, an
 * "MT" answer or Expired closes it, after which late answers yield nothing.
 */
#include "legacygui/config/SetupCommandWait.h"

#include <algorithm>

namespace LX_41 {

SetupCommandWait::SetupCommandWait(std::vector<std::wstring> acknowledgements)
    : m_acknowledgements(std::move(acknowledgements)) {}

bool SetupCommandWait::Begin(HVXCMN::IClock::TimePoint now) {
    std::lock_guard lock(m_mutex);
    if (m_pending)
        return false;
    // Pending before the request goes: its answer can come before the sender runs on.
    m_pending = true;
    m_sentAt = now;
    return true;
}

void SetupCommandWait::Withdraw() {
    std::lock_guard lock(m_mutex);
    m_pending = false;
}

SetupCommandWait::Next SetupCommandWait::Answer(const std::wstring& reply) {
    std::lock_guard lock(m_mutex);
    if (!m_pending)
        return Next::nothing;
    if (reply == L"MT") {
        m_pending = false;
        return Next::done;
    }
    // An acknowledgement leaves the wait open and the start time unchanged, so the model reply
    // shares the command's time-out.
    if (std::find(m_acknowledgements.begin(), m_acknowledgements.end(), reply) != m_acknowledgements.end())
        return Next::askModel;
    return Next::refused;
}

bool SetupCommandWait::Expired(HVXCMN::IClock::TimePoint now, std::chrono::milliseconds timeout) {
    std::lock_guard lock(m_mutex);
    // A wait of exactly the time-out has not expired yet. Clearing the flag below makes a second
    // call return false.
    if (!m_pending || now - m_sentAt <= timeout)
        return false;
    m_pending = false;
    return true;
}

bool SetupCommandWait::Pending() const {
    std::lock_guard lock(m_mutex);
    return m_pending;
}

} // namespace LX_41
