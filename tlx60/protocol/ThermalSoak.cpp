/*
 * Builds the thermal soak line, whose length depends on the firmware. The determination and the
 * firmware version are fixed at create, so another determination needs a new command, while the
 * element and the boolean parameter are read when the line is built.
 */
#include "tlx60/protocol/ThermalSoak.h"

#include "framework/IInstrument.h"
#include "tlx60/protocol/FirmwareVersions.h"
#include "tlx60/protocol/HexFields.h"
#include "tlx60/protocol/TLX60Strings.h"

namespace TLX60 {

namespace {
const std::wstring kUseDefaultParamsKey = L"Use Default Params";
constexpr unsigned kUseDefaultParamsLabel = 300;
constexpr unsigned kUseDefaultParamsDescription = 301;
} // namespace

std::shared_ptr<ThermalSoak> ThermalSoak::create(ORVANTA_CMN::IInstrument& instrument,
                                                 std::uint16_t determination,
                                                 std::shared_ptr<ORVANTA_CMN::ICommandClient> client) {
    const ORVANTA_CMN::InstrumentSignature& signature = instrument.instrumentSignature();
    return std::shared_ptr<ThermalSoak>(
        new ThermalSoak(signature.addressText, determination, signature.firmwareVersion, std::move(client)));
}

ThermalSoak::ThermalSoak(const std::wstring& addressText, std::uint16_t determination, double firmwareVersion,
                         std::shared_ptr<ORVANTA_CMN::ICommandClient> client)
    : CommonKVCommand(addressText, L"TS", std::move(client)), m_determination(determination),
      m_firmwareVersion(firmwareVersion) {
    // Registered for every firmware version, although older firmware is never sent the value.
    ORVANTA_CMN::AddBool(parameters(), false, 0, LoadTLX60String(kUseDefaultParamsLabel),
                         LoadTLX60String(kUseDefaultParamsDescription), kUseDefaultParamsKey, L"Tube",
                         LoadTLX60String(kMiscellaneousCaption), ORVANTA_CMN::UserAccessLevel0);
}

std::wstring ThermalSoak::commandText() {
    std::wstring field;
    AppendHexByte(field, ElementByte());
    // Sent as given to create: the third determination has index 2 and goes as 3.
    AppendHexWord(field, m_determination);
    // The comparison is strict, so firmware exactly at the limit still gets the short line. The
    // byte is left out there, not sent as zero, and it comes last so that the fields before it
    // keep their places.
    if (m_firmwareVersion > kDefaultParamsByteFirmware)
        AppendHexByte(field, GetBoolParameter(kUseDefaultParamsKey) ? 1 : 0);
    return FormatCommand(L"CTS", field);
}

} // namespace TLX60
