/*
 * Builds the command that sends a name for the Ethernet port. The constructor registers a single
 * text parameter, and commandText fetches it by the same key and appends it as hex text. No
 * element byte is sent, since the setting concerns the whole instrument.
 */
#include "tlx60/driver/SetEthernetPortName.h"

#include "framework/WStringDataItem.h"
#include "kincore/IKinematicInstrument.h"
#include "tlx60/protocol/HexFields.h"
#include "tlx60/protocol/TLX60Strings.h"

namespace TLX60 {

namespace {
const std::wstring kTextKey = L"Ethernet Port Name";
constexpr unsigned kTextLabel = 808;
constexpr unsigned kTextDescription = 809;
} // namespace

std::shared_ptr<SetEthernetPortName>
SetEthernetPortName::create(KV_COMMON::IKinematicInstrument& instrument,
                            std::shared_ptr<ORVANTA_CMN::ICommandClient> client) {
    return std::shared_ptr<SetEthernetPortName>(new SetEthernetPortName(instrument, std::move(client)));
}

SetEthernetPortName::SetEthernetPortName(KV_COMMON::IKinematicInstrument& instrument,
                                         std::shared_ptr<ORVANTA_CMN::ICommandClient> client)
    : CommonKVCommand(instrument.instrumentSignature().addressText, L"PN", std::move(client)) {
    // The instrument's user ID is the starting value, read once here; this class keeps no
    // reference to the instrument. With no length limit, the line grows with the name.
    ORVANTA_CMN::AddWString(parameters(), instrument.userID(), 0, LoadTLX60String(kTextLabel),
                            LoadTLX60String(kTextDescription), kTextKey, L"Instrument",
                            LoadTLX60String(kInstrumentCaption), ORVANTA_CMN::WStringDataItem::kNoLengthLimit,
                            std::wstring(), ORVANTA_CMN::UserAccessLevel0);
}

std::wstring SetEthernetPortName::commandText() {
    std::wstring field;
    // Four hex digits for each code unit: "PC" becomes 00500043.
    AppendHexText(field, GetWStringParameter(kTextKey));
    return FormatCommand(L"CPN", field);
}

} // namespace TLX60
