#pragma once

#include "platform/system/Export.h"

#include <memory>
#include <string>

namespace ORVANTA_CMN {

class ICommandClient;

// One command for an instrument, handed to a communication link by shared pointer. The link reads it
// on its own thread while it sends; implementations that change after being queued guard themselves.
class ORVANTA_EXPORT IInstrumentCommand {
public:
    virtual ~IInstrumentCommand() = default;

    // The complete text to send, terminator included.
    virtual std::wstring commandText() = 0;
    // The command's code; actions keep it as their current command type.
    virtual const std::wstring& commandType() = 0;
    // Receiver of this command's reply; may be empty.
    virtual std::shared_ptr<ICommandClient> commandClient() = 0;
    // How many reply characters the command may receive; enters the reply time-out as well.
    virtual unsigned expectedReplyLength() = 0;
    virtual void setCommandClient(std::shared_ptr<ICommandClient> client) = 0;
    // The running action's context text, given just before the action sends the command.
    virtual void applyContext(const std::wstring& context) = 0;
    // Milliseconds to wait for the reply on top of the transmission time.
    virtual unsigned responseTimeout() = 0;
};

} // namespace ORVANTA_CMN
