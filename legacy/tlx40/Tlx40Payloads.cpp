/*
 * Builds the byte strings the driver queues as command payloads. The per-tube ones open with the
 * byte from start, then append their fields in a fixed order; the target temperature carries no
 * tube byte.
 */
#include "legacy/tlx40/Tlx40Payloads.h"

#include "legacy/driver/LegacyPayloads.h"
#include "legacy/record/ViscometerSettings.h"

namespace LX_40::Payload {

namespace {

void byte(std::string& out, long long value) { out.push_back(static_cast<char>(value & 0xFF)); }

// 300 (0x012C) goes out as 2C 01 with lowFirst, otherwise as 01 2C.
void word16(std::string& out, unsigned value, bool lowFirst) {
    byte(out, lowFirst ? value : value >> 8);
    byte(out, lowFirst ? value >> 8 : value);
}

// Cuts off rather than rounds: 1.25 s gives 12. As byte keeps eight bits, 25.5 s is the most that
// fits.
long long tenths(double seconds) { return static_cast<long long>(seconds * 10.0); }

std::string start(int tube, bool simulated) {
    std::string p;
    // Tube 1 on a simulated instrument gives 129.
    byte(p, (tube == 1 ? 1 : 0) + (simulated ? 128 : 0));
    return p;
}

} // namespace

std::string AdvancedParams(int tube, const LX_41::ViscometerSettings& s, bool simulated) {
    std::string p = start(tube, simulated);
    word16(p, s.maxBulb1Fill, simulated);
    byte(p, tenths(s.minBulb1Select));
    byte(p, tenths(s.minBulb2Fill));
    word16(p, s.maxBulbEmpty, simulated);
    byte(p, s.maxTubeEmpty);
    return p;
}

std::string TestParams(int tube, const LX_41::ViscometerSettings& s, bool simulated) {
    std::string p = start(tube, simulated);
    byte(p, s.soak[0]);
    byte(p, s.soak[1]);
    // A fast run sends 0 for the third soak and leaves the stored setting alone.
    byte(p, s.fastRun == 1 ? 0 : s.soak[2]);
    return p;
}

std::string WashParams(int tube, const LX_41::ViscometerSettings& s, bool simulated) {
    std::string p = start(tube, simulated);
    for (auto group : {&s.rinseA, &s.rinseB})
        for (std::uint8_t v : *group)
            byte(p, v);
    for (std::uint8_t v : {s.solventFill, s.solventSoak, s.solventFlush, s.finalDry})
        byte(p, v);
    return p;
}

std::string TargetTemperature(const LX_41::ViscometerSettings& tube0) {
    std::string p;
    word16(p, unsigned(LX_41::Payload::TargetHundredths(tube0.targetTemperature)), false);
    byte(p, tube0.celsius ? 'C' : 'F');
    return p;
}

} // namespace LX_40::Payload
