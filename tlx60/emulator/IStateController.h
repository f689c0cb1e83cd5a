#pragma once

#include "platform/system/Export.h"

#include <chrono>
#include <cstdint>

namespace E_TLX60 {

// What the status record shows for one controller.
struct ControllerStatus {
    std::int32_t countdown = -1;
    std::uint16_t value = 0xFFFF;
    std::uint8_t opCode = 255;

    bool operator==(const ControllerStatus&) const = default;
};

// Runs one procedure at a time, with a stack of suspended ones. Stepped on the emulator thread.
class ORVANTA_EXPORT IStateController {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // Operation codes of the controller itself; all others are the states' own.
    static constexpr std::uint8_t kIdle = 255;
    static constexpr std::uint8_t kFatalLatched = 254;
    static constexpr std::uint8_t kStarting = 253;

    virtual ~IStateController() = default;

    // Stops every abortable machine, current or suspended; returns whether the current machine (if
    // any) will stop.
    virtual bool requestStop() = 0;
    // Called by the machine that ends.
    virtual void machineFinished(std::uint32_t code, std::uint32_t level, bool fatal) = 0;
    virtual ControllerStatus status() = 0;
    virtual void step() = 0;
    // The published status of a state.
    virtual void setStatus(std::int32_t countdown, std::uint16_t value, std::uint8_t opCode) = 0;
    // A state that waits for a moment asks to be stepped again no later than then, so that the
    // emulator's loop can sleep until the next change instead of stepping every millisecond.
    virtual void requestStepAt(TimePoint when) = 0;
};

} // namespace E_TLX60
