/*
 * Builds the tube wash line by packing five boolean options into one byte. A single table drives
 * both halves: the constructor registers a parameter per row, and commandText walks the same rows
 * to collect the bits. The firmware version is taken at create and decides whether the last option
 * is sent.
 */
#include "tlx60/protocol/StartTubeWash.h"

#include "framework/IInstrument.h"
#include "framework/ItemDescription.h"
#include "tlx60/protocol/HexFields.h"
#include "tlx60/protocol/TLX60Strings.h"

#include <cstdint>

namespace TLX60 {

namespace {

const std::wstring kClassification = L"Wash";

// Above it the firmware takes the default-parameters bit.
constexpr double kDefaultParamsBitFirmware = 1.0;
// Named because commandText recognises the row by this bit, not by its position in the table.
constexpr std::uint8_t kDefaultParamsBit = 0x08;

// One wash option. The key links the registered parameter to its bit, and the bits must not
// overlap, as they are combined with OR.
struct WashOption {
    const wchar_t* key;
    bool value;
    unsigned labelId;
    unsigned descriptionId;
    std::uint8_t bit;
};

// In id order. The last one is sent only to firmware above 1.0.
constexpr WashOption kOptions[] = {
    {L"Use Solvent A", true, 510, 511, 0x80},
    {L"Use Solvent B", true, 512, 513, 0x40},
    {L"Use Solvent C", true, 514, 515, 0x20},
    {L"Skip Cup Evac", false, 517, 516, 0x10},
    {L"Use Default Params", false, 518, 519, kDefaultParamsBit},
};

} // namespace

std::shared_ptr<StartTubeWash> StartTubeWash::create(ORVANTA_CMN::IInstrument& instrument,
                                                     std::shared_ptr<ORVANTA_CMN::ICommandClient> client) {
    const ORVANTA_CMN::InstrumentSignature& signature = instrument.instrumentSignature();
    return std::shared_ptr<StartTubeWash>(
        new StartTubeWash(signature.addressText, signature.firmwareVersion, std::move(client)));
}

StartTubeWash::StartTubeWash(const std::wstring& addressText, double firmwareVersion,
                             std::shared_ptr<ORVANTA_CMN::ICommandClient> client)
    : CommonKVCommand(addressText, L"SW", std::move(client)), m_firmwareVersion(firmwareVersion) {
    const std::wstring caption = LoadTLX60String(kMiscellaneousCaption);
    std::uint32_t id = 0;
    // Ids are the row positions, 0 to 4, so inserting a row in the middle would renumber those
    // after it. Every option is registered whatever the firmware version.
    for (const WashOption& option : kOptions) {
        const ORVANTA_CMN::ItemDescription description(kClassification, LoadTLX60String(option.descriptionId),
                                                       caption, option.key, LoadTLX60String(option.labelId));
        ORVANTA_CMN::AddBool(parameters(), option.value, id++, description, ORVANTA_CMN::UserAccessLevel0);
    }
}

std::wstring StartTubeWash::commandText() {
    std::uint8_t options = 0;
    for (const WashOption& option : kOptions) {
        // On firmware 1.0 or older the option is skipped even when set to true, and its bit stays
        // 0.
        if (option.bit == kDefaultParamsBit && !(m_firmwareVersion > kDefaultParamsBitFirmware))
            continue;
        // With the defaults the three solvents give 0x80 + 0x40 + 0x20 = 0xE0; skipping the cup
        // evacuation as well makes it 0xF0.
        if (GetBoolParameter(option.key))
            options |= option.bit;
    }
    std::wstring field;
    AppendHexByte(field, ElementByte());
    AppendHexByte(field, options);
    return FormatCommand(L"CSW", field);
}

} // namespace TLX60
