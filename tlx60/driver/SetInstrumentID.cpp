/*
 * Builds the command that stores the user's name for the instrument. One text parameter,
 * registered by the constructor and looked up by commandText under the same key, makes up the
 * whole data part of the line.
 */
#include "tlx60/driver/SetInstrumentID.h"

#include "framework/WStringDataItem.h"
#include "kincore/IKinematicInstrument.h"
#include "tlx60/protocol/HexFields.h"
#include "tlx60/protocol/TLX60Strings.h"

namespace TLX60 {

namespace {
const std::wstring kTextKey = L"Instrument ID";
constexpr unsigned kTextLabel = 802;
constexpr unsigned kTextDescription = 803;
// In characters; at four hex digits each, the text takes at most 12 * 4 = 48 digits on the line.
constexpr std::uint32_t kMaxLength = 12;
} // namespace

std::shared_ptr<SetInstrumentID>
SetInstrumentID::create(KV_COMMON::IKinematicInstrument& instrument,
                        std::shared_ptr<ORVANTA_CMN::ICommandClient> client) {
    return std::shared_ptr<SetInstrumentID>(new SetInstrumentID(instrument, std::move(client)));
}

SetInstrumentID::SetInstrumentID(KV_COMMON::IKinematicInstrument& instrument,
                                 std::shared_ptr<ORVANTA_CMN::ICommandClient> client)
    : CommonKVCommand(instrument.instrumentSignature().addressText, L"ID", std::move(client)) {
    // Starts with the name the instrument has now, so sending the command unedited repeats that
    // name. The length limit is attached to the parameter here; commandText adds no check of its
    // own.
    ORVANTA_CMN::AddWString(parameters(), instrument.userID(), 0, LoadTLX60String(kTextLabel),
                            LoadTLX60String(kTextDescription), kTextKey, L"Instrument",
                            LoadTLX60String(kInstrumentCaption), kMaxLength, std::wstring(),
                            ORVANTA_CMN::UserAccessLevel0);
}

std::wstring SetInstrumentID::commandText() {
    std::wstring field;
    AppendHexText(field, GetWStringParameter(kTextKey));
    return FormatCommand(L"CID", field);
}

} // namespace TLX60
