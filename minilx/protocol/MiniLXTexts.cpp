/*
 * Maps instrument codes and flag bytes to texts in the MINILX string resource. Codes become string
 * ids by arithmetic or table lookup, and LoadMiniLXString fetches the text. LoadMiniLXStoredName
 * asks for English instead, and IsMiniLXName recognises such a name when it is read back.
 */
#include "minilx/protocol/MiniLXTexts.h"

#include "platform/system/Format.h"
#include "platform/system/Resources.h"
#include "utilities/StringUtilities.h"

#include <array>
#include <locale>

namespace MINI_LX {

namespace {

constexpr const char* kModuleName = "MINILX";
// The position is the bit number, so the order matters: bit 0 is 791 and bit 1 is 790.
constexpr std::array<unsigned, 7> kBitNames{791, 790, 793, 794, 795, 796, 797};
constexpr unsigned kNotReady = 792;
constexpr unsigned kFirstStateText = 400, kPausedText = 3012, kInvalidText = 3013;

// A run of consecutive codes whose texts have consecutive ids from firstText.
struct ErrorClass {
    std::uint8_t first, last;
    unsigned firstText;
};
constexpr std::array<ErrorClass, 5> kErrorClasses{{
    {0x10, 0x10, 480},
    {0x20, 0x29, 435},
    {0x40, 0x45, 445},
    {0x80, 0x8B, 453},
    {0xE0, 0xE8, 470},
}};

} // namespace

std::wstring LoadMiniLXString(unsigned id) {
    return HVXCMN::LoadResourceStringW(id, HVXCMN::GetStringResourceHandle(kModuleName));
}

std::wstring LoadMiniLXStoredName(unsigned id) {
    return platform::resources::loadString(HVXCMN::GetStringResourceHandle(kModuleName), id, "en");
}

bool IsMiniLXName(std::wstring_view text, unsigned id) {
    const unsigned ids[] = {id};
    return HVXCMN::FindValueNameW(text, ids, HVXCMN::GetStringResourceHandle(kModuleName), false) == 0;
}

std::wstring GetErrorText(std::uint8_t code) {
    if (code == 0)
        return {};
    // Code 0x45 falls in the 0x40 range and loads 445 + 5 = 450; codes in the gaps drop out of the
    // loop.
    for (const ErrorClass& c : kErrorClasses)
        if (code >= c.first && code <= c.last)
            return LoadMiniLXString(c.firstText + (code - c.first));
    return platform::format::formatW(std::locale::classic(), LoadMiniLXString(kStrInvalidErrorCode), unsigned(code));
}

std::wstring GetTubeStateText(unsigned code) {
    if (code < kTubeStatePaused)
        return LoadMiniLXString(kFirstStateText + code);
    return LoadMiniLXString(code == kTubeStatePaused ? kPausedText : kInvalidText);
}

std::wstring FormatBitNames(std::uint8_t flags) {
    std::wstring text;
    // Bit 1 is named either way: clear gives this text, set gives its entry in kBitNames.
    if (!(flags & 0x02))
        text = LoadMiniLXString(kNotReady);
    for (unsigned bit = 0; bit < kBitNames.size(); ++bit)
        if (flags & (1u << bit))
            text += LoadMiniLXString(kBitNames[bit]);
    return text;
}

} // namespace MINI_LX
