#pragma once

#include "tlx60/emulator/ErrorEntry.h"
#include "tlx60/emulator/StateController.h"

#include "platform/system/Export.h"

#include <cstdint>
#include <mutex>

namespace E_TLX62 {

class Instrument;

// What the line input and output, the command handlers and the procedure starters of one emulator
// share: the instrument, the error queue, the three procedure controllers and the control mode.
// The emulator's thread builds it and owns the instrument and the queue; the context owns only its
// controllers. Used on the emulator thread; the control mode may be read from any thread.
class ORVANTA_EXPORT EmulatorContext {
public:
    static constexpr std::int32_t kLocalMode = 0;
    static constexpr std::int32_t kRemoteMode = 1;

    EmulatorContext(Instrument& instrument, E_TLX60::ErrorQueue& errorQueue, std::int32_t controlMode);
    EmulatorContext(const EmulatorContext&) = delete;
    EmulatorContext& operator=(const EmulatorContext&) = delete;
    ~EmulatorContext();

    Instrument& instrument() const { return m_instrument; }
    E_TLX60::ErrorQueue& errorQueue() const { return m_errorQueue; }
    E_TLX60::StateController& instrumentController() { return m_instrumentController; }
    E_TLX60::StateController& leftBathController() { return m_leftBathController; }
    E_TLX60::StateController& rightBathController() { return m_rightBathController; }
    // The left bath's controller for bath 0, the right bath's for any other number.
    E_TLX60::StateController& bathController(std::int32_t bath);

    // 0 local, 1 remote; the host's mode command may set any byte value.
    std::int32_t controlMode() const;
    void setControlMode(std::int32_t mode);

    // One cycle of the procedures: the instrument controller, then both baths unless a fatal
    // instrument-wide error has frozen them.
    void stepControllers();
    // The earliest moment at which one of the controllers wants its next step.
    E_TLX60::IStateController::TimePoint nextStepTime();

private:
    Instrument& m_instrument;
    E_TLX60::ErrorQueue& m_errorQueue;
    E_TLX60::StateController m_instrumentController;
    E_TLX60::StateController m_leftBathController;
    E_TLX60::StateController m_rightBathController;
    mutable std::mutex m_modeMutex;
    std::int32_t m_controlMode;
};

} // namespace E_TLX62
