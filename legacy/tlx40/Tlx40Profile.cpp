/*
 * Supplies the traits and display texts through which the shared legacy driver handles a TLX-40.
 * The profile hands out the three text functions below as callbacks, next to the status layout and
 * record form. Those functions turn a status byte or state code into a string id and load it
 * through the TLX-42's loader; LoadTlx40String alone reads this build's own module.
 */
#include "legacy/tlx40/Tlx40Profile.h"

#include "legacy/protocol/LegacyTexts.h"
#include "legacy/tlx42/Tlx42Texts.h"
#include "platform/system/Format.h"
#include "utilities/StringUtilities.h"

#include <array>
#include <climits>
#include <locale>

namespace LX_40 {

namespace {

constexpr const char* kModuleName = "LX40CORE";

// The texts both builds share live in the TLX-42's table, under the same ids.
constexpr std::array<unsigned, 7> kFlagText{751, 750, 753, 754, 755, 756, 757};
// Kept out of the table above because it belongs to no bit; the ids there skip 752.
constexpr unsigned kNotReady = 752;

constexpr unsigned kFirstStateText = 400, kStateTexts = 20;
constexpr unsigned kPausedStateText = 422, kInvalidStateText = 423;

constexpr unsigned kInvalidErrorCode = 480;
// Position selects the text and table length sets the limit: with seven system entries 0xE6 has a
// text, while 0xE7 gets the invalid-code one.
constexpr std::array<unsigned, 7> kSystemErrors{470, 471, 472, 473, 474, 475, 476};
constexpr std::array<unsigned, 7> kInstrumentErrors{454, 455, 456, 457, 458, 459, 460};
constexpr std::array<unsigned, 17> kTubeErrors{430, 431, 432, 433, 434, 435, 436, 437, 438,
                                               439, 440, 441, 442, 443, 444, 445, 446};

} // namespace

// Built on the first call, then shared by reference. The initialisers are positional, so their
// order must follow the fields of LegacyProfile.
const LX_41::LegacyProfile& Tlx40Profile() {
    // The built-in model reply carries the TLX-42's code: nothing reads it after the search.
    static const LX_41::LegacyProfile profile{L"LX40",
                                              L"FQMTLX42DL00.00Simulator ",
                                              kTlx40Status,
                                              INT_MAX, // no energy saver
                                              true,
                                              false,
                                              true,
                                              LX_41::kTlx41WarmUp,
                                              LX_41::RecordLayout::tlx40,
                                              GetErrorText,
                                              GetTubeStateText,
                                              FormatBitNames,
                                              0, // no untrained-sensors state
                                              kTubeStatePaused,
                                              false,
                                              std::nullopt}; // no delayed state
    return profile;
}

std::wstring LoadTlx40String(unsigned id) {
    return HVXCMN::LoadResourceStringW(id, HVXCMN::GetStringResourceHandle(kModuleName));
}

std::wstring GetErrorText(std::uint8_t code) {
    return LX_41::ErrorTextOf(code, {kSystemErrors, kInstrumentErrors, kTubeErrors, kInvalidErrorCode},
                              LX_42::LoadTlx42String);
}

std::wstring GetTubeStateText(unsigned code) {
    // Code 19 loads 419. The paused state does not continue the run: 20 loads 422, and anything
    // higher 423.
    if (code < kStateTexts)
        return LX_42::LoadTlx42String(kFirstStateText + code);
    return LX_42::LoadTlx42String(code == kTubeStatePaused ? kPausedStateText : kInvalidStateText);
}

std::wstring FormatBitNames(std::uint8_t flags, bool) {
    // Tests the whole byte, not the Ready bit, so 0x05 yields its two texts without "Not Ready".
    if (flags == 0)
        return LX_42::LoadTlx42String(kNotReady);
    std::wstring text;
    // Bit order sets text order: 0x42 appends 750, then 757. Bit 7 has no entry, so 0x80 alone
    // returns an empty string.
    for (unsigned bit = 0; bit < kFlagText.size(); ++bit)
        if (flags & (1u << bit))
            text += LX_42::LoadTlx42String(kFlagText[bit]);
    return text;
}

} // namespace LX_40
