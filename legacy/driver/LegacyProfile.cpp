/*
 * Supplies the TLX-41's constants and text functions as one shared, unchanging profile, built at
 * the first call and valid until the program ends.
 */
#include "legacy/driver/LegacyProfile.h"

#include "legacy/protocol/LegacyTexts.h"

namespace LX_41 {

namespace {

std::wstring tubeStateText(unsigned code) { return GetTubeStateText(code); }
std::wstring errorText(std::uint8_t code) { return GetErrorText(code); }
std::wstring bitNames(std::uint8_t flags, bool sleeping) { return FormatBitNames(flags, sleeping); }

} // namespace

const LegacyProfile& Tlx41Profile() {
    // The values follow the member order of LegacyProfile, so a member inserted there shifts them.
    // The members after bitNames keep their defaults.
    static const LegacyProfile profile{L"LX41", L"FQMTLX41DH01.00Simulator ", kTlx41Status, 102, true, false,
                                       false, kTlx41WarmUp, RecordLayout::tlx41, errorText, tubeStateText, bitNames};
    return profile;
}

} // namespace LX_41
