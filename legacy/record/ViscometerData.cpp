/*
 * Copies, resets and stores the whole record of one instrument. The text form is twelve header
 * fields, then the tubes, then the weekday schedules, each nested record written by its own
 * ToText. The layout decides what the later header fields mean and whether schedules follow, so it
 * must be set before a text is written or read. The instrument's lock is taken before that of a
 * tube or schedule, and the nested calls rely on this order.
 */
#include "legacy/record/ViscometerData.h"

#include "legacy/record/RecordText.h"

#include <algorithm>
#include <mutex>

namespace LX_41 {

namespace {
// The nested tube and schedule texts use tabs inside, so the outer form needs a separator of its
// own.
constexpr wchar_t kSeparator = L'\v';
constexpr std::size_t kMaxFields = 22;
constexpr std::size_t kMaxTlx40Fields = 14; // no schedules
constexpr std::size_t kHeaderFields = 12;
} // namespace

ViscometerData::ViscometerData() {
    tubes[0].name = L"1";
    tubes[1].name = L"2";
    SetDefaultGeneral();
}

ViscometerData::ViscometerData(const ViscometerData& other) : ViscometerDataFields() { *this = other; }

ViscometerData& ViscometerData::operator=(const ViscometerData& other) {
    if (this == &other)
        return *this;
    std::scoped_lock lock(m_lock, other.m_lock);
    static_cast<ViscometerDataFields&>(*this) = other;
    // Negative counts are raised to 0 before the conversion to an unsigned type, which would
    // otherwise make them huge: -1 copies no tube, 5 copies two. Tubes beyond the count keep what
    // the target had.
    const std::size_t copied = std::min<std::size_t>(kTubes, std::max(0, other.tubeCount));
    for (std::size_t i = 0; i < copied; ++i)
        tubes[i] = other.tubes[i];
    schedules = other.schedules;
    return *this;
}

void ViscometerData::SetLayout(RecordLayout form, const std::wstring& model) {
    {
        std::lock_guard lock(m_lock);
        layout = form;
        name = model;
        for (auto& tube : tubes) {
            std::lock_guard tubeLock(tube);
            tube.startResetWithAdvanced = form != RecordLayout::tlx41;
        }
    }
    // Runs after the layout is stored, because the default check intervals are chosen by it.
    SetDefaultGeneral();
    for (auto& tube : tubes)
        tube.SetSoakUnitsInText(form != RecordLayout::tlx40);
}

void ViscometerData::SetDefaultGeneral() {
    std::lock_guard lock(m_lock);
    synchronousWashOnly = 0;
    simulateHardware = 0;
    promptBySamples = 0;
    promptByDays = 0;
    // The TLX-42 prompts after 25 days or 7 samples, the TLX-41 after 25 samples or 7 days.
    const bool tlx42 = layout != RecordLayout::tlx41;
    checkStandardSamples = tlx42 ? 7 : 25;
    checkStandardDays = tlx42 ? 25 : 7;
}

std::wstring ViscometerData::ToText() const {
    std::lock_guard lock(m_lock);
    std::wstring text;
    auto add = [&](const std::wstring& field) { text += field + kSeparator; };
    add(name);
    add(settingsName);
    if (layout != RecordLayout::tlx41) {
        // The eighth header field carries the synchronous wash flag in the TLX-40 form and the
        // simulate flag in the TLX-42 form. FromText makes the same choice.
        const int third = layout == RecordLayout::tlx40 ? synchronousWashOnly : simulateHardware;
        for (int v : {tubeCount, samplesPerTray, commandTimeout, int(dualSolvent), int(lasShuttle), third,
                      int(promptByDays), checkStandardDays, int(promptBySamples), checkStandardSamples})
            add(std::to_wstring(v));
    } else {
        for (int v : {tubeCount, samplesPerTray, commandTimeout, reservedFlag1, reservedFlag2,
                      int(synchronousWashOnly), int(promptBySamples), checkStandardSamples, int(promptByDays),
                      checkStandardDays})
            add(std::to_wstring(v));
    }
    const std::size_t written = std::min<std::size_t>(kTubes, std::max(0, tubeCount));
    for (std::size_t i = 0; i < written; ++i)
        add(tubes[i].ToText());
    if (layout != RecordLayout::tlx40)
        for (const auto& schedule : schedules)
            add(schedule.ToText());
    return text;
}

void ViscometerData::FromText(const std::wstring& text, int flags) {
    const auto fields = SplitFields(text, kSeparator, layout == RecordLayout::tlx40 ? kMaxTlx40Fields : kMaxFields);
    // At least 14 fields are required, the header and two tube texts, since both tube fields are
    // read below without another check. A shorter text changes nothing.
    if (fields.size() <= kHeaderFields + 1)
        return;
    // Numbers fields from 1, so field(3) is fields[2], the tube count.
    auto field = [&](std::size_t n) -> const std::wstring& { return fields[n - 1]; };
    auto integer = [&](std::size_t n) { return ParseInt(field(n)); };
    auto flag = [&](std::size_t n) { return std::uint8_t(integer(n) != 0); };

    std::lock_guard lock(m_lock);
    const bool tlx42 = layout != RecordLayout::tlx41; // the TLX-40 has the same header order
    if (flags & kRestoreService) {
        tubeCount = integer(3);
        commandTimeout = integer(5);
        if (tlx42) {
            dualSolvent = flag(6);
            lasShuttle = flag(7);
        } else {
            reservedFlag1 = flag(6);
            reservedFlag2 = flag(7);
        }
    }
    // The two branches differ in the order of the prompts: here days come before samples, in the
    // TLX-41 form samples come first.
    if ((flags & kRestoreInstrument) && tlx42) {
        // A refused name keeps the old one, and the rest of the text is still read.
        if (IsValidIdentifier(field(1)))
            name = field(1);
        samplesPerTray = integer(4);
        (layout == RecordLayout::tlx40 ? synchronousWashOnly : simulateHardware) = flag(8);
        promptByDays = flag(9);
        checkStandardDays = integer(10);
        promptBySamples = flag(11);
        checkStandardSamples = integer(12);
    } else if (flags & kRestoreInstrument) {
        if (IsValidIdentifier(field(1)))
            name = field(1);
        samplesPerTray = integer(4);
        synchronousWashOnly = flag(8);
        promptBySamples = flag(9);
        checkStandardSamples = integer(10);
        promptByDays = flag(11);
        checkStandardDays = integer(12);
    }
    if (flags & kRestoreTubes) {
        // The flags are passed on, and each tube tests them again: with kRestoreTubes alone a tube
        // takes its limits and times but keeps its name and constants.
        tubes[0].FromText(field(13), flags);
        tubes[1].FromText(field(14), flags);
    }
    // Depends on no flag, so the settings name changes even when flags is 0.
    if (IsValidIdentifier(field(2)))
        settingsName = field(2);
    // 12 header fields, 2 tubes and 7 schedules make 21, with the schedules in fields 15 to 21. A
    // shorter text, such as the TLX-40's, leaves them unchanged. Each schedule also needs
    // kRestoreInstrument among the flags.
    if (fields.size() >= 21)
        for (std::size_t i = 0; i < kWeekdays; ++i)
            schedules[i].FromText(field(15 + i), flags);
}

} // namespace LX_41
