/*
 * Builds the "CHM" line, whose parameter field is nothing but the two digits of the element byte,
 * read again on each call of commandText().
 */
#include "tlx60/protocol/HomeMotors.h"

#include "framework/IInstrument.h"
#include "tlx60/protocol/HexFields.h"

namespace TLX60 {

std::shared_ptr<HomeMotors> HomeMotors::create(ORVANTA_CMN::IInstrument& instrument,
                                               std::shared_ptr<ORVANTA_CMN::ICommandClient> client) {
    // The constructor is private, so std::make_shared could not reach it; the object is made with
    // new inside this member.
    return std::shared_ptr<HomeMotors>(
        new HomeMotors(instrument.instrumentSignature().addressText, std::move(client)));
}

HomeMotors::HomeMotors(const std::wstring& addressText, std::shared_ptr<ORVANTA_CMN::ICommandClient> client)
    : CommonKVCommand(addressText, L"HM", std::move(client)) {}

std::wstring HomeMotors::commandText() {
    std::wstring field;
    AppendHexByte(field, ElementByte());
    return FormatCommand(L"CHM", field);
}

} // namespace TLX60
