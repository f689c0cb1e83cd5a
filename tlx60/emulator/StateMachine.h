#pragma once

#include "tlx60/emulator/ErrorEntry.h"
#include "tlx60/emulator/ICommandErrorClient.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace E_TLX60 {

class IStateController;
class State;

// A firmware procedure: an ordered list of states run on a controller, one state execution per
// step. It ends once, through finish(): on a reported error, on a stop request, after its last
// state, or when a state ends it. Stepped and ended on the emulator thread; setError may come from
// the simulated hardware's threads.
class ORVANTA_EXPORT StateMachine : public ICommandErrorClient {
public:
    // Result code of a procedure whose state raised an exception that carries no usable code of
    // its own.
    static constexpr std::uint16_t kFailureCode = 0x8000;

    StateMachine(const StateMachine&) = delete;
    StateMachine& operator=(const StateMachine&) = delete;
    ~StateMachine() override;

    void setError(std::uint32_t code, std::uint32_t level) override;
    std::uint16_t errorCode() override;
    // Tells the simulated instrument that the procedure has ended.
    virtual void onFinished() = 0;

    void addState(std::shared_ptr<State> state);
    // One cycle. True when the machine moved: advanced to another state or ended.
    bool step();
    // Ends the machine; with code 0 the error reported through setError (if any) is used.
    void finish(bool fatal, std::uint32_t code, std::uint32_t level);

    const std::string& name() const { return m_name; }
    bool abortable() const { return m_abortable; }
    // Whether a machine of that name may start on the controller while this one is current.
    bool allows(const std::string& name) const;
    void setStopRequested() { m_stopRequested = true; }
    bool stopRequested() const { return m_stopRequested; }
    bool finished() const { return m_finished; }
    std::size_t currentState() const { return m_currentState; }

protected:
    StateMachine(std::string name, IStateController* controller, ErrorQueue* errorQueue, bool abortable,
                 std::vector<std::string> allowedNested);

private:
    // Ends the machine after its state raised: logged, then an error of level 1.
    bool failWithException();

    std::vector<std::shared_ptr<State>> m_states;
    const std::vector<std::string> m_allowedNested;
    std::size_t m_currentState = 0;
    IStateController* const m_controller;
    ErrorQueue* const m_errorQueue;
    const bool m_abortable;
    bool m_stopRequested = false;
    bool m_finished = false;
    const std::string m_name;
    std::mutex m_errorMutex;
    std::uint32_t m_errorCode = 0;
    std::uint32_t m_errorLevel = 0;
};

} // namespace E_TLX60
