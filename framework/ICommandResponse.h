#pragma once

#include "platform/system/Export.h"

#include <exception>
#include <memory>
#include <string>

namespace ORVANTA_CMN {

class ICommandClient;

// One finished exchange: the reply body (empty after a time-out) and the receiver named by the
// command it answers.
class ORVANTA_EXPORT ICommandResponse {
public:
    virtual ~ICommandResponse() = default;
    virtual std::shared_ptr<ICommandClient> commandClient() = 0;
    virtual std::wstring responseText() = 0;
    // Why the command was never sent (its line could not be made), with an empty text; empty for
    // an exchange that took place.
    virtual std::exception_ptr refusal() { return nullptr; }
};

} // namespace ORVANTA_CMN
