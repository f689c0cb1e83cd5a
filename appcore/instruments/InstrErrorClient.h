#pragma once

// Receiver of the legacy instrument driver's errors.

#include <string>

class InstrErrorClient {
public:
    // True when the client handled the error.
    virtual bool onInstrumentError(std::wstring error) = 0;

protected:
    ~InstrErrorClient() = default;
};
