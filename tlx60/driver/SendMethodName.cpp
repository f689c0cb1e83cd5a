/*
 * Registers two text parameters and joins them into one line behind the element and the method
 * number. Both texts vary in length and no length is sent, so the zero word after the name is the
 * only boundary between them. The method number is fixed at creation, while the element and the
 * texts are read for each line.
 */
#include "tlx60/driver/SendMethodName.h"

#include "framework/ItemDescription.h"
#include "kincore/IKinematicInstrument.h"
#include "tlx60/protocol/HexFields.h"
#include "tlx60/protocol/TLX60Strings.h"
#include "utilities/HVXException.h"

namespace TLX60 {

namespace {

const std::wstring kClassification = L"Miscellaneous";
const std::wstring kName = L"Method Name";
const std::wstring kDescription = L"Method Description";
// The two lengths are handed to AddWString() at registration; commandText() makes no length check
// of its own.
constexpr std::uint32_t kNameLength = 30;
constexpr std::uint32_t kDescriptionLength = 256;
// Ends the name so that the firmware finds where the description starts.
constexpr std::uint16_t kTextTerminator = 0;

} // namespace

std::shared_ptr<SendMethodName> SendMethodName::create(KV_COMMON::IKinematicInstrument& instrument,
                                                       std::uint16_t methodNumber,
                                                       std::shared_ptr<ORVANTA_CMN::ICommandClient> client) {
    // Only the address text is taken from the instrument. No reference to it is kept, so this
    // command does not need the instrument to outlive it.
    return std::shared_ptr<SendMethodName>(
        new SendMethodName(instrument.instrumentSignature().addressText, methodNumber, std::move(client)));
}

SendMethodName::SendMethodName(const std::wstring& addressText, std::uint16_t methodNumber,
                               std::shared_ptr<ORVANTA_CMN::ICommandClient> client)
    : CommonKVCommand(addressText, L"MN", std::move(client)), m_methodNumber(methodNumber) {
    const std::wstring caption = LoadTLX60String(kMiscellaneousCaption);
    // The description text (303) goes second and the label (302) last; the entry below pairs 305
    // and 304 the same way.
    ORVANTA_CMN::AddWString(parameters(), std::wstring(), 0,
                            ORVANTA_CMN::ItemDescription(kClassification, LoadTLX60String(303), caption,
                                                         kName, LoadTLX60String(302)),
                            kNameLength, std::wstring(), ORVANTA_CMN::UserAccessLevel0);
    ORVANTA_CMN::AddWString(parameters(), std::wstring(), 1,
                            ORVANTA_CMN::ItemDescription(kClassification, LoadTLX60String(305), caption,
                                                         kDescription, LoadTLX60String(304)),
                            kDescriptionLength, std::wstring(), ORVANTA_CMN::UserAccessLevel0);
}

std::wstring SendMethodName::commandText() {
    std::wstring field;
    AppendHexByte(field, ElementByte());
    AppendHexWord(field, m_methodNumber);
    // Held in a local so that the text checked for zeros is the very text appended below.
    const std::wstring name = GetWStringParameter(kName);
    // A zero inside the name would end it early and shift the rest into the description.
    if (name.find(L'\0') != std::wstring::npos)
        BOOST_THROW_EXCEPTION(HVXCMN::HVXInvalidArgumentException(
            "TLX60::SendMethodName : the method name holds a zero character."));
    AppendHexText(field, name);
    // Appended even when the name is empty, since the description is found only by it. The name
    // "AB" gives 0041 0042 0000, and the description follows.
    AppendHexWord(field, kTextTerminator);
    // A zero in here needs no check: this is the last field, so no later one can be shifted.
    AppendHexText(field, GetWStringParameter(kDescription));
    return FormatCommand(L"CMN", field);
}

} // namespace TLX60
