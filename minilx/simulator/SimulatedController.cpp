/*
 * Turns complete command lines into actions and replies. A C line is checked against a table of
 * codes and lengths, then passed to the sequencer or written straight into the hardware model; a Q
 * line reads data. Lines without a data reply of their own are answered with the status image,
 * refreshed just before from the hardware, sensors, motors and sequencer. Results and errors share
 * status byte 24, and the ring queues what arrives while that byte is occupied, so a host reads
 * one code, clears it with CE and then sees the next.
 */
#include "minilx/simulator/SimulatedController.h"

#include "legacy/simulator/ISimulatorHost.h"
#include "minilx/simulator/MotorSlaveLink.h"
#include "minilx/simulator/SimulatedHardware.h"
#include "minilx/simulator/SimulatedSequencer.h"
#include "minilx/simulator/SlaveMicroLink.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace MINI_LX {

SimulatedController::SimulatedController(LX_41::ISimulatorHost& host, SimulatedHardware& hardware,
                                         SimulatedSequencer& sequencer, SlaveMicroLink& sensors, MotorSlaveLink& motors)
    : m_host(host), m_hardware(hardware), m_sequencer(sequencer), m_sensors(sensors), m_motors(motors) {
    const std::uint8_t constant[4] = {0x00, 0xC0, 0x00, 0x40};
    std::copy(constant, constant + 4, m_status.begin() + 6);
}

void SimulatedController::OnInputChar(char c) {
    if (m_parser.Take(c, [this] { return m_host.GetSimulatorAddress(); }))
        ExecuteCommand();
}

void SimulatedController::ExecuteCommand() {
    const std::uint8_t* line = m_parser.Bytes().data();
    // A line under three bytes gets no kind, so it matches neither branch and is answered with the
    // status and code 129.
    const char kind = m_parser.Length() >= 3 ? char(line[0]) : '\0';
    const std::string code = m_parser.Length() >= 3 ? std::string(line + 1, line + 3) : std::string();
    std::uint8_t result = kNotAccepted;
    bool answered = false;
    if (kind == 'C') {
        // The command letters are echoed last letter first: CST leaves T in byte 25 and S in byte
        // 26. A query zeroes both.
        m_status[25] = line[2];
        m_status[26] = line[1];
        result = ExecuteSetting();
    } else if (kind == 'Q') {
        m_status[25] = m_status[26] = 0;
        UpdateStatus();
        answered = true;
        if (code == "ED") {
            const std::uint8_t one = 1;
            SendReply("QED", &one, 1);
        } else if (code == "LS") {
            std::uint8_t data[2 * SlaveMicroLink::kListEntries];
            std::size_t n = 0;
            // A pair of zeros ends the list, so the reply is only as long as the entries before
            // it, and a bare QLS when there are none.
            for (const auto& entry : m_sensors.LearnedList()) {
                if (entry[0] == 0 && entry[1] == 0)
                    break;
                data[n++] = entry[0];
                data[n++] = entry[1];
            }
            SendReply("QLS", data, n);
        } else if (code == "MT") {
            std::string text = "MLX1";
            // The option bytes go out raw, so a zero one puts a null character inside the text;
            // the length sent comes from size(), not from a terminator.
            text += char(m_hardware.options1);
            text += char(m_hardware.options2);
            text += "02.35Simulator ";
            text.resize(21, ' ');
            SendReply("QMT", reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), false);
        } else if (code == "PL") {
            const std::uint8_t level[2] = {std::uint8_t(m_hardware.powerLevel), std::uint8_t(m_hardware.powerLevel >> 8)};
            SendReply("QPL", level, 2);
        } else if (code == "TR") {
            const std::uint8_t zero[2] = {0, 0};
            SendReply("QTR", zero, 2);
        } else if (code != "ST") {
            answered = false;
        } else {
            answered = false; // the status reply below
        }
        if (answered || code == "ST")
            result = 0;
    }
    // An uncleared code in byte 24 must not be overwritten, so the new result queues behind it.
    if (m_status[24] != 0)
        m_ring.Push(result);
    else
        m_status[24] = result;
    if (!answered) {
        UpdateStatus();
        SendReply("QST", m_status.data(), m_status.size());
    }
}

std::uint8_t SimulatedController::ExecuteSetting() {
    const std::uint8_t* line = m_parser.Bytes().data();
    const std::uint8_t* data = line + 2; // data[1] is the first data byte
    const std::string code(line + 1, line + 3);
    struct Entry {
        const char* code;
        std::size_t length;
    };
    // Lengths count the whole line including the C and the two letters, and must match exactly;
    // the fixed offsets read below rely on this. PW, at 21 bytes, fills the parser's limit.
    static constexpr Entry kTable[] = {{"AB", 3}, {"AT", 3}, {"CE", 3}, {"HM", 3},  {"IT", 5},  {"MD", 3},  {"MP", 5},
                                       {"OS", 3}, {"PM", 5}, {"PR", 17}, {"PT", 9}, {"PW", 21}, {"RC", 3},  {"SB", 4},
                                       {"SN", 19}, {"SO", 6}, {"SP", 5}, {"ST", 4}, {"SW", 4},  {"TE", 10}, {"TS", 3}, {"ZS", 3}};
    const bool known = std::any_of(std::begin(kTable), std::end(kTable), [&](const Entry& e) {
        return code == e.code && e.length == m_parser.Length();
    });
    if (!known)
        return kNotAccepted;
    // Commands carry words high byte first, the reverse of replies: 0x0F, 0xA0 reads as 4000.
    const auto word = [&](int at) { return std::uint16_t(data[at] << 8 | data[at + 1]); };
    if (code == "AB")
        return m_sequencer.Abort();
    if (code == "AT")
        return m_sequencer.AdjustTripPoints();
    if (code == "CE") {
        // With byte 24 emptied, the UpdateStatus before the reply takes the next queued error, so
        // the answer to CE already shows it.
        m_status[24] = 0;
        return 0;
    }
    if (code == "HM")
        return m_sequencer.HomeMotors();
    if (code == "IT")
        return m_sequencer.TripPoint(word(1));
    if (code == "MD")
        return m_sequencer.ManualDrain();
    if (code == "MP")
        return m_sequencer.ManualPull(data[1], data[2]);
    if (code == "OS")
        return m_sequencer.ThermalSoak();
    if (code == "PM")
        return m_sequencer.PositionMotors(data[1], data[2]);
    if (code == "PR" || code == "PT" || code == "PW") {
        std::uint8_t* block = code == "PR" ? m_hardware.advancedBlock.data() : code == "PT" ? m_hardware.testBlock.data()
                                                                                    : m_hardware.washBlock.data();
        // The copy starts at data[2], leaving out the first data byte: a PR line has 17 bytes, 4
        // before the block and 13 in it.
        const std::size_t size = code == "PR" ? 13 : code == "PT" ? 5 : 17;
        std::memcpy(block, data + 2, size);
        return 0;
    }
    if (code == "RC")
        return m_sequencer.ReleaseCup();
    if (code == "SP")
        return m_sequencer.PowerLevel(word(1));
    if (code == "SO") {
        // Worked out before options1 is overwritten, because Motorised reads its bit 0; only a
        // change from off to on counts.
        const bool motorOn = !m_hardware.Motorised() && (data[2] & 1);
        m_hardware.options1 = data[2];
        m_hardware.options2 = data[3];
        m_sequencer.OptionsChanged(motorOn);
        return 0;
    }
    if (code == "ST")
        return m_sequencer.StartTest(data[1]);
    if (code == "SW")
        return m_sequencer.StartWash(data[1]);
    if (code == "TS")
        return m_sequencer.LearnSensors();
    if (code == "ZS") {
        // A tube change: every training level goes.
        m_hardware.learnedLevels = {};
        m_hardware.adjustedLevels = {};
        m_sensors.ClearSensorData();
        m_sensors.RebuildList(true);
        return 0;
    }
    if (code == "TE") {
        const std::uint16_t target = word(2), tolerance = word(4), correction = word(6);
        // Resending unchanged values must not restart heating and stabilising, which
        // SetPointChanged does.
        if (target != m_hardware.target || tolerance != m_hardware.tolerance || correction != m_hardware.correction) {
            m_hardware.target = target;
            m_hardware.tolerance = tolerance;
            m_hardware.correction = correction;
            m_sequencer.SetPointChanged();
        }
        return 0;
    }
    // Serial number and output bits are not kept.
    return 0;
}

// The frame is a dash, the address, the code, the data and a carriage return; in hex, byte 0xA5
// becomes the two characters A5.
void SimulatedController::SendReply(const char* code, const std::uint8_t* data, std::size_t size, bool hex) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::wstring frame{L'-', wchar_t(m_host.GetSimulatorAddress())};
    for (const char* c = code; *c; ++c)
        frame += wchar_t(*c);
    for (std::size_t i = 0; i < size; ++i) {
        if (hex) {
            frame += wchar_t(kDigits[data[i] >> 4]);
            frame += wchar_t(kDigits[data[i] & 15]);
        } else {
            frame += wchar_t(data[i]);
        }
    }
    frame += L'\r';
    m_host.OnSimulatorReply(frame);
}

void SimulatedController::UpdateStatus() {
    const auto put = [&](std::size_t at, std::uint16_t value) {
        m_status[at] = std::uint8_t(value);
        m_status[at + 1] = std::uint8_t(value >> 8);
    };
    put(0, m_hardware.Ticks());
    put(2, m_hardware.bath.Reading());
    put(4, m_hardware.bath.SetPointReading());
    m_status[15] = m_instrumentStatus;
    m_status[16] = m_sequencer.TubeState();
    const bool cup = m_hardware.Motorised() ? m_motors.CupSwitch() : bool(m_hardware.cupUp);
    // Bit 7 is the cup, bits 5 and 6 the lift, bits 0 to 4 the tray: cup up, lift 1 and tray 3
    // give 0xA3.
    m_status[17] = std::uint8_t((cup ? 0x80 : 0) | (m_motors.Lift() & 3) << 5 | (m_motors.Tray() & 0x1F));
    for (int r = 0; r < 5; ++r)
        m_status[18 + r] = m_sensors.Copy(SlaveMicro::Register(r));
    m_status[23] = m_sequencer.Outputs();
    if (m_status[24] == 0)
        m_status[24] = m_ring.Pop();
}

void SimulatedController::SetInstrumentStatus(std::uint8_t code) {
    if (code >= 2)
        m_instrumentStatus = code;
    else if (code == 0)
        m_instrumentStatus &= 0xFE;
    else
        m_instrumentStatus = 1;
}

// The count is stored low byte first: 5000 (0x1388) becomes 88, 13, 00, 00. UpdateStatus leaves
// these bytes alone, so a result stands until the next one is recorded.
void SimulatedController::RecordEfflux(std::uint32_t counts, std::uint8_t bulb) {
    for (int i = 0; i < 4; ++i)
        m_status[10 + i] = std::uint8_t(counts >> (8 * i));
    m_status[14] = bulb;
}

} // namespace MINI_LX
