#pragma once

#include "platform/system/Export.h"

#include <string>

namespace ORVANTA_CMN {

// Receiver of the reply to one command. The instrument calls notify with the reply text of a command
// whose commandClient this is, on whichever thread delivered the reply; the flag's meaning belongs
// to the driver (the TLX60 driver sets it for an empty or unknown reply).
class ORVANTA_EXPORT ICommandClient {
public:
    virtual ~ICommandClient() = default;
    virtual void notify(const std::wstring& replyText, bool flag) = 0;
};

} // namespace ORVANTA_CMN
