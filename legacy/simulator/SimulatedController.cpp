/*
 * Plays the instrument's end of the serial line. Characters go to the parser until a frame is
 * complete; a C command then changes hardware or sequencer, a Q command reads a block or the
 * status, and what has no reply of its own is answered with the status record. The sequencer's
 * progress and errors enter that record through the setters. An error waits in the acknowledgement
 * byte, or in the ring while the byte is taken, until a status reply carries it out.
 */
#include "legacy/simulator/SimulatedController.h"

#include "legacy/simulator/ISimulatorHost.h"
#include "legacy/simulator/SimulatedHardware.h"
#include "legacy/simulator/SimulatedSequencer.h"

#include "utilities/StringUtilities.h"

#include <algorithm>
#include <string>

namespace LX_41 {

const SimulatedModel& Tlx41SimulatedModel() {
    static const SimulatedModel model{22, 0, {2, 2}, {4, 4}, {6, 8}, 10, 11, 13, 14, 15, 16, 0x80, false};
    return model;
}

// The four arguments are kept by reference and must outlive the controller. Hardware and sequencer
// are already queried here, through UpdateStatus.
SimulatedController::SimulatedController(ISimulatorHost& host, SimulatedHardware& hardware,
                                         SimulatedSequencer& sequencer, const SimulatedModel& model)
    : m_host(host), m_model(model), m_hardware(hardware), m_sequencer(sequencer),
      m_instrumentState(model.initialState) {
    ShowInstrumentState();
    UpdateStatus();
}

void SimulatedController::OnInputChar(char c) {
    if (m_parser.Take(c, [this] { return m_host.GetSimulatorAddress(); }))
        ExecuteCommand();
}

void SimulatedController::ExecuteCommand() {
    const std::uint8_t* command = m_parser.Bytes().data();
    const std::size_t length = m_parser.Length();
    std::uint8_t acknowledgement = m_model.invalidCommand;
    bool answered = false;
    const std::string_view code(reinterpret_cast<const char*>(command) + 1, 2);
    if (length >= 3 && command[0] == 'C') {
        // Echoes the two code letters, the second one first: CST stores T, then S. A query clears
        // both before it is answered, so a QST reply already shows zeros.
        m_status[m_model.code] = command[2];
        m_status[m_model.code + 1] = command[1];
        acknowledgement = ExecuteSetting(code);
    } else if (length >= 3 && command[0] == 'Q') {
        m_status[m_model.code] = 0;
        m_status[m_model.code + 1] = 0;
        answered = AnswerQuery(code);
        if (answered)
            acknowledgement = 0;
    }
    // An error still waiting must not be overwritten, so the new code queues behind it. If 5 is
    // waiting when an invalid command arrives, the reply below carries 5 and the new code follows
    // in a later one.
    if (m_status[m_model.acknowledgement] != 0)
        PushAcknowledgement(acknowledgement);
    else
        m_status[m_model.acknowledgement] = acknowledgement;
    if (!answered)
        SendStatus();
}

std::uint8_t SimulatedController::ExecuteSetting(std::string_view code) {
    const std::uint8_t* data = m_parser.Bytes().data() + 3;
    const std::size_t length = m_parser.Length();
    struct Command {
        std::string_view name;
        std::size_t length; // letters and data bytes
    };
    const SimulatedModel::CommandLengths& lengths = m_model.lengths;
    const Command commands[] = {{"AB", 4},           {"AT", 4},           {"CE", lengths.clearError},
                                {"PR", lengths.advanced}, {"PT", lengths.test}, {"PW", lengths.wash},
                                {"PT", lengths.testWithUnits}, {"ST", 4},      {"SW", 4},
                                {"TE", lengths.temperature}};
    bool known = false;
    // The exact length is checked here so that the branches below can read their data bytes
    // without further tests. A length of 0 marks a command the model lacks, and PT may match
    // either of two lengths.
    for (const Command& command : commands)
        known = known || (command.name == code && command.length != 0 && command.length == length);
    if (!known)
        return m_model.invalidCommand;


    if (code == "AB") {
        const int side = data[0] == 1 ? 1 : 0;
        const std::uint8_t mask = SimulatedHardware::SideMask(side);
        m_sequencer.AbortTube(side);
        // The tube is emptied: its sensors stop with it. Left on until the side's reset step, a
        // filling side's sensors would report the liquid back at once, and the next fill, finding
        // it there, would never report reaching the first sensor.
        m_hardware.StopSensors(std::uint8_t(~mask));
        // StopSensors takes the bits to keep, this call the bits to clear, so the mask is inverted
        // only there.
        m_hardware.ClearSensorOn(mask);
        return 0;
    }
    if (code == "AT")
        return m_sequencer.SetAdvance(data[0]);
    if (code == "CE") // the host has seen the error; the status reply that showed it cleared it
        return 0;
    if (code == "PR")
        return StoreBlock(m_hardware.advancedBlock.data(), SimulatedHardware::kAdvancedPerSide);
    if (code == "PT")
        return StoreBlock(m_hardware.testBlock.data(), SimulatedHardware::kTestPerSide);
    if (code == "PW")
        return StoreBlock(m_hardware.washBlock.data(), SimulatedHardware::kWashPerSide);
    if (code == "ST") {
        const int side = data[0] & 1;
        const std::uint8_t result = m_sequencer.StartTest(data[0]);
        // A refused start leaves the running sequence's state and the last efflux time alone.
        if (result == 0)
            PutWord(m_model.efflux[std::size_t(side)], 0);
        return result;
    }
    if (code == "SW")
        return m_sequencer.StartWash(data[0]);
    if (m_model.blocksPerSide) {
        // One target for the instrument, no flags byte.
        m_sequencer.SetTargetTemperature(std::uint16_t(data[0] << 8 | data[1]));
        return 0;
    }
    // Flags byte, then the target high byte first: 0x0F 0xA0 gives 4000. Only TE can get this far,
    // as the table refused unknown codes.
    m_sequencer.SetTargetTemperature(std::uint16_t(data[1] << 8 | data[2]), m_model.bathPerSide ? data[0] & 1 : 0);
    if ((data[0] & 0x80) != 0)
        ApplyParameters();
    return 0;
}

std::uint8_t SimulatedController::StoreBlock(std::uint8_t* block, std::size_t perSide) {
    const std::uint8_t* data = m_parser.Bytes().data() + 3;
    const std::size_t bytes = m_parser.Length() - 4; // after the letters and the first byte
    if (!m_model.blocksPerSide) {
        std::copy_n(data + 1, bytes, block);
        if ((data[0] & 0x80) != 0)
            ApplyParameters();
        return 0;
    }
    // Bit 7 is masked off before the side is chosen; any other bit set means side 1.
    const std::size_t side = (data[0] & 0x7F) != 0 ? 1 : 0;
    std::copy_n(data + 1, bytes, block + side * perSide);
    ApplyParameters();
    return 0;
}

void SimulatedController::ApplyParameters() {
    // Cleared directly, because SetInstrumentState would carry a kept bit over.
    m_instrumentState &= std::uint8_t(~m_model.parametersChanged);
    ShowInstrumentState();
    m_sequencer.LoadTubeTimes();
}

// True also means that no status reply follows, so MT stays silent. QPT sends just kTestBytes,
// leaving out the soak units stored behind them.
bool SimulatedController::AnswerQuery(std::string_view code) {
    if (code == "MT") // the driver fills in the simulator's model text itself
        return true;
    if (code == "ST")
        SendStatus();
    else if (code == "PR")
        SendReply("QPR", m_hardware.advancedBlock.data(), m_hardware.advancedBlock.size());
    else if (code == "PT")
        SendReply("QPT", m_hardware.testBlock.data(), SimulatedHardware::kTestBytes);
    else if (code == "PW")
        SendReply("QPW", m_hardware.washBlock.data(), m_hardware.washBlock.size());
    else if (code == "TR") {
        const std::uint8_t selfTest[2] = {0, 0};
        SendReply("QTR", selfTest, 2);
    } else
        return false;
    return true;
}

// For address A, QTR with two zero bytes becomes -AQTR0000 and a CR.
void SimulatedController::SendReply(std::string_view code, const std::uint8_t* data, std::size_t size) {
    std::string frame{'-', m_host.GetSimulatorAddress()};
    frame += code;
    HVXCMN::StringToASCIIHex(std::string(reinterpret_cast<const char*>(data), size), frame);
    frame += '\r';
    m_host.OnSimulatorReply(std::wstring(frame.begin(), frame.end()));
}

void SimulatedController::SendStatus() {
    SendReply("QST", m_status.data(), m_model.statusSize);
    // Cleared only after sending, so each error is reported once and the byte is free for the
    // next.
    m_status[m_model.acknowledgement] = 0;
}

void SimulatedController::UpdateStatus() {
    PutWord(m_model.counter, m_hardware.Clock());
    for (int side : {0, 1}) {
        PutWord(m_model.temperature[std::size_t(side)], m_hardware.TemperatureReading(side));
        PutWord(m_model.target[std::size_t(side)], m_hardware.SetPointReading(side));
    }
    if (m_status[m_model.acknowledgement] == 0)
        m_status[m_model.acknowledgement] = m_ring.Pop();
    m_status[m_model.sensors] = m_sequencer.SensorBits();
    m_status[m_model.diagnostics] = m_model.diagnosticValue;
}

void SimulatedController::SetInstrumentState(std::uint8_t bits) {
    // With kept bits 0x80, state 0x81 and bits 0x02 give 0x82.
    m_instrumentState = std::uint8_t((m_instrumentState & m_model.keptStateBits) | bits);
    ShowInstrumentState();
}

void SimulatedController::ShowInstrumentState() {
    constexpr std::uint8_t kReady = 0x02;
    // Only the copy in the record is inverted; m_instrumentState has the same meaning for every
    // model.
    m_status[m_model.state] = std::uint8_t(m_instrumentState ^ (m_model.readyInverted ? kReady : 0));
}

void SimulatedController::SetTubeState(int side, std::uint8_t state) {
    m_status[m_model.tubeState + std::size_t(side)] = state;
}

void SimulatedController::RecordFlowTime(std::uint32_t milliseconds, int side) {
    // Stored in hundredths of a second, the rest cut off: 200507 ms gives 20050. Sixteen bits
    // reach to about 655 seconds.
    PutWord(m_model.efflux[std::size_t(side)], std::uint16_t(milliseconds / 10));
    SetTubeState(side, 0);
    m_sequencer.AbortTube(side);
}

void SimulatedController::PushAcknowledgement(std::uint8_t code) { m_ring.Push(code); }

void SimulatedController::PutWord(std::size_t at, std::uint16_t value) {
    m_status[at] = std::uint8_t(value);
    m_status[at + 1] = std::uint8_t(value >> 8);
}

} // namespace LX_41
