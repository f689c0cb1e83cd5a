/*
 * Turns settings and flags into the raw payload strings of the commands. Each builder appends to a
 * string through byte, word16 and word32, so the order of the calls is the order on the wire. The
 * functions share no state and read the settings without locking, so the caller must pass records
 * that do not change meanwhile. TubeConstants is the one builder that can decline to give a
 * payload.
 */
#include "legacy/driver/LegacyPayloads.h"

#include "legacy/record/ViscometerSettings.h"

#include <array>
#include <cmath>

namespace LX_41::Payload {

namespace {

constexpr std::size_t kSerialNumberLength = 16;

// Negative and large values wrap instead of failing: -1 gives 0xFF and 300 gives 0x2C.
void byte(std::string& out, long long value) { out.push_back(static_cast<char>(value & 0xFF)); }

void word16(std::string& out, unsigned value, bool lowFirst) {
    if (lowFirst) {
        byte(out, value);
        byte(out, value >> 8);
    } else {
        byte(out, value >> 8);
        byte(out, value);
    }
}

void word32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        byte(out, value >> shift);
}

// Truncated toward zero, then its low 32 bits; nothing for a value no integer holds.
std::optional<std::uint32_t> truncated32(double value) {
    // Converting a double beyond the range of long long is undefined, so the limit sits just below
    // 2^63, about 9.22e18. The infinity of an overflowing division ends here too.
    if (!std::isfinite(value) || std::fabs(value) >= 9.0e18)
        return std::nullopt;
    return static_cast<std::uint32_t>(static_cast<long long>(value));
}

// 2.5 gives 25. The callers send the result as one byte, so 25.5 is the largest value that arrives
// whole.
long long tenths(double seconds) { return static_cast<long long>(seconds * 10.0); }

std::uint8_t paramsFlag(bool flag) { return flag ? kParamsFlagSet : kParamsFlagClear; }

} // namespace

int TargetHundredths(double celsius) { return static_cast<int>((celsius + 0.005) * 100.0); }

std::string Abort(int side) {
    std::string p;
    byte(p, side);
    return p;
}

std::string AdvanceTray(int side, std::uint8_t flag) {
    std::string p;
    byte(p, side | flag);
    return p;
}

std::string EnergySaver(std::uint32_t sleepDelay, std::uint32_t wakeDelay) {
    std::string p;
    word32(p, sleepDelay);
    word32(p, wakeDelay);
    return p;
}

// The C values of both tubes come first, then the E values of both. A C of 0.5 is sent as 10000 /
// 0.5 = 20000, an E of 12.5 as 12500. One value that cannot be converted drops the whole payload,
// so no partial set goes out.
std::optional<std::string> TubeConstants(bool flag, const ViscometerSettings& tube1, const ViscometerSettings& tube2) {
    std::string p;
    byte(p, paramsFlag(flag));
    for (const ViscometerSettings* tube : {&tube1, &tube2})
        for (double c : tube->c) {
            const auto value = c > 0 ? truncated32(10000.0 / c) : std::nullopt;
            if (!value)
                return std::nullopt;
            word32(p, *value);
        }
    for (const ViscometerSettings* tube : {&tube1, &tube2})
        for (double e : tube->e) {
            const auto value = truncated32(e * 1000.0);
            if (!value)
                return std::nullopt;
            word32(p, *value);
        }
    return p;
}

std::string OTSetting(bool high) { return high ? "H" : "L"; }

// Each setting is sent for tube 1 and then tube 2 before the next setting follows. With the flag
// byte that makes 21 bytes; lowByteFirst changes only the order inside the two word fields.
std::string AdvancedParams(bool flag, const ViscometerSettings& tube1, const ViscometerSettings& tube2,
                           bool lowByteFirst) {
    const ViscometerSettings* tubes[] = {&tube1, &tube2};
    std::string p;
    byte(p, paramsFlag(flag));
    for (auto* t : tubes)
        word16(p, t->maxBulb1Fill, lowByteFirst);
    for (auto* t : tubes)
        byte(p, tenths(t->minBulb1Select));
    for (auto* t : tubes)
        byte(p, tenths(t->minBulb2Fill));
    for (auto* t : tubes)
        word16(p, t->maxBulbEmpty, lowByteFirst);
    for (auto* t : tubes)
        byte(p, t->maxTubeEmpty);
    for (std::size_t bulb = 0; bulb < 3; ++bulb)
        for (auto* t : tubes)
            byte(p, t->overDraw[bulb]);
    return p;
}

std::string TestParams(bool flag, const ViscometerSettings& tube1, const ViscometerSettings& tube2, bool withUnits) {
    const ViscometerSettings* tubes[] = {&tube1, &tube2};
    std::string p;
    byte(p, paramsFlag(flag));
    for (std::size_t bulb = 0; bulb < 3; ++bulb)
        for (auto* t : tubes)
            byte(p, bulb == 2 && t->fastRun ? 0 : t->soak[bulb]);
    if (withUnits)
        for (auto* t : tubes)
            byte(p, t->soakUnits);
    return p;
}

std::string WashParams(bool flag, const ViscometerSettings& tube1, const ViscometerSettings& tube2) {
    auto washBytes = [](const ViscometerSettings& t) {
        return std::array<std::uint8_t, 10>{t.rinseA[0], t.rinseA[1], t.rinseA[2], t.rinseB[0], t.rinseB[1],
                                            t.rinseB[2], t.solventFill, t.solventSoak, t.solventFlush, t.finalDry};
    };
    const auto first = washBytes(tube1), second = washBytes(tube2);
    std::string p;
    byte(p, paramsFlag(flag));
    // The tubes alternate byte by byte, so the position in washBytes fixes the place on the wire:
    // entry i lands at bytes 1 + 2i and 2 + 2i.
    for (std::size_t i = 0; i < first.size(); ++i) {
        byte(p, first[i]);
        byte(p, second[i]);
    }
    return p;
}

// The field is 16 bytes long whatever the text: "SN77" gets twelve spaces after it, a longer text
// is cut, and a character above 0xFF keeps only its low byte.
std::string SerialNumber(const std::wstring& text) {
    std::string p;
    for (std::size_t i = 0; i < kSerialNumberLength; ++i)
        byte(p, i < text.size() ? static_cast<long long>(text[i]) : ' ');
    return p;
}

std::string InstrumentOptions(bool dual) { return dual ? "D" : "S"; }

// The side shares its byte with the two flags, so it must stay below 0x40. Side 1 with firstRun
// alone gives 0x81.
std::string StartTest(int side, bool firstRun, bool wetRun) {
    std::string p;
    byte(p, side | (firstRun ? 0x80 : 0) | (wetRun ? 0x40 : 0));
    return p;
}

std::string StartWash(int side, bool solventA, bool solventB) {
    std::string p;
    byte(p, side | (solventA ? 0x80 : 0) | (solventB ? 0x40 : 0));
    return p;
}

std::string TargetTemperature(bool flag, const ViscometerSettings& tube1, int bath) {
    const int v = TargetHundredths(tube1.targetTemperature);
    std::string p;
    byte(p, (flag ? kTargetFlagSet : kTargetFlagClear) | (bath & 1));
    // High byte first: 40 degrees is 4000, sent as 15 and 160 (15 * 256 + 160). The unit letter
    // after it does not change the number.
    byte(p, v / 256);
    byte(p, v - 256 * (v / 256));
    byte(p, tube1.celsius ? 'C' : 'F');
    return p;
}

} // namespace LX_41::Payload
