#pragma once

#include "legacy/simulator/SimulatedErrorRing.h"
#include "legacy/simulator/SimulatedLineParser.h"
#include "legacy/simulator/SimulatedModel.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace LX_41 {

class ISimulatorHost;
class SimulatedHardware;
class SimulatedSequencer;

// The simulated instrument's line side (its status record laid out by its model): parses command frames character by character, carries out
// the commands, answers with reply frames and keeps the status record and the acknowledgement
// ring through which errors reach the host, one per status reply. Used by the simulator thread only.
class SimulatedController {
public:
    SimulatedController(ISimulatorHost& host, SimulatedHardware& hardware, SimulatedSequencer& sequencer,
                        const SimulatedModel& model);
    SimulatedController(const SimulatedController&) = delete;
    SimulatedController& operator=(const SimulatedController&) = delete;

    void OnInputChar(char c);
    // Refreshes the clock, bath and sensor fields and moves the next ring entry into the
    // acknowledgement byte once it is free.
    void UpdateStatus();

    // Keeps the model's kept bits (local parameters changed) and sets the other bits.
    void SetInstrumentState(std::uint8_t bits);
    void SetTubeState(int side, std::uint8_t state);
    // The side's efflux time; the side then resets.
    void RecordFlowTime(std::uint32_t milliseconds, int side);
    // 0 is not kept.
    void PushAcknowledgement(std::uint8_t code);

private:
    static constexpr std::size_t kMaxCommandBytes = 27; // three letters and 24 data bytes

    void ExecuteCommand();
    std::uint8_t ExecuteSetting(std::string_view code);
    // Answers a known query; false for any other.
    bool AnswerQuery(std::string_view code);
    void SendReply(std::string_view code, const std::uint8_t* data, std::size_t size);
    void SendStatus();
    void PutWord(std::size_t at, std::uint16_t value);
    // The state byte into the record, Ready inverted where the model says so.
    void ShowInstrumentState();
    // A parameter block's payload: stored (into the named side's block when each side has its
    // own), then applied as the model's block form says.
    std::uint8_t StoreBlock(std::uint8_t* block, std::size_t perSide);
    // The new values are the instrument's own: local parameters no longer changed, step times reloaded.
    void ApplyParameters();

    ISimulatorHost& m_host;
    const SimulatedModel& m_model;
    SimulatedHardware& m_hardware;
    SimulatedSequencer& m_sequencer;

    std::uint8_t m_instrumentState;
    // Sent by the status query (the model's size); 16-bit fields low byte first.
    std::array<std::uint8_t, 22> m_status{};
    SimulatedErrorRing m_ring;
    // The firmware takes upper-case digits and does not check them.
    SimulatedLineParser<kMaxCommandBytes, false> m_parser;
};

} // namespace LX_41
