/*
 * Holds one tube's settings behind a lock, fills them with defaults, and turns them into a
 * tab-separated line and back. The constructor loads the defaults. The setters for firmware
 * version and model flags recompute nothing, so SetDefaultOptions has to run again after them.
 * ToText and FromText share one numbered field order, and a position changed in one must change in
 * the other. FromText judges by the number of fields what a shorter line carries and leaves the
 * rest as it was, except for the low-temperature soak, which it derives.
 */
#include "minilx/record/ViscometerSettings.h"

#include "legacy/record/RecordText.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <algorithm>
#include <mutex>

namespace MINI_LX {

using LX_41::FormatFixed15;
using LX_41::ParseDouble;
using LX_41::ParseInt;

namespace {

// A fixed past day at midnight is the starting checkStandardDate, so a new object holds a definite
// date before a check standard is recorded.
OleDateTime neverChecked() {
    return OleDateTime::fromPtime(boost::posix_time::ptime(boost::gregorian::date(1967, 5, 10)));
}
std::wstring number(long long v) { return std::to_wstring(v); }
// The fast defaults apply to the value 1 alone. fastRun is an int that FromText stores unchanged,
// so a 2 would get the normal defaults.
bool fast(const ViscometerSettingsFields& f) { return f.fastRun == 1; }

} // namespace

// The firmware version is still 0 here, which counts as below 2.33, so overDraw ends up as {18, 6}
// and not as the {50, 10} of its member initialiser. SetDefaultTestParams is not needed, as drop
// is already default-constructed.
ViscometerSettings::ViscometerSettings() {
    checkStandardDate = neverChecked();
    SetDefaultOptions();
    SetDefaultAdvancedParams();
    SetDefaultTubeParams();
    SetDefaultLTTubeParams();
    SetDefaultWashParams();
}

// The base starts from its defaults and the new object has its own lock; the assignment then reads
// the source under the source's lock.
ViscometerSettings::ViscometerSettings(const ViscometerSettings& other) : ViscometerSettingsFields() {
    *this = other;
}

ViscometerSettings& ViscometerSettings::operator=(const ViscometerSettings& other) {
    if (this == &other)
        return *this;
    // The local copy lets the two locks be held one after the other, never together. With both
    // held at once, a = b on one thread and b = a on another could wait for each other for ever.
    ViscometerSettingsFields copy;
    {
        std::lock_guard lock(other.m_lock);
        copy = other;
    }
    std::lock_guard lock(m_lock);
    // Assigns the base part alone, because the lock belongs to the object and must not travel with
    // the values.
    static_cast<ViscometerSettingsFields&>(*this) = std::move(copy);
    return *this;
}

void ViscometerSettings::SetDefaultOptions() {
    std::lock_guard lock(m_lock);
    // Over-draw in seconds before firmware 2.33, on low-temperature models and when flag B asks.
    const bool seconds = firmwareVersion < 2.33 || (flagsB & 0x40) || (flagsA & 0x08);
    // Firmware 2.35 with neither flag set gives {50, 10} for a normal run and {100, 40} for a fast
    // one; firmware 2.32, or one of the flags, gives {18, 6} and {2, 2}.
    if (fast(*this))
        overDraw = seconds ? std::array<std::uint8_t, 2>{2, 2} : std::array<std::uint8_t, 2>{100, 40};
    else
        overDraw = seconds ? std::array<std::uint8_t, 2>{18, 6} : std::array<std::uint8_t, 2>{50, 10};
}

void ViscometerSettings::SetDefaultAdvancedParams() {
    std::lock_guard lock(m_lock);
    maxBulb1Fill = 200;
    maxBulbEmpty = 600;
    maxTubeEmpty = 0;
    pullPulseOn = 10;
    // The one value here that depends on fastRun. Changing fastRun later leaves it as it is until
    // this method runs again.
    minBulb1Select = fast(*this) ? 1.3 : 4.3;
    ventDrainTime = 0;
    ventDrainBulbs = 0;
}

void ViscometerSettings::SetDefaultTubeParams() {
    std::lock_guard lock(m_lock);
    soak = fast(*this) ? std::array<std::uint16_t, 2>{37, 37} : std::array<std::uint16_t, 2>{120, 120};
    equilibrationTolerance = 0.02;
    soakUnit = 0;
    preheat = false;
    preheatTime = 0;
}

void ViscometerSettings::SetDefaultLTTubeParams() {
    std::lock_guard lock(m_lock);
    // SetDefaultTubeParams writes this field too, so calling either method discards a tolerance
    // that was set earlier.
    equilibrationTolerance = 0.02;
    ltSoakCount = 1;
    // Times and units pair up by index. With the codes of soakUnit, which FromText also copies
    // into the first unit, this reads 35 minutes, 3 hours and 72 hours.
    ltSoakTime = {35, 3, 72};
    ltSoakUnit = {1, 2, 2};
}

void ViscometerSettings::SetDefaultWashParams() {
    std::lock_guard lock(m_lock);
    const bool f = fast(*this);
    rinseA = f ? std::array<std::uint8_t, 2>{1, 1} : std::array<std::uint8_t, 2>{3, 2};
    rinseB = {1, 1};
    rinseC = {0, 0};
    fillA = fillB = 30;
    flushA = flushB = f ? 1 : 10;
    fillC = flushC = 0;
    tipSoak = f ? 3 : 15;
    airDry = f ? 20 : 80;
    cupEmpty = f ? 5 : 30;
    solventEmpty = 10;
    pauseBeforeWash = false;
    skipWash = false;
}

void ViscometerSettings::SetDefaultTestParams() {
    std::lock_guard lock(m_lock);
    // Replaces the whole object, so the mode, the switches and the limits go back to
    // DropCriteria's own defaults together.
    drop = DropCriteria();
}

void ViscometerSettings::SetFirmwareVersion(double version) {
    std::lock_guard lock(m_lock);
    firmwareVersion = version;
}

void ViscometerSettings::SetModelFlags(std::uint8_t a, std::uint8_t b) {
    std::lock_guard lock(m_lock);
    flagsA = a;
    flagsB = b;
}

// Writes under the lock so that the values belong to one moment. lastConcentration, lastDensity,
// the firmware version and the model flags are not written, so an object restored from the text
// keeps its own.
std::wstring ViscometerSettings::ToText() const {
    std::lock_guard lock(m_lock);
    std::wstring text;
    // A tab follows each field, the last one included, so the text ends in a tab.
    auto add = [&](const std::wstring& field) { text += field + L'\t'; };
    auto addNumber = [&](long long v) { add(number(v)); };
    add(serialNumber);                                   // 1
    addNumber(fastRun);                                  // 2
    addNumber(wetTube);                                  // 3
    add(FormatFixed15(targetTemperature));               // 4
    addNumber(celsius);                                  // 5
    addNumber(samplesSinceCheck);                        // 6
    add(LX_41::FormatDate(checkStandardDate));           // 7
    for (double v : {c[0], c[1], e[0], e[1]})            // 8-11
        add(FormatFixed15(v));
    addNumber(drop.usePercentDifference);                // 12
    addNumber(drop.useAbsoluteDifference);               // 13
    addNumber(drop.useGreater);                          // 14
    // Keeps position 15 occupied. FromText skips it, but without it the later fields would move
    // down by one.
    add(L"0");                                           // 15
    addNumber(drop.mode);                                // 16
    add(FormatFixed15(drop.maxPercentDifference));       // 17
    add(FormatFixed15(drop.maxAbsoluteDifference));      // 18
    addNumber(drop.maxDeterminations);                   // 19
    addNumber(drop.requiredDeterminations);              // 20
    addNumber(maxBulb1Fill);                             // 21
    add(FormatFixed15(minBulb1Select));                  // 22
    addNumber(maxBulbEmpty);                             // 23
    // A braced list in a range-for needs a single element type, hence the casts to int.
    for (int v : {int(maxTubeEmpty), int(pullPulseOn), int(overDraw[0]), int(overDraw[1]), int(soak[0]),
                  int(soak[1]), int(rinseA[0]), int(rinseA[1]), int(rinseB[0]), int(rinseB[1]), int(fillA),
                  int(flushA), int(fillB), int(flushB), int(tipSoak), int(airDry), int(cupEmpty),
                  int(pauseBeforeWash), soakUnit})       // 24-42
        addNumber(v);
    add(FormatFixed15(equilibrationTolerance));          // 43
    addNumber(ventDrainTime);                            // 44
    addNumber(ventDrainBulbs);                           // 45
    add(lastBlankName);                                  // 46
    add(lastImportPath);                                 // 47
    for (int v : {demoPullTime, demoDropTime, int(skipWash), int(noWaitAtTrayEnd), int(ltSoakCount),
                  ltSoakTime[0], ltSoakTime[1], ltSoakTime[2], int(ltSoakUnit[0]), int(ltSoakUnit[1]),
                  int(ltSoakUnit[2])})                   // 48-58
        addNumber(v);
    add(FormatFixed15(lastArvFactor));                   // 59
    for (int v : {int(lastMultiplyArv), int(preheat), int(preheatTime), rinseCount, int(beepWhileWaiting),
                  int(pauseForKVTolerance)})             // 60-65
        addNumber(v);
    add(FormatFixed15(kvTolerance));                     // 66
    addNumber(drop.useRsd);                              // 67
    add(FormatFixed15(drop.maxRsd));                     // 68
    for (int v : {int(solventEmpty), int(rinseC[0]), int(rinseC[1]), int(fillC), int(flushC)}) // 69-73
        addNumber(v);
    return text;
}

// Splits the text before taking the lock, then stores it in blocks guarded by the field count. A
// line of 45 fields sets soakUnit but leaves lastBlankName alone, since that block needs 49.
// Without kRestoreInstrument in the mask, positions 1 to 11 and 43 are ignored.
void ViscometerSettings::FromText(const std::wstring& text, int mask) {
    const auto fields = LX_41::SplitFields(text, L'\t', kTextFields);
    const std::size_t n = fields.size();
    // Positions count from 1 to match the numbers in ToText. There is no bounds check, so n has to
    // be tested before a position is read.
    auto field = [&](std::size_t p) -> const std::wstring& { return fields[p - 1]; };
    auto integer = [&](std::size_t p) { return ParseInt(field(p)); };
    auto flag = [&](std::size_t p) { return integer(p) != 0; };
    auto byte = [&](std::size_t p) { return static_cast<std::uint8_t>(integer(p)); };
    auto word = [&](std::size_t p) { return static_cast<std::uint16_t>(integer(p)); };
    auto real = [&](std::size_t p) { return ParseDouble(field(p)); };

    std::lock_guard lock(m_lock);
    if (n >= 40) {
        if (mask & kRestoreInstrument) {
            // An identifier that fails the check leaves the old serial number in place, while the
            // rest of the block is still taken.
            if (LX_41::IsValidIdentifier(field(1)))
                serialNumber = field(1);
            fastRun = integer(2);
            wetTube = flag(3);
            targetTemperature = real(4);
            celsius = flag(5);
            samplesSinceCheck = integer(6);
            checkStandardDate = LX_41::ParseDateTime(field(7), true, false);
            c = {real(8), real(9)};
            e = {real(10), real(11)};
        }
        drop.usePercentDifference = flag(12);
        drop.useAbsoluteDifference = flag(13);
        drop.useGreater = flag(14);
        drop.mode = integer(16);
        drop.maxPercentDifference = real(17);
        drop.maxAbsoluteDifference = real(18);
        drop.maxDeterminations = integer(19);
        drop.requiredDeterminations = integer(20);
        maxBulb1Fill = word(21);
        minBulb1Select = real(22);
        maxBulbEmpty = word(23);
        // The limit comes before the narrowing: 150 becomes 100, whereas narrowing first would
        // turn 300 into 44 and pass it under the limit.
        maxTubeEmpty = std::uint8_t(std::min(integer(24), 100));
        pullPulseOn = byte(25);
        overDraw = {byte(26), byte(27)};
        soak = {word(28), word(29)};
        rinseA = {byte(30), byte(31)};
        rinseB = {byte(32), byte(33)};
        fillA = byte(34), flushA = byte(35), fillB = byte(36), flushB = byte(37);
        tipSoak = byte(38);
        airDry = word(39);
        cupEmpty = byte(40);
    }
    if (n >= 41)
        pauseBeforeWash = flag(41);
    if (n >= 45) {
        soakUnit = integer(42);
        if (mask & kRestoreInstrument)
            equilibrationTolerance = real(43);
        ventDrainTime = byte(44);
        ventDrainBulbs = word(45);
    }
    if (n >= 49) {
        lastBlankName = field(46);
        lastImportPath = field(47);
        demoPullTime = integer(48);
        demoDropTime = integer(49);
    }
    if (n >= 50)
        skipWash = flag(50);
    if (n >= 51)
        noWaitAtTrayEnd = flag(51);
    if (n >= 58) {
        ltSoakCount = std::int16_t(integer(52));
        ltSoakTime = {integer(53), integer(54), integer(55)};
        ltSoakUnit = {std::int16_t(integer(56)), std::int16_t(integer(57)), std::int16_t(integer(58))};
    } else {
        // Older texts had one low-temperature soak: the bulb 1 soak in the soak unit.
        ltSoakCount = 1;
        // Uses soak and soakUnit as stored earlier in this call, so it has to stay behind those
        // blocks. A 40-field line with a bulb 1 soak of 300 gives {300, 3, 72}; it carries no
        // soakUnit, so the first unit comes from the value the object already held.
        ltSoakTime = {soak[0], 3, 72};
        ltSoakUnit = {std::int16_t(soakUnit), 2, 2};
    }
    if (n >= 60) {
        lastArvFactor = real(59);
        lastMultiplyArv = flag(60);
    }
    if (n >= 62) {
        preheat = flag(61);
        preheatTime = word(62);
    }
    if (n >= 63)
        rinseCount = integer(63);
    if (n >= 64)
        beepWhileWaiting = flag(64);
    if (n >= 66) {
        pauseForKVTolerance = flag(65);
        kvTolerance = real(66);
    }
    if (n >= 68) {
        drop.useRsd = flag(67);
        drop.maxRsd = real(68);
    }
    if (n >= 69)
        solventEmpty = byte(69);
    if (n >= 73) {
        rinseC = {byte(70), byte(71)};
        fillC = byte(72);
        flushC = byte(73);
    }
}

} // namespace MINI_LX
