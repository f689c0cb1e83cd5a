/*
 * Builds the line that switches a bath's valves and pumps from one 16-bit parameter. The map
 * passes through unchanged, with no check of single bits here, so its meaning is left to the
 * firmware.
 */
#include "tlx60/protocol/SetValveStates.h"

#include "framework/IInstrument.h"
#include "tlx60/protocol/HexFields.h"
#include "tlx60/protocol/TLX60Strings.h"

namespace TLX60 {

namespace {
const std::wstring kValveStatesKey = L"ValveStates";
constexpr unsigned kValveStatesLabel = 425;
constexpr unsigned kValveStatesDescription = 426;
} // namespace

std::shared_ptr<SetValveStates> SetValveStates::create(ORVANTA_CMN::IInstrument& instrument,
                                                       std::shared_ptr<ORVANTA_CMN::ICommandClient> client) {
    return std::shared_ptr<SetValveStates>(
        new SetValveStates(instrument.instrumentSignature().addressText, std::move(client)));
}

SetValveStates::SetValveStates(const std::wstring& addressText,
                               std::shared_ptr<ORVANTA_CMN::ICommandClient> client)
    : CommonKVCommand(addressText, L"VS", std::move(client)) {
    // The format is decimal, so a map of 0x0101 is shown as 257. The default of 0 has no bit set.
    ORVANTA_CMN::AddUINT16(parameters(), 0, 0, LoadTLX60String(kValveStatesLabel),
                           LoadTLX60String(kValveStatesDescription), kValveStatesKey, L"Miscellaneous",
                           LoadTLX60String(kMiscellaneousCaption), L"%d", ORVANTA_CMN::UserAccessLevel0, {},
                           ORVANTA_CMN::UITypeRange);
}

std::wstring SetValveStates::commandText() {
    std::wstring field;
    AppendHexByte(field, ElementByte());
    // The whole map goes out, zero bits included. To add bit 1 to a map of 0x0005, set 0x0007, not
    // 0x0002.
    AppendHexWord(field, GetUINT16Parameter(kValveStatesKey));
    return FormatCommand(L"CVS", field);
}

} // namespace TLX60
