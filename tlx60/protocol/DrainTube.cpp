/*
 * Builds the "CSD" line from the element byte, the drain argument and two user parameters. The
 * address, drain argument and firmware version are settled at construction, while the two
 * parameters are registered there with defaults and read back by key each time commandText() runs.
 * A parameter changed between two calls therefore changes the next line.
 */
#include "tlx60/protocol/DrainTube.h"

#include "framework/IInstrument.h"
#include "tlx60/protocol/FirmwareVersions.h"
#include "tlx60/protocol/HexFields.h"
#include "tlx60/protocol/TLX60Strings.h"

namespace TLX60 {

namespace {
const std::wstring kDrainTimeKey = L"Drain Time";
const std::wstring kUseDefaultParamsKey = L"Use Default Params";
constexpr unsigned kDrainTimeLabel = 558;
constexpr unsigned kDrainTimeDescription = 559;
constexpr unsigned kUseDefaultParamsLabel = 300;
constexpr unsigned kUseDefaultParamsDescription = 301;
} // namespace

std::shared_ptr<DrainTube> DrainTube::create(ORVANTA_CMN::IInstrument& instrument,
                                             std::uint16_t drainArgument,
                                             std::shared_ptr<ORVANTA_CMN::ICommandClient> client) {
    const ORVANTA_CMN::InstrumentSignature& signature = instrument.instrumentSignature();
    return std::shared_ptr<DrainTube>(
        new DrainTube(signature.addressText, drainArgument, signature.firmwareVersion, std::move(client)));
}

DrainTube::DrainTube(const std::wstring& addressText, std::uint16_t drainArgument, double firmwareVersion,
                     std::shared_ptr<ORVANTA_CMN::ICommandClient> client)
    : CommonKVCommand(addressText, L"SD", std::move(client)), m_drainArgument(drainArgument),
      m_firmwareVersion(firmwareVersion) {
    // The value is registered as 16 bits because commandText() reads it back with
    // GetUINT16Parameter() under the same key and sends it as one word.
    ORVANTA_CMN::AddUINT16(parameters(), 0, 0, LoadTLX60String(kDrainTimeLabel),
                           LoadTLX60String(kDrainTimeDescription), kDrainTimeKey, L"Simulated Test Times",
                           LoadTLX60String(kMiscellaneousCaption), L"%d", ORVANTA_CMN::UserAccessLevel0, {},
                           ORVANTA_CMN::UITypeRange);
    ORVANTA_CMN::AddBool(parameters(), false, 1, LoadTLX60String(kUseDefaultParamsLabel),
                         LoadTLX60String(kUseDefaultParamsDescription), kUseDefaultParamsKey, L"Test",
                         LoadTLX60String(kMiscellaneousCaption), ORVANTA_CMN::UserAccessLevel0);
}

std::wstring DrainTube::commandText() {
    std::wstring field;
    // The order of the appends is the order on the line. Words go low byte first, so a drain
    // argument of 1 and a drain time of 300 (0x012C) give "0100" and "2C01" after the element
    // byte.
    AppendHexByte(field, ElementByte());
    AppendHexWord(field, m_drainArgument);
    AppendHexWord(field, GetUINT16Parameter(kDrainTimeKey));
    // The comparison is strict: version 1.05 itself gets the line without this byte, 1.06 gets
    // "00" or "01" at its end.
    if (m_firmwareVersion > kDefaultParamsByteFirmware)
        AppendHexByte(field, GetBoolParameter(kUseDefaultParamsKey) ? 1 : 0);
    return FormatCommand(L"CSD", field);
}

} // namespace TLX60
