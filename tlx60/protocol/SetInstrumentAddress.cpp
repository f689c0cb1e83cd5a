/*
 * Builds the line that gives the instrument another address. The current address, taken from the
 * signature, goes to the base class, while the new one is a parameter that travels in the field.
 * commandText checks it before any line is formed, so a bad code ends in an exception.
 */
#include "tlx60/protocol/SetInstrumentAddress.h"

#include "framework/IInstrument.h"
#include "tlx60/protocol/HexFields.h"
#include "tlx60/protocol/TLX60Strings.h"
#include "utilities/HVXException.h"

namespace TLX60 {

namespace {
const std::wstring kAddressKey = L"Instrument Address";
constexpr unsigned kAddressLabel = 800;
constexpr unsigned kAddressDescription = 801;

// Accepts the character codes 48 to 57 and 65 to 70, that is the digits and upper-case A to F. A
// lower-case 'a' (97) is refused, and so is the plain number 5, which is not the code of '5'.
bool isAddressCode(std::uint8_t code) {
    return (code >= std::uint8_t(L'0') && code <= std::uint8_t(L'9')) ||
           (code >= std::uint8_t(L'A') && code <= std::uint8_t(L'F'));
}
} // namespace

std::shared_ptr<SetInstrumentAddress>
SetInstrumentAddress::create(ORVANTA_CMN::IInstrument& instrument,
                             std::shared_ptr<ORVANTA_CMN::ICommandClient> client) {
    return std::shared_ptr<SetInstrumentAddress>(
        new SetInstrumentAddress(instrument.instrumentSignature().addressText, std::move(client)));
}

SetInstrumentAddress::SetInstrumentAddress(const std::wstring& addressText,
                                           std::shared_ptr<ORVANTA_CMN::ICommandClient> client)
    : CommonKVCommand(addressText, L"SA", std::move(client)) {
    ORVANTA_CMN::AddInstrumentAddress(parameters(), ORVANTA_CMN::InstrumentAddress0, 0,
                                      LoadTLX60String(kAddressLabel), LoadTLX60String(kAddressDescription),
                                      kAddressKey, L"Instrument", LoadTLX60String(kInstrumentCaption),
                                      ORVANTA_CMN::UserAccessLevel0);
}

std::wstring SetInstrumentAddress::commandText() {
    std::wstring field;
    const std::uint8_t address = GetUINT8Parameter(kAddressKey);
    // The message gives the code in decimal, so a lower-case 'a' is reported as 97.
    if (!isAddressCode(address))
        BOOST_THROW_EXCEPTION(
            HVXCMN::HVXInvalidArgumentException("TLX60::SetInstrumentAddress : " + std::to_string(address) +
                                                " is not the code of an address character."));
    // The character code itself is sent, not the digit's value: address 'A' goes as the byte 0x41,
    // not 0x0A.
    AppendHexByte(field, address);
    return FormatCommand(L"CSA", field);
}

} // namespace TLX60
