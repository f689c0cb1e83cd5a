#pragma once

#include "platform/system/Export.h"

#include <exception>
#include <string>

namespace ORVANTA_CMN {

// Receiver of the reply to one command. The instrument calls notify with the reply text of a command
// whose commandClient this is, on whichever thread delivered the reply; the flag's meaning belongs
// to the driver (the TLX60 driver sets it for an empty or unknown reply).
class ORVANTA_EXPORT ICommandClient {
public:
    virtual ~ICommandClient() = default;
    virtual void notify(const std::wstring& replyText, bool flag) = 0;
    // In place of notify when the command was never sent because its line could not be made (a value
    // out of range, say); the reason is what was thrown. Without an override, a notify with an empty
    // text and the flag set.
    virtual void refused(std::exception_ptr /*reason*/) { notify(std::wstring(), true); }
};

} // namespace ORVANTA_CMN
