/*
 * Turns settings and arguments into the raw data bytes of the commands by chaining appends on a
 * small buffer. The functions share no state and can be called in any order. Where the firmware
 * version matters, newer fields follow the older ones, so the earlier bytes keep their places.
 */
#include "minilx/driver/MiniLXPayloads.h"

#include <cmath>

namespace MINI_LX::Payload {

namespace {

// Only the low 8 bits of a value passed to byte() are kept; lowFirst affects word() alone, and
// without it the high byte leads.
struct Bytes {
    bool lowFirst = false;
    std::string out;
    Bytes& byte(int v) {
        out.push_back(char(std::uint8_t(v)));
        return *this;
    }
    Bytes& word(unsigned v) {
        return lowFirst ? byte(int(v & 0xFF)).byte(int(v >> 8 & 0xFF)) : byte(int(v >> 8 & 0xFF)).byte(int(v & 0xFF));
    }
};

int tenths(double seconds) { return int(std::trunc(seconds * 10)); }

} // namespace

std::string AdvancedParams(bool store, const ViscometerSettingsFields& t, int firmware, bool simulated) {
    Bytes b{simulated, {}};
    // Below 2.11 the bulb 1 select time is a single byte of tenths, which holds at most 25.5 s;
    // from 2.11 that byte stays as a zero placeholder and the time follows as a word at the end.
    b.byte(store ? 129 : 1).word(t.maxBulb1Fill).byte(firmware < 211 ? tenths(t.minBulb1Select) : 0);
    b.word(t.maxBulbEmpty).byte(t.maxTubeEmpty).byte(t.overDraw[0]).byte(t.overDraw[1]).byte(t.pullPulseOn);
    if (firmware >= 200)
        b.byte(t.ventDrainBulbs & 0xFF).byte(t.ventDrainTime);
    if (firmware >= 211)
        b.word(unsigned(tenths(t.minBulb1Select)));
    return b.out;
}

std::string TestParams(bool store, const ViscometerSettingsFields& t, int firmware, bool simulated) {
    Bytes b{simulated, {}};
    b.byte(store ? 129 : 1).word(t.soak[0]).word(t.soak[1]);
    if (firmware >= 200)
        b.byte(t.soakUnit);
    return b.out;
}

std::string ModifiedTestParams(std::uint32_t packed, std::uint8_t extra, int firmware, bool simulated) {
    Bytes b{simulated, {}};
    // The low half of packed goes first, in the place of soak[0] in TestParams, and the high half
    // in that of soak[1]: 0x00020001 sends 1, then 2.
    b.byte(1).word(packed & 0xFFFF).word(packed >> 16);
    if (firmware >= 200)
        b.byte(extra);
    return b.out;
}

std::string WashParams(bool store, const ViscometerSettingsFields& t, int firmware, bool simulated) {
    Bytes b{simulated, {}};
    b.byte(store ? 129 : 1).byte(t.rinseA[0]).byte(t.rinseA[1]).byte(t.rinseB[0]).byte(t.rinseB[1]);
    b.byte(t.fillA).byte(t.flushA).byte(t.fillB).byte(t.flushB).byte(t.tipSoak).word(t.airDry).byte(t.cupEmpty);
    if (firmware > 226)
        b.byte(t.solventEmpty);
    if (firmware > 228)
        b.byte(t.rinseC[0]).byte(t.rinseC[1]).byte(t.fillC).byte(t.flushC);
    return b.out;
}

std::string TargetTemperature(bool store, double temperature, bool lowTemperature, double tolerance,
                              double correction) {
    Bytes b;
    const double setPoint = temperature + (lowTemperature ? 45.0 : 0.0);
    // The added half hundredth keeps truncation from losing a step to binary rounding: 25.00 gives
    // 2500.5, sent as 2500 (09 C4).
    b.byte(store ? 128 : 0).word(unsigned(std::trunc((setPoint + 0.005) * 100)));
    b.word(unsigned(std::trunc(tolerance * 100)));
    if (correction >= 0) {
        b.word(unsigned(std::trunc((correction + 0.005) * 100)));
    } else {
        // For -0.5 this gives 50, sent as its complement FF CD.
        const unsigned i = unsigned(std::trunc((0.005 - correction) * 100));
        b.word(~i & 0xFFFF);
    }
    return b.out;
}

std::string OpticalTripPoint(double level) {
    // The divisor as the instrument's firmware takes it, not 10000 / 32768.
    const int n = int(std::trunc(level / 0.30517578));
    const int high = n / 256;
    return Bytes{}.byte(high).byte(n - 256 * high).out;
}

std::string SerialNumber(const std::wstring& text) {
    std::string out;
    // Always 16 characters: shorter text is padded with spaces, longer text is cut.
    for (std::size_t i = 0; i < 16; ++i)
        out.push_back(i < text.size() ? char(std::uint8_t(text[i])) : ' ');
    return out;
}

std::string InstrumentOptions(bool flag, std::uint8_t a, std::uint8_t b) {
    return Bytes{}.byte(flag ? 128 : 0).byte(a).byte(b).out;
}

std::string StartTest(std::uint8_t position, bool flag0, bool flag1) {
    // The flags take the top two bits, so a position must stay below 64: position 5 with flag0
    // gives 0x85.
    return Bytes{}.byte(position | (flag0 ? 0x80 : 0) | (flag1 ? 0x40 : 0)).out;
}

std::string Wash(bool flag0, bool flag1, bool flag2, bool flag3, int firmware) {
    int bits = (flag0 ? 0x80 : 0) | (flag1 ? 0x40 : 0) | (flag3 ? 0x20 : 0);
    // Firmware up to 2.28 gets the command without flag2, and the caller is not told.
    if (flag2 && firmware > 228)
        bits |= 0x10;
    return Bytes{}.byte(bits).out;
}

std::string TwoBytes(int first, int second) { return Bytes{}.byte(first).byte(second).out; }

std::string Word(std::uint16_t value) { return Bytes{}.word(value).out; }

} // namespace MINI_LX::Payload
