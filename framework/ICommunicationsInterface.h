#pragma once

#include "platform/system/Export.h"

#include <cstdint>
#include <memory>
#include <string>

namespace HVXCMN {
class IPortWatcher;
}

namespace ORVANTA_CMN {

class ICommandResponseClient;
class IInstrumentCommand;
class IReplyFrameRule;

// The link that carries one instrument's commands and hands back its replies. Any thread may call
// these operations; none of them waits for the transport.
class ORVANTA_EXPORT ICommunicationsInterface {
public:
    virtual ~ICommunicationsInterface() = default;

    // Lets the link start sending and polling; until then commands only queue. Never withdrawn.
    virtual void allowCommunications() = 0;
    // Stops the link's thread for good; queued commands are never sent.
    virtual void disconnect() = 0;
    // The link's input side, to which a transport delivers received text. Owned by the link.
    virtual HVXCMN::IPortWatcher* portWatcher() = 0;
    // Queues the command and returns at once.
    virtual void sendCommand(std::shared_ptr<IInstrumentCommand> command) = 0;
    // Sets the receiver of replies once; the first call that sets one starts the link's thread.
    virtual void setResponseClient(std::shared_ptr<ICommandResponseClient> client) = 0;
    // When not empty, its first character opens a reply frame from now on (default '-').
    virtual void setResponseStartCharacter(const std::wstring& text) = 0;
    // The instrument family's frame check, applied to every reply frame from now on; null brings back
    // the link's own (EchoedCodeFrameRule). The driver sets it before it sets the response client.
    virtual void setReplyFrameRule(std::shared_ptr<const IReplyFrameRule> rule) = 0;
    // Where a virtual link delivers its output (a simulated instrument); other links ignore it.
    // The recipient is not owned and must outlive the link or be replaced by null first.
    virtual void setSimulatorInput(HVXCMN::IPortWatcher* recipient) = 0;
    // Replaces the status query and its poll period in ms; an empty query stops polling and the
    // communication-loss check.
    virtual void setStatusQuery(std::shared_ptr<IInstrumentCommand> query, std::int64_t intervalMs) = 0;
    // The instrument answers at this address from now on: replies are recognised by it and the
    // status query, when there is one, asks it.
    virtual void changeAddress(const std::wstring& addressText) = 0;
};

} // namespace ORVANTA_CMN
