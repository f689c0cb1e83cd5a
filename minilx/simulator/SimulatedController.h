#pragma once

#include "legacy/simulator/SimulatedErrorRing.h"
#include "legacy/simulator/SimulatedLineParser.h"

#include <array>
#include <cstdint>

namespace LX_41 {
class ISimulatorHost;
}

namespace MINI_LX {

class MotorSlaveLink;
class SimulatedHardware;
class SimulatedSequencer;
class SlaveMicroLink;

// The simulated MiniLX's command side: parses the host's lines (only 0-9 and A-F as digits, at most
// 21 bytes), carries out the commands, keeps the 27-byte status image and the error ring, and
// answers. Replies send 16-bit and 32-bit values low byte first. Simulator thread only.
class SimulatedController {
public:
    static constexpr std::uint8_t kNotAccepted = 129;

    SimulatedController(LX_41::ISimulatorHost& host, SimulatedHardware& hardware, SimulatedSequencer& sequencer,
                        SlaveMicroLink& sensors, MotorSlaveLink& motors);

    void OnInputChar(char c);
    void UpdateStatus();
    // 2-64 replace the status byte; 0 clears bit 0; 1 sets bit 0 and clears the rest.
    void SetInstrumentStatus(std::uint8_t code);
    void PushError(std::uint8_t code) { m_ring.Push(code); }
    void RecordEfflux(std::uint32_t counts, std::uint8_t bulb);

private:
    void ExecuteCommand();
    std::uint8_t ExecuteSetting();
    void SendReply(const char* code, const std::uint8_t* data, std::size_t size, bool hex = true);

    LX_41::ISimulatorHost& m_host;
    SimulatedHardware& m_hardware;
    SimulatedSequencer& m_sequencer;
    SlaveMicroLink& m_sensors;
    MotorSlaveLink& m_motors;
    LX_41::SimulatedLineParser<21, true> m_parser;
    LX_41::SimulatedErrorRing m_ring;
    std::array<std::uint8_t, 27> m_status{};
    std::uint8_t m_instrumentStatus = 0;
};

} // namespace MINI_LX
