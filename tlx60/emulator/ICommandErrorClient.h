#pragma once

#include "platform/system/Export.h"

#include <cstdint>

namespace E_TLX60 {

// What the simulated hardware knows of a running procedure: where to report a fault. Called from
// the bath and motor-controller threads.
class ORVANTA_EXPORT ICommandErrorClient {
public:
    virtual ~ICommandErrorClient() = default;

    // The low 16 bits of the code are used; the procedure ends with it at its next step.
    virtual void setError(std::uint32_t code, std::uint32_t level) = 0;
    virtual std::uint16_t errorCode() = 0;
};

} // namespace E_TLX60
