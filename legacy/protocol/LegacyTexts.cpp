/*
 * Maps raw status, tube-state and error bytes to texts of the string table. For an error,
 * ClassifyError picks the table from the top three bits and the low five bits index it;
 * GetErrorText does this with the tables here, ErrorTextOf with tables and a loader from the
 * caller. A tube-state text may end in a placeholder, so the result of GetTubeStateText goes
 * through ShownTubeStateText for display.
 */
#include "legacy/protocol/LegacyTexts.h"

#include "platform/system/Format.h"
#include "utilities/StringUtilities.h"

#include <array>
#include <locale>

namespace LX_41 {

namespace {

constexpr const char* kModuleName = "LEGACY";

// Indexed by bit number, so the order follows the bits and not the ids: bit 0 is 751, bit 1 is
// 750.
constexpr std::array<unsigned, 8> kFlagText{751, 750, 753, 754, 755, 756, 758, 757};
// Kept out of the flag table because it is shown for a clear bit, not for a set one.
constexpr unsigned kNotReady = 752;
constexpr unsigned kSleeping = 759;

constexpr unsigned kFirstStateText = 400;
constexpr unsigned kDelayedState = 23;
// 400 + 23 would be 423, the invalid-state text, so state 23 needs an id of its own.
constexpr unsigned kDelayedStateText = 428;
constexpr unsigned kInvalidStateText = 423;

constexpr std::array<unsigned, 7> kInstrumentErrors{454, 455, 456, 457, 458, 459, 460};
// Entries 13-16 of the tube table have no text (0).
constexpr std::array<unsigned, 17> kTubeErrors{430, 431, 432, 433, 434, 435, 436, 437, 438,
                                               439, 440, 441, 442, 0,   0,   0,   0};
// The last entry breaks the run of ids, so 470 + index cannot replace the table.
constexpr std::array<unsigned, 7> kSystemErrors{470, 471, 472, 473, 474, 475, 477};

template <std::size_t N>
bool tableText(const std::array<unsigned, N>& table, unsigned index, std::wstring& text) {
    // False means an index past the table and leads to the fallback text. An entry of 0 counts as
    // found and gives an empty text, as for code 0x6D, index 13 of the tube table.
    if (index >= N)
        return false;
    text = table[index] ? LoadLegacyString(table[index]) : std::wstring();
    return true;
}

} // namespace

std::wstring LoadLegacyString(unsigned id) {
    return HVXCMN::LoadResourceStringW(id, HVXCMN::GetStringResourceHandle(kModuleName));
}

ErrorClass ClassifyError(std::uint8_t code) {
    if (code == 0)
        return ErrorClass::none;
    // Must come before the single-bit tests: a system code such as 0xE3 also has bit 7 set and
    // would pass for an instrument error.
    if ((code & 0xE0) == 0xE0)
        return ErrorClass::system;
    if (code & 0x80)
        return ErrorClass::instrument;
    if (code & 0x60)
        return ErrorClass::tube; // bit 6 the left tube, bit 5 the right one
    return ErrorClass::unknown;
}

bool IsSystemError(std::uint8_t code) { return ClassifyError(code) == ErrorClass::system; }

std::wstring GetErrorText(std::uint8_t code) {
    const unsigned index = code & 0x1F;
    std::wstring text;
    switch (ClassifyError(code)) {
    case ErrorClass::none:
        return {};
    case ErrorClass::system:
        if (tableText(kSystemErrors, index, text))
            return text;
        break;
    case ErrorClass::instrument:
        if (tableText(kInstrumentErrors, index, text))
            return text;
        break;
    case ErrorClass::tube:
        if (tableText(kTubeErrors, index, text))
            return text;
        break;
    case ErrorClass::unknown:
        break;
    }
    return platform::format::formatW(std::locale::classic(), LoadLegacyString(kStrInvalidErrorCode),
                                      unsigned(code));
}

std::wstring GetTubeStateText(unsigned code) {
    const unsigned state = code & 0xFF;
    // Only the low byte counts, so 0x0103 is state 3 and loads id 403.
    if (state < kDelayedState)
        return LoadLegacyString(kFirstStateText + state);
    if (state == kDelayedState)
        return LoadLegacyString(kDelayedStateText);
    return LoadLegacyString(kInvalidStateText);
}

std::wstring ShownTubeStateText(std::wstring text, int determination) {
    constexpr std::wstring_view kPlaceholder = L"(%d)";
    if (!text.ends_with(kPlaceholder))
        return text;
    if (determination >= 0)
        return platform::format::formatW(std::locale::classic(), text, determination);
    // "Using Bulb 1 - (%d)" first loses the placeholder, then the blanks and dash left at its end,
    // and becomes "Using Bulb 1".
    text.resize(text.size() - kPlaceholder.size());
    text.erase(text.find_last_not_of(L" -") + 1);
    return text;
}

std::wstring FormatBitNames(std::uint8_t flags, bool sleeping) {
    if (sleeping)
        return LoadLegacyString(kSleeping);
    std::wstring text;
    // For flags 0x41 bit 1 is clear, so this text comes first and those of bits 0 and 6 are
    // appended to it.
    if (!(flags & 0x02))
        text = LoadLegacyString(kNotReady);
    for (unsigned bit = 0; bit < kFlagText.size(); ++bit)
        if (flags & (1u << bit))
            text += LoadLegacyString(kFlagText[bit]);
    return text;
}

std::wstring ErrorTextOf(std::uint8_t code, const ErrorTextTables& tables,
                         const std::function<std::wstring(unsigned)>& load) {
    const unsigned index = code & 0x1F;
    // 0 stands both for an entry without a text and for an index past the table, so either ends in
    // the invalidId text. GetErrorText differs here: it answers an entry of 0 with an empty text.
    const auto entry = [index](std::span<const unsigned> table) { return index < table.size() ? table[index] : 0u; };
    unsigned id = 0;
    switch (ClassifyError(code)) {
    case ErrorClass::none:
        return {};
    case ErrorClass::system:
        id = entry(tables.system);
        break;
    case ErrorClass::instrument:
        id = entry(tables.instrument);
        break;
    case ErrorClass::tube:
        id = entry(tables.tube);
        break;
    case ErrorClass::unknown:
        break;
    }
    if (id)
        return load(id);
    return platform::format::formatW(std::locale::classic(), load(tables.invalidId), unsigned(code));
}

} // namespace LX_41
