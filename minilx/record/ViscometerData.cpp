/*
 * Copies an instrument's record under its lock and converts it to and from text whose fields end
 * in a vertical tab. ToText writes 150 fields in a fixed order and FromText reads them by
 * position, so a change in one needs the same change in the other. Values outside those fields,
 * such as the training table, are copied between records but not written to text.
 */
#include "minilx/record/ViscometerData.h"

#include "legacy/record/RecordText.h"

#include <mutex>

namespace MINI_LX {

using LX_41::FormatFixed15;
using LX_41::ParseDouble;
using LX_41::ParseInt;

ViscometerData::ViscometerData() {
    offsets.fill(kNoOffset);
    SetDefaultRunLimits();
}

// The lock is not copied; the base starts from its defaults and the assignment fills in the rest.
ViscometerData::ViscometerData(const ViscometerData& other) : ViscometerDataFields() { *this = other; }

ViscometerData& ViscometerData::operator=(const ViscometerData& other) {
    if (this == &other)
        return *this;
    // Staging in locals means the two records' locks are not held together here, so two threads
    // assigning a pair of records to each other cannot deadlock on them.
    ViscometerDataFields copy;
    ViscometerSettings tubeCopy;
    {
        std::lock_guard lock(other.m_lock);
        copy = other;
        tubeCopy = other.tube;
    }
    std::lock_guard lock(m_lock);
    static_cast<ViscometerDataFields&>(*this) = std::move(copy);
    tube = tubeCopy;
    return *this;
}

void ViscometerData::SetDefaultRunLimits() {
    std::lock_guard lock(m_lock);
    checkByCount = false;
    checkInterval = 25;
    checkByDate = false;
    checkDays = 7;
    runLimitOn = false;
    runLimit = 150;
}

std::wstring ViscometerData::ToText() const {
    std::lock_guard lock(m_lock);
    std::wstring text;
    auto add = [&](const std::wstring& field) { text += field + L'\v'; };
    auto addNumber = [&](long long v) { add(std::to_wstring(v)); };
    auto addOffsets = [&](std::size_t first, std::size_t last) {
        for (std::size_t i = first; i <= last; ++i)
            add(FormatFixed15(offsets[i]));
    };
    add(name);
    add(settingsName);
    for (long long v : {(long long)trayCount, (long long)reservedValue, (long long)commandTimeout,
                        (long long)checkByCount, (long long)checkInterval, (long long)checkByDate,
                        (long long)checkDays})
        addNumber(v);
    add(FormatFixed15(offsets[kGlobalOffset]));
    // Slots 0 to 80 become fields 11 to 91 and the tube is field 92; the later slots are split
    // around the run values at fields 98 to 100.
    addOffsets(0, 80);
    add(tube.ToText());
    addOffsets(81, 85);
    addNumber(runCount);
    addNumber(runLimit);
    addNumber(runLimitOn);
    addOffsets(86, 135);
    return text;
}

void ViscometerData::FromText(const std::wstring& text, int mask) {
    const auto fields = LX_41::SplitFields(text, L'\v', kTextFields + 1);
    const std::size_t n = fields.size();
    // Text that ends before the tube field changes nothing; the checks at 97, 100 and 150 let
    // shorter text leave the later values as they are.
    if (n < 92)
        return;
    // field(p): field p counted from 1.
    auto field = [&](std::size_t p) -> const std::wstring& { return fields[p - 1]; };
    auto integer = [&](std::size_t p) { return ParseInt(field(p)); };
    auto readOffsets = [&](std::size_t firstField, std::size_t first, std::size_t last) {
        for (std::size_t i = first; i <= last; ++i)
            offsets[i] = ParseDouble(field(firstField + (i - first)));
    };
    std::lock_guard lock(m_lock);
    if (mask & kRestoreService) {
        trayCount = integer(3);
        commandTimeout = integer(5);
    }
    if (mask & kRestoreInstrument) {
        if (LX_41::IsValidIdentifier(field(1)))
            name = field(1);
        reservedValue = integer(4);
        checkByCount = integer(6) != 0;
        checkInterval = integer(7);
        checkByDate = integer(8) != 0;
        checkDays = integer(9);
        offsets[kGlobalOffset] = ParseDouble(field(10));
        readOffsets(11, 0, 80);
    }
    if (mask & kRestoreTube)
        tube.FromText(field(92), mask);
    // No mask bit governs the settings name; an invalid one keeps the current name.
    if (LX_41::IsValidIdentifier(field(2)))
        settingsName = field(2);
    if (n >= 97)
        readOffsets(93, 81, 85);
    if (n >= 100 && (mask & kRestoreInstrument)) {
        runCount = integer(98);
        runLimit = integer(99);
        runLimitOn = integer(100) != 0;
    }
    if (n >= 150)
        readOffsets(101, 86, 135);
}

} // namespace MINI_LX
