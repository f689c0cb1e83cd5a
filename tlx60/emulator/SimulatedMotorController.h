#pragma once

#include "tlx60/emulator/IClock.h"
#include "tlx60/emulator/MotorStatus.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace E_TLX62 {

using HVXCMN::IClockSleeper;

// The motor board of one simulated bath: tray position, elevator and preheat arm. Commands are
// accepted (or refused with the firmware's motor codes) at once and carried out step by step on the
// controller's own thread, which sleeps through each step time and otherwise until the next command.
//
// Commands come from the emulator thread or a bath thread; the thread calls `onChange` (without
// holding the mutex) whenever a position, the busy flag or the homed flags change.
class ORVANTA_EXPORT SimulatedMotorController {
public:
    static constexpr std::uint8_t kPositionCount = 14;
    static constexpr std::uint32_t kUnknownPosition = 15;
    static constexpr std::uint8_t kUnknownTrayPosition = 255;
    static constexpr std::chrono::seconds kTrayStepTime{1};
    static constexpr std::chrono::seconds kElevatorStepTime{3};
    static constexpr std::chrono::seconds kArmStepTime{2};
    // Motor error numbers; the code adds 0x5000 for bath 0 and 0x3000 for bath 1.
    static constexpr std::uint16_t kNotHomed = 1;
    static constexpr std::uint16_t kBusy = 2;
    static constexpr std::uint16_t kFault = 3;

    explicit SimulatedMotorController(std::shared_ptr<IClock> clock, std::function<void()> onChange = {});
    SimulatedMotorController(const SimulatedMotorController&) = delete;
    SimulatedMotorController& operator=(const SimulatedMotorController&) = delete;
    ~SimulatedMotorController();

    // 0 or 1; any other index answers 0 instead of an error code.
    void setBathIndex(std::int32_t bath);
    std::int32_t bathIndex() const { return m_bathIndex; }

    // With force other than 1, refused unless all motors are homed.
    std::uint16_t homeMotors(std::uint8_t force);
    // Each answers 0 without moving when the target is the current position.
    std::uint16_t positionTray(std::uint8_t target);
    std::uint16_t elevate(std::uint32_t target);
    std::uint16_t positionArm(std::uint32_t target);
    MotorStatus motorStatus(bool clearEvents);
    bool allHomed();
    void setHomedFlags(std::uint8_t elevator, std::uint8_t tray, std::uint8_t translation, std::uint8_t arm);
    // Stops a running movement at the end of its current step.
    void requestAbort();

private:
    enum Command : std::uint32_t { kNone = 0, kHome = 1, kPositionTray = 2, kElevate = 3, kPositionArm = 4 };
    enum class Outcome { Completed, Aborted, Stopped };

    std::uint16_t errorCode(std::uint16_t number) const;
    // Accepts a command: refuses when not homed, busy or in fault. Called with the lock held.
    std::uint16_t accept(Command command);
    void run();
    Outcome homeMovement();
    Outcome trayMovement();
    Outcome axisMovement(std::uint32_t& position, const std::uint32_t& target, std::chrono::seconds stepTime);
    // Sleeps one step time, then takes a pending abort request.
    Outcome stepWait(std::chrono::seconds stepTime);
    void notify();

    const std::shared_ptr<IClock> m_clock;
    const std::function<void()> m_onChange;
    std::atomic<std::int32_t> m_bathIndex{2};
    const std::uint8_t m_positionCount = kPositionCount;

    std::mutex m_mutex;
    std::uint32_t m_translateState = 0;
    std::uint32_t m_elevatePosition = kUnknownPosition;
    std::uint32_t m_armPosition = kUnknownPosition;
    std::uint8_t m_events[2] = {};
    std::uint8_t m_trayPosition = kUnknownTrayPosition;
    std::uint8_t m_busy = 0;
    std::uint32_t m_command = kNone;
    std::uint8_t m_targetTray = 0;
    std::uint32_t m_targetElevate = 0;
    std::uint32_t m_targetArm = 0;
    std::uint8_t m_homed[4] = {};
    std::uint8_t m_abortRequested = 0;

    const std::unique_ptr<IClockSleeper> m_sleeper;
    std::thread m_thread;
};

} // namespace E_TLX62
