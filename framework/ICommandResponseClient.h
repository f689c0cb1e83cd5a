#pragma once

#include "platform/system/Export.h"

#include <memory>

namespace ORVANTA_CMN {

class ICommandResponse;

// The driver's side of a communication link. processCommandResponse runs on the transport's input
// thread for real replies and on the link's thread after a time-out, so implementations accept both;
// they may queue further commands from inside it. signalCommunicationsLoss runs on the link's thread.
// Neither may set the link's response client.
class ORVANTA_EXPORT ICommandResponseClient {
public:
    virtual ~ICommandResponseClient() = default;
    virtual void processCommandResponse(std::shared_ptr<ICommandResponse> response) = 0;
    // No reply has finished for 20 seconds while a status query is set.
    virtual void signalCommunicationsLoss() = 0;
};

} // namespace ORVANTA_CMN
