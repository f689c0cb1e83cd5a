/*
 * Builds the line that trains the tube sensors at a given power level. The level is a 16-bit
 * parameter with a preset default, so the command can be sent as created; a level set later is
 * picked up when commandText runs.
 */
#include "tlx60/protocol/TrainSensors.h"

#include "framework/IInstrument.h"
#include "tlx60/protocol/HexFields.h"
#include "tlx60/protocol/TLX60Strings.h"

namespace TLX60 {

namespace {
const std::wstring kPowerLevelKey = L"PowerLevel";
// In microwatts, so the default is 6.5 mW.
constexpr std::uint16_t kDefaultPowerLevel = 6500;
constexpr unsigned kPowerLevelLabel = 410;
constexpr unsigned kPowerLevelDescription = 411;
} // namespace

std::shared_ptr<TrainSensors> TrainSensors::create(ORVANTA_CMN::IInstrument& instrument,
                                                   std::shared_ptr<ORVANTA_CMN::ICommandClient> client) {
    return std::shared_ptr<TrainSensors>(
        new TrainSensors(instrument.instrumentSignature().addressText, std::move(client)));
}

TrainSensors::TrainSensors(const std::wstring& addressText,
                           std::shared_ptr<ORVANTA_CMN::ICommandClient> client)
    : CommonKVCommand(addressText, L"TT", std::move(client)) {
    // The unsigned 16-bit type limits the level to 65535 µW and matches the width of the field.
    ORVANTA_CMN::AddUINT16(parameters(), kDefaultPowerLevel, 0, LoadTLX60String(kPowerLevelLabel),
                           LoadTLX60String(kPowerLevelDescription), kPowerLevelKey, L"Miscellaneous",
                           LoadTLX60String(kMiscellaneousCaption), L"%d", ORVANTA_CMN::UserAccessLevel0, {},
                           ORVANTA_CMN::UITypeRange);
}

std::wstring TrainSensors::commandText() {
    std::wstring field;
    AppendHexByte(field, ElementByte());
    // The level is sent in plain microwatts without scaling, so 6500 goes out as 0x1964.
    AppendHexWord(field, GetUINT16Parameter(kPowerLevelKey));
    return FormatCommand(L"CTT", field);
}

} // namespace TLX60
