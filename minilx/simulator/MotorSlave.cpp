/*
 * Plays the motor controller's side of the serial protocol with no real hardware. Command parses
 * one line, answers at once and at most marks an axis as moving; Tick later carries out the steps
 * that have come due. The two share the moving bits in m_status, a single target and the time of
 * the last step, which is why a new motion is refused until the current one ends.
 */
#include "minilx/simulator/MotorSlave.h"

#include "utilities/StringUtilities.h"

namespace MINI_LX {

namespace motorslave {
constexpr char kAck = 0x06, kNak = 0x15;
// Accepts upper-case digits; other characters give -1, which callers use as the sign of a bad
// argument.
int HexDigit(char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1; }
} // namespace motorslave

std::string MotorSlave::Command(const std::string& line, TimePoint now) {
    using motorslave::HexDigit;
    using motorslave::kAck;
    using motorslave::kNak;
    // A malformed line gets an empty string, which the sender sees as no reply.
    if (line.size() < 4 || line.compare(0, 2, "/1") != 0 || line.back() != '\r')
        return {};
    // Strips the "/1" and the closing CR, so "/1CLH\r" leaves "CLH", and cuts the rest to 21
    // characters.
    const std::string body = line.substr(2, std::min<std::size_t>(line.size() - 3, 21));
    const auto reply = [](char ack) { return std::string("-1") + ack + '\r'; };
    const char op = body.empty() ? '\0' : body[0];
    // Queries and the stop below come before the moving check, so they work during a motion. The
    // reply carries five bytes as ten hex digits, with the switches inverted; the reader has to
    // invert them back.
    if (op == 'Q') {
        std::string data{char(m_status), char(~m_switches), char(m_r), char(m_l), char(m_t)}, text;
        HVXCMN::StringToASCIIHex(data, text);
        return "-1QS" + text + '\r';
    }
    if (op == 'Z') {
        // Clears the three moving bits, so the axes stay at the step they had reached.
        m_status &= 0xF8;
        return reply(kAck);
    }
    if (Moving())
        return reply(kNak);
    if (op == 'M') {
        m_status = std::uint8_t((m_status | 0x40) & ~0x80);
        return reply(kAck);
    }
    if (op == 'N') {
        m_status = std::uint8_t((m_status & ~0x40) | 0x20);
        return reply(kAck);
    }
    if (op != 'C')
        return reply(kNak);
    const char axis = body.size() > 1 ? body[1] : '\0';
    const std::string argument = body.size() > 2 ? body.substr(2) : std::string();
    // Homing sets the position to 0 at once, without steps, and so works from an unknown position
    // too.
    if ((axis == 'L' || axis == 'R') && argument == "H") {
        (axis == 'L' ? m_l : m_r) = 0;
        m_switches |= axis == 'L' ? kLHome : kRHome;
        return reply(kAck);
    }
    int value = argument.empty() ? -1 : HexDigit(argument[0]);
    // R takes two hex digits, so "CR1A" gives 26, while L and T use one.
    if (axis == 'R' && argument.size() >= 2 && value >= 0 && HexDigit(argument[1]) >= 0)
        value = value << 4 | HexDigit(argument[1]);
    else if (axis == 'T' && argument == "H")
        value = 0;
    if ((axis != 'L' && axis != 'R' && axis != 'T') || value < 0)
        return "-1\r";
    Start(axis == 'L' ? kLMoving : axis == 'R' ? kRMoving : kTMoving, std::uint8_t(value), now);
    return reply(kAck);
}

void MotorSlave::Start(std::uint8_t axis, std::uint8_t position, TimePoint now) {
    m_target = position;
    const std::uint8_t current = axis == kLMoving ? m_l : axis == kRMoving ? m_r : m_t;
    // An axis already at its target is acknowledged without moving. T is the exception and runs a
    // step each time, because that step also refreshes the cup switch.
    if (current != position || axis == kTMoving) {
        if (!Moving())
            m_lastStep = now;
        m_status |= axis;
    }
}

MotorSlave::TimePoint MotorSlave::Tick(TimePoint now, bool trayIn) {
    // Catches up on missed time: 12 ms after the last step this makes two steps and keeps the
    // remaining 2 ms for the next call.
    while (Moving() && now - m_lastStep >= kStepPeriod) {
        m_lastStep += kStepPeriod;
        if (m_status & kRMoving) {
            // From an unknown position the first step lands on 0 and ends the motion, whatever the
            // target was.
            if (m_r == kUnknown || m_r == m_target) {
                m_r = m_r == kUnknown ? 0 : m_r;
                m_status &= std::uint8_t(~kRMoving);
                m_switches = std::uint8_t(m_r == 0 ? m_switches | kRHome : m_switches & ~kRHome);
            } else {
                m_r = std::uint8_t(m_r < m_target ? m_r + 1 : m_r - 1);
                m_switches &= std::uint8_t(~kRHome);
                if (m_r == m_target) {
                    m_status &= std::uint8_t(~kRMoving);
                    m_switches = std::uint8_t(m_r == 0 ? m_switches | kRHome : m_switches);
                }
            }
        } else if (m_status & kLMoving) {
            if (m_l == kUnknown) {
                m_l = 0;
                m_status &= std::uint8_t(~kLMoving);
            } else if (m_l == m_target) {
                m_status &= std::uint8_t(~kLMoving);
                m_switches = std::uint8_t(m_l == 0 ? m_switches | kLHome : m_switches & ~kLHome);
            } else {
                m_l = std::uint8_t(m_l < m_target ? m_l + 1 : m_l - 1);
                m_switches &= std::uint8_t(~kLHome);
                if (m_l == m_target) {
                    m_status &= std::uint8_t(~kLMoving);
                    m_switches = std::uint8_t(m_l == 0 ? m_switches | kLHome : m_switches);
                }
            }
        } else {
            // The position follows the tray's actual state, not the commanded target, and a cup
            // counts as detected while the lift is at 0 or unknown.
            m_t = trayIn ? 0 : 1;
            const bool detected = trayIn && (m_l == 0 || m_l == kUnknown);
            m_switches = std::uint8_t(detected ? m_switches | kCupDetected : m_switches & ~kCupDetected);
            m_status &= std::uint8_t(~kTMoving);
        }
    }
    return Moving() ? m_lastStep + kStepPeriod : HVXCMN::IClock::kNever;
}

} // namespace MINI_LX
