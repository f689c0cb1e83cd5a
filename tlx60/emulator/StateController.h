#pragma once

#include "tlx60/emulator/IStateController.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace E_TLX60 {

class StateMachine;

// Runs one machine at a time; a machine started while the current one lets it in suspends the
// current one until it ends. The first fatal error latches the controller for good.
//
// Started, stepped and stopped on the emulator thread; status() and the busy checks may be read
// from other threads. The lock is never held while a machine steps or ends.
class ORVANTA_EXPORT StateController : public IStateController {
public:
    StateController() = default;
    StateController(const StateController&) = delete;
    StateController& operator=(const StateController&) = delete;
    ~StateController() override;

    bool requestStop() override;
    void machineFinished(std::uint32_t code, std::uint32_t level, bool fatal) override;
    ControllerStatus status() override;
    void step() override;
    void setStatus(std::int32_t countdown, std::uint16_t value, std::uint8_t opCode) override;
    void requestStepAt(TimePoint when) override;

    // Makes the machine current: on an idle controller, or nested over the current machine when
    // that one lets it in (a machine of the same name is replaced). False when latched, or when the
    // controller is busy with a machine that does not let it in.
    bool start(std::shared_ptr<StateMachine> machine);
    // Ends the current machine at once, abortable or not.
    void abortCurrent();
    bool currentAllows(const std::string& name);
    bool currentIs(const std::string& name);
    // Whether a machine is current.
    bool busy();
    bool fatalLatched();
    // When the controller next needs a step: TimePoint::min() for at once, TimePoint::max() when
    // only a change outside the controller (the simulated hardware, a command) can move it on.
    TimePoint nextStepTime();

private:
    std::mutex m_mutex;
    std::shared_ptr<StateMachine> m_current;
    std::vector<std::shared_ptr<StateMachine>> m_suspended;
    bool m_fatalLatched = false;
    ControllerStatus m_status;
    TimePoint m_nextStep = TimePoint::max();
};

} // namespace E_TLX60
