/*
 * Turns the text of a status reply into a decoded state when constructed, and answers later
 * queries from that one object. Callers share it rather than getting copies.
 */
#include "tlx60/driver/StatusResponse.h"

#include "tlx60/driver/InputStatusState.h"
#include "tlx60/protocol/RawStatusState.h"

namespace TLX_62 {

std::shared_ptr<IStatusResponse> StatusResponse::create(const std::wstring& replyText) {
    return std::make_shared<StatusResponse>(replyText);
}

StatusResponse::StatusResponse(const std::wstring& replyText)
    : m_status(InputStatusState::create(RawStatusState::fromReply(replyText))) {}

const std::wstring& StatusResponse::getCommandType() const {
    return m_status->lastCommandRcvd();
}

std::shared_ptr<InputStatusState> StatusResponse::getInputStatus() const {
    return m_status;
}

std::shared_ptr<const KV_COMMON::IKinematicInstrumentStatus>
StatusResponse::getKinematicInstrumentStatus() const {
    return m_status;
}

// Changes the shared state itself, so everyone who already fetched the status from this reply sees
// the loss too.
void StatusResponse::instrumentCommLost() {
    m_status->instrumentCommsLost();
}

} // namespace TLX_62
