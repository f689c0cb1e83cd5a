/*
 * Turns the instrument's status flags, tube states and error bytes into text. Each formatter maps
 * its code to a string id and loads it through LoadTlx42String, which reads the module's string
 * table; error bytes go through the shared lookup with this model's tables.
 */
#include "legacy/tlx42/Tlx42Texts.h"

#include "legacy/protocol/LegacyTexts.h"
#include "platform/system/Format.h"
#include "utilities/StringUtilities.h"

#include <array>
#include <locale>

namespace LX_42 {

namespace {

constexpr const char* kModuleName = "LX42CORE";

// Indexed by flag bit, so the order matters: bit 0 is 751 and bit 1 is 750.
constexpr std::array<unsigned, 7> kFlagText{751, 750, 753, 754, 755, 756, 758};
constexpr unsigned kNotReady = 752, kSleeping = 759;

constexpr unsigned kFirstStateText = 400, kStateTexts = 23;
constexpr unsigned kDelayedState = 23, kDelayedStateText = 447, kInvalidStateText = 423;

constexpr unsigned kInvalidErrorCode = 480;
constexpr std::array<unsigned, 7> kInstrumentErrors{454, 455, 456, 457, 458, 459, 460};
constexpr std::array<unsigned, 13> kTubeErrors{430, 431, 432, 433, 434, 435, 436, 437, 438, 439, 440, 441, 442};
// Indices 8 to 11 of the firmware's system table carry no text: they are reported as invalid codes,
// so the technician still sees the byte.
constexpr std::array<unsigned, 12> kSystemErrors{470, 471, 472, 473, 474, 475, 476, 477, 0, 0, 0, 0};

} // namespace

std::wstring LoadTlx42String(unsigned id) {
    return HVXCMN::LoadResourceStringW(id, HVXCMN::GetStringResourceHandle(kModuleName));
}

std::wstring GetErrorText(std::uint8_t code) {
    return LX_41::ErrorTextOf(code, {kSystemErrors, kInstrumentErrors, kTubeErrors, kInvalidErrorCode}, LoadTlx42String);
}

std::wstring GetTubeStateText(unsigned code) {
    // Code 22 gives id 422; 23 would run into 423, the invalid text, so it has its own id, 447.
    if (code < kStateTexts)
        return LoadTlx42String(kFirstStateText + code);
    return LoadTlx42String(code == kDelayedState ? kDelayedStateText : kInvalidStateText);
}

std::wstring FormatBitNames(std::uint8_t flags, bool sleeping) {
    if (sleeping)
        return LoadTlx42String(kSleeping);
    std::wstring text;
    // With flags 0x05 bit 1 is clear, so the ids are 752, then 751 and 753.
    if (!(flags & 0x02))
        text = LoadTlx42String(kNotReady);
    for (unsigned bit = 0; bit < kFlagText.size(); ++bit)
        if (flags & (1u << bit))
            text += LoadTlx42String(kFlagText[bit]);
    return text;
}

} // namespace LX_42
