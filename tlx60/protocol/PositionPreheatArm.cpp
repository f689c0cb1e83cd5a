/*
 * Declares one numeric parameter at construction and later writes its current value, after the
 * element byte, into a "CPA" line.
 */
#include "tlx60/protocol/PositionPreheatArm.h"

#include "framework/IInstrument.h"
#include "tlx60/protocol/HexFields.h"
#include "tlx60/protocol/TLX60Strings.h"

namespace TLX60 {

namespace {
// Shared by the constructor, which registers the parameter under this key, and commandText(),
// which looks it up; both must use the same text.
const std::wstring kArmPositionKey = L"ArmPosition";
constexpr unsigned kArmPositionLabel = 534;
constexpr unsigned kArmPositionDescription = 535;
} // namespace

std::shared_ptr<PositionPreheatArm>
PositionPreheatArm::create(ORVANTA_CMN::IInstrument& instrument,
                           std::shared_ptr<ORVANTA_CMN::ICommandClient> client) {
    return std::shared_ptr<PositionPreheatArm>(
        new PositionPreheatArm(instrument.instrumentSignature().addressText, std::move(client)));
}

PositionPreheatArm::PositionPreheatArm(const std::wstring& addressText,
                                       std::shared_ptr<ORVANTA_CMN::ICommandClient> client)
    : CommonKVCommand(addressText, L"PA", std::move(client)) {
    // Registered here so that the parameter exists before commandText() can ask for it. The key is
    // fixed text, while label and description are loaded by string id, so the lookup does not
    // depend on the displayed wording.
    ORVANTA_CMN::AddUINT8(parameters(), 0, 0, LoadTLX60String(kArmPositionLabel),
                          LoadTLX60String(kArmPositionDescription), kArmPositionKey, L"Miscellaneous",
                          LoadTLX60String(kMiscellaneousCaption), L"%d", ORVANTA_CMN::UserAccessLevel3, {},
                          ORVANTA_CMN::UITypeRange);
}

std::wstring PositionPreheatArm::commandText() {
    std::wstring field;
    AppendHexByte(field, ElementByte());
    AppendHexByte(field, GetUINT8Parameter(kArmPositionKey));
    return FormatCommand(L"CPA", field);
}

} // namespace TLX60
