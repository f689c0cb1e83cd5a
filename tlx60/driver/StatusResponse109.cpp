/*
 * Decodes the longer status reply through RawStatusState109 into the same InputStatusState type
 * that StatusResponse uses, so callers need not know which reply format arrived.
 */
#include "tlx60/driver/StatusResponse109.h"

#include "tlx60/driver/InputStatusState.h"
#include "tlx60/protocol/RawStatusState.h"

namespace TLX_62 {

std::shared_ptr<IStatusResponse> StatusResponse109::create(const std::wstring& replyText) {
    return std::make_shared<StatusResponse109>(replyText);
}

// Decoding happens in the initializer, so if it throws, no object comes into being.
StatusResponse109::StatusResponse109(const std::wstring& replyText)
    : m_status(InputStatusState::create(RawStatusState109::fromReply(replyText))) {}

const std::wstring& StatusResponse109::getCommandType() const {
    return m_status->lastCommandRcvd();
}

std::shared_ptr<InputStatusState> StatusResponse109::getInputStatus() const {
    return m_status;
}

std::shared_ptr<const KV_COMMON::IKinematicInstrumentStatus>
StatusResponse109::getKinematicInstrumentStatus() const {
    return m_status;
}

void StatusResponse109::instrumentCommLost() {
    m_status->instrumentCommsLost();
}

} // namespace TLX_62
