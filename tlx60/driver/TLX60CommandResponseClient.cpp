/*
 * Forwards link events to a target that can be detached at any time.
 */
#include "tlx60/driver/TLX60CommandResponseClient.h"

namespace TLX60 {

std::shared_ptr<TLX60CommandResponseClient>
TLX60CommandResponseClient::create(ORVANTA_CMN::ICommandResponseClient* target) {
    return std::make_shared<TLX60CommandResponseClient>(target);
}

TLX60CommandResponseClient::TLX60CommandResponseClient(ORVANTA_CMN::ICommandResponseClient* target)
    : m_target(target) {}

void TLX60CommandResponseClient::processCommandResponse(
    std::shared_ptr<ORVANTA_CMN::ICommandResponse> response) {
    // Held during the forwarded call as well, so the target cannot be detached halfway through.
    // The mutex is not recursive: a target must not call back into this object on the same thread.
    std::lock_guard lock(m_mutex);
    if (m_target)
        m_target->processCommandResponse(std::move(response));
}

void TLX60CommandResponseClient::signalCommunicationsLoss() {
    std::lock_guard lock(m_mutex);
    if (m_target)
        m_target->signalCommunicationsLoss();
}

void TLX60CommandResponseClient::cleanUp() {
    std::lock_guard lock(m_mutex);
    m_target = nullptr;
}

} // namespace TLX60
