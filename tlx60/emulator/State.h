#pragma once

#include "platform/system/Export.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace E_TLX60 {

// One state of a firmware procedure, executed once per step of its machine until it moves on.
// `execute` gets the next state of the machine (empty after the last one) and returns:
//  - the next state: advance;
//  - an empty pointer: end the machine with this state's error fields (the last state ends the
//    machine normally by returning its empty next state);
//  - anything else, as a rule the state itself (shared_from_this()): stay.
class ORVANTA_EXPORT State : public std::enable_shared_from_this<State> {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    static constexpr std::uint8_t kNoOperation = 255;
    static constexpr std::uint16_t kNoValue = 0xFFFF;

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    virtual ~State();

    virtual std::shared_ptr<State> execute(const std::shared_ptr<State>& next) = 0;

    std::uint32_t errorCode() const { return m_errorCode; }
    std::uint32_t errorLevel() const { return m_errorLevel; }
    bool fatal() const { return m_fatal; }
    std::int32_t countdown() const { return m_countdown; }
    std::uint16_t value() const { return m_value; }
    // 255: the state publishes nothing.
    std::uint8_t opCode() const { return m_opCode; }

protected:
    // Error this state ends the machine with (low 16 bits); 0 none. The level's low byte is what the
    // host sees.
    std::uint32_t m_errorCode = 0;
    std::uint32_t m_errorLevel = 0;
    bool m_fatal = false;
    // Seconds shown as remaining or counted; -1 none.
    std::int32_t m_countdown = -1;
    std::uint16_t m_value = kNoValue;
    std::uint8_t m_opCode = kNoOperation;
    // When m_countdown was last brought up to date.
    std::optional<TimePoint> m_countdownTime;
};

} // namespace E_TLX60
