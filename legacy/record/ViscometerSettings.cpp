/*
 * Supplies defaults for one tube's settings and converts them to a tab-separated text and back.
 * Each reset covers one group of parameters, and most of them pick their values by the fast-run
 * flag, so that flag must be set before a reset is called. ToText and FromText depend on the same
 * field numbers, 1 to 47, and a new field can only go at the end without shifting the others. The
 * tray-run state is copied by assignment but is not part of the text.
 */
#include "legacy/record/ViscometerSettings.h"

#include "legacy/record/RecordText.h"

#include <boost/date_time/gregorian/gregorian.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>

#include <mutex>

namespace LX_41 {

namespace {

// The check-standard date that stands for "never".
OleDateTime neverChecked() {
    return OleDateTime::fromPtime(boost::posix_time::ptime(boost::gregorian::date(1967, 5, 10)));
}

// Only the value 1 selects the fast defaults; any other number in fastRun counts as a normal tube.
bool fast(const ViscometerSettingsFields& f) { return f.fastRun == 1; }

std::wstring number(long long value) { return std::to_wstring(value); }

} // namespace

// The date is set here because no reset touches it. The resets then run with fastRun still 0, so a
// new record starts with the normal values.
ViscometerSettings::ViscometerSettings() {
    checkStandardDate = neverChecked();
    SetDefaultTestParams();
    SetDefaultOverDrawTimes();
    SetDefaultAdvancedParams();
    SetDefaultTubeParams();
    SetDefaultWashParams();
}

ViscometerSettings::ViscometerSettings(const ViscometerSettings& other) : ViscometerSettingsFields() {
    *this = other;
}

ViscometerSettings& ViscometerSettings::operator=(const ViscometerSettings& other) {
    if (this != &other) {
        std::scoped_lock lock(m_lock, other.m_lock);
        // Assigns only the fields of the base, so the target keeps its own lock. The text form
        // switch lies outside the base and is copied separately.
        static_cast<ViscometerSettingsFields&>(*this) = other;
        m_soakUnitsInText = other.m_soakUnitsInText;
    }
    return *this;
}

void ViscometerSettings::SetDefaultTestParams() {
    std::lock_guard lock(m_lock);
    drop = DropCriteria();
}

void ViscometerSettings::SetDefaultOverDrawTimes() {
    std::lock_guard lock(m_lock);
    overDraw = fast(*this) ? std::array<std::uint8_t, 3>{8, 10, 2} : std::array<std::uint8_t, 3>{20, 10, 2};
}

void ViscometerSettings::SetDefaultAdvancedParams() {
    std::lock_guard lock(m_lock);
    const bool f = fast(*this);
    maxBulb1Fill = f ? 30 : 200;
    minBulb1Select = f ? 5.5 : 10.5;
    minBulb2Fill = f ? 3.5 : 1.0;
    maxBulbEmpty = f ? 90 : 400;
    maxTubeEmpty = 15;
    // Start delay and soak unit belong to exactly one reset: this one when the flag is set,
    // otherwise SetDefaultTubeParams.
    if (startResetWithAdvanced) {
        startDelay = 0;
        soakUnits = 0;
    }
}

void ViscometerSettings::SetDefaultTubeParams() {
    std::lock_guard lock(m_lock);
    soak = fast(*this) ? std::array<std::uint8_t, 3>{50, 50, 50} : std::array<std::uint8_t, 3>{120, 120, 150};
    if (!startResetWithAdvanced) {
        startDelay = 0;
        soakUnits = 0;
    }
}

void ViscometerSettings::SetDefaultWashParams() {
    std::lock_guard lock(m_lock);
    const bool f = fast(*this);
    // The third entry is 0 for a fast tube, which has no bulb 3 in use.
    rinseA = rinseB = f ? std::array<std::uint8_t, 3>{6, 3, 0} : std::array<std::uint8_t, 3>{15, 12, 9};
    solventFill = 1;
    solventSoak = 2;
    solventFlush = 5;
    finalDry = f ? 20 : 30;
    autoRinses = 1;
    solventSelection = 3;
}

void ViscometerSettings::SetSoakUnitsInText(bool withUnits) {
    std::lock_guard lock(m_lock);
    m_soakUnitsInText = withUnits;
    // A text without the unit field cannot say minutes, so the unit goes back to seconds. The soak
    // numbers themselves are not converted.
    if (!withUnits)
        soakUnits = 0;
}

bool ViscometerSettings::SetName(const std::wstring& text) {
    if (!IsValidIdentifier(text))
        return false;
    std::lock_guard lock(m_lock);
    name = text;
    return true;
}

std::wstring ViscometerSettings::ToText() const {
    std::lock_guard lock(m_lock);
    std::wstring text;
    auto add = [&](const std::wstring& field) { text += field + L'\t'; };
    add(name);
    add(number(fastRun));
    add(number(wetTube));
    add(FormatFixed15(targetTemperature));
    add(number(celsius));
    add(number(autoRinses));
    add(number(solventSelection));
    add(number(samplesSinceCheck));
    add(FormatDate(checkStandardDate));
    for (double v : c)
        add(FormatFixed15(v));
    for (double v : e)
        add(FormatFixed15(v));
    add(number(drop.usePercent));
    add(number(drop.useAbsolute));
    add(number(drop.useGreater));
    // Field 19 holds a constant that FromText skips. It must stay, or the mode and everything
    // after it would move down by one number.
    add(L"0");
    add(number(drop.mode));
    add(FormatFixed15(drop.maxPercentDifference));
    add(FormatFixed15(drop.maxAbsoluteDifference));
    add(number(drop.maxDeterminations));
    add(number(drop.requiredDeterminations));
    add(number(maxBulb1Fill));
    add(FormatFixed15(minBulb1Select));
    add(FormatFixed15(minBulb2Fill));
    add(number(maxBulbEmpty));
    add(number(maxTubeEmpty));
    for (auto group : {&overDraw, &soak, &rinseA, &rinseB})
        for (std::uint8_t v : *group)
            add(number(v));
    for (std::uint8_t v : {solventFill, solventSoak, solventFlush, finalDry})
        add(number(v));
    add(number(startDelay));
    // The unit comes last, so leaving it out shortens the text from 47 to 46 fields without moving
    // another field.
    if (m_soakUnitsInText)
        add(number(soakUnits));
    return text;
}

void ViscometerSettings::FromText(const std::wstring& text, int flags) {
    const auto fields = SplitFields(text, L'\t', m_soakUnitsInText ? kTextFields : kTextFields - 1);
    // Fields 1 to 45 are read below without further checks, so a text with fewer is ignored as a
    // whole.
    if (fields.size() <= 44)
        return;
    // field(n): the text form's field number n, counted from 1.
    auto field = [&](std::size_t n) -> const std::wstring& { return fields[n - 1]; };
    auto integer = [&](std::size_t n) { return ParseInt(field(n)); };
    auto flag = [&](std::size_t n) { return std::uint8_t(integer(n) != 0); };
    auto byte = [&](std::size_t n) { return static_cast<std::uint8_t>(integer(n)); };
    auto real = [&](std::size_t n) { return ParseDouble(field(n)); };

    std::lock_guard lock(m_lock);
    // Without this flag the tube keeps its name, fast-run flag, temperature, constants and check
    // data, while all the limits and times below are still replaced.
    if (flags & kRestoreInstrument) {
        if (IsValidIdentifier(field(1)))
            name = field(1);
        fastRun = integer(2);
        wetTube = flag(3);
        targetTemperature = real(4);
        celsius = flag(5);
        autoRinses = flag(6);
        solventSelection = integer(7);
        samplesSinceCheck = integer(8);
        // Reads the date alone; a malformed one is stored as an invalid date and does not keep the
        // old value.
        checkStandardDate = ParseDateTime(field(9), true, false);
        // The constants lie in two runs of three: c in fields 10 to 12 and e in 13 to 15, so i = 2
        // reads fields 12 and 15.
        for (std::size_t i = 0; i < 3; ++i) {
            c[i] = real(10 + i);
            e[i] = real(13 + i);
        }
    }
    drop.usePercent = flag(16);
    drop.useAbsolute = flag(17);
    drop.useGreater = flag(18);
    drop.mode = integer(20);
    drop.maxPercentDifference = real(21);
    drop.maxAbsoluteDifference = real(22);
    drop.maxDeterminations = integer(23);
    drop.requiredDeterminations = integer(24);
    maxBulb1Fill = static_cast<std::uint16_t>(integer(25));
    minBulb1Select = real(26);
    minBulb2Fill = real(27);
    maxBulbEmpty = static_cast<std::uint16_t>(integer(28));
    maxTubeEmpty = byte(29);
    // The running number must follow the order of ToText: four groups of three take fields 30 to
    // 41, and the four single times take 42 to 45.
    std::size_t n = 30;
    for (auto group : {&overDraw, &soak, &rinseA, &rinseB})
        for (std::uint8_t& v : *group)
            v = byte(n++);
    for (std::uint8_t* v : {&solventFill, &solventSoak, &solventFlush, &finalDry})
        *v = byte(n++);
    // The last two fields are optional. A 45-field text keeps the current start delay and soak
    // unit, and a 46-field text replaces only the delay.
    if (fields.size() >= 46)
        startDelay = integer(46);
    if (fields.size() >= 47)
        soakUnits = integer(47);
}

} // namespace LX_41
