/*
 * Builds the line that switches between local and remote mode from a single boolean parameter. The
 * parameter is phrased as local while the line carries the opposite sense, and commandText is the
 * one place where the two meet. Callers therefore set the parameter in its own sense and must not
 * invert it themselves.
 */
#include "tlx60/protocol/SetCommunicationsMode.h"

#include "framework/IInstrument.h"
#include "tlx60/protocol/HexFields.h"
#include "tlx60/protocol/TLX60Strings.h"

namespace TLX60 {

namespace {
const std::wstring kLocalModeKey = L"Local Mode";
constexpr unsigned kLocalModeLabel = 404;
constexpr unsigned kLocalModeDescription = 405;
} // namespace

std::shared_ptr<SetCommunicationsMode>
SetCommunicationsMode::create(ORVANTA_CMN::IInstrument& instrument,
                              std::shared_ptr<ORVANTA_CMN::ICommandClient> client) {
    return std::shared_ptr<SetCommunicationsMode>(
        new SetCommunicationsMode(instrument.instrumentSignature().addressText, std::move(client)));
}

SetCommunicationsMode::SetCommunicationsMode(const std::wstring& addressText,
                                             std::shared_ptr<ORVANTA_CMN::ICommandClient> client)
    : CommonKVCommand(addressText, L"CM", std::move(client)) {
    // The default is true, so a command sent without touching the parameter asks for local mode.
    ORVANTA_CMN::AddBool(parameters(), true, 0, LoadTLX60String(kLocalModeLabel),
                         LoadTLX60String(kLocalModeDescription), kLocalModeKey, L"Miscellaneous",
                         LoadTLX60String(kMiscellaneousCaption), ORVANTA_CMN::UserAccessLevel1);
}

std::wstring SetCommunicationsMode::commandText() {
    // The field has no element byte, since the mode concerns the whole instrument.
    std::wstring field;
    // The firmware takes the remote flag, the negation of the parameter.
    AppendHexByte(field, GetBoolParameter(kLocalModeKey) ? 0 : 1);
    return FormatCommand(L"CCM", field);
}

} // namespace TLX60
