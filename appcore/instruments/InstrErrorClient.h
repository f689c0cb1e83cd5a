#pragma once

// Receiver of the legacy instrument driver's errors.

#include <cstdint>

class InstrErrorClient {
public:
    // The instrument's error code byte; true when the client handled the error.
    virtual bool onInstrumentError(std::uint8_t code) = 0;

protected:
    ~InstrErrorClient() = default;
};
