#pragma once

// Receiver of the legacy instrument driver's command replies.

#include <string>

class CommandClient {
public:
    virtual void onCommandResponse(std::wstring reply) = 0;

protected:
    ~CommandClient() = default;
};
