/*
 * Registers the wash parameters from one table and packs their current values into a wash record.
 * The constructor walks the table once and makes one parameter per row; commandText() does not use
 * the table but reads the command's parameters, so values changed since creation are the ones
 * sent. The tube type is looked up anew for each line, which is why the instrument and the
 * tube-type factory are kept as references.
 */
#include "tlx60/driver/SendDefaultWashParams.h"

#include "framework/ItemDescription.h"
#include "kincore/IKinematicInstrument.h"
#include "tlx60/driver/ElementTubeType.h"
#include "tlx60/driver/RangeLists.h"
#include "tlx60/protocol/BlockParameterReader.h"
#include "tlx60/protocol/HexFields.h"
#include "tlx60/protocol/ParameterBlock.h"
#include "tlx60/protocol/TLX60Strings.h"
#include "tlx60/protocol/WashRecord.h"

#include <cstdint>

namespace TLX60 {

namespace {

const std::wstring kClassification = L"DefaultWash";
constexpr unsigned kWashCaption = 5003;

// Selects the Add function, and with it the parameter type, that the constructor uses for a row.
enum class Kind { UInt8, UInt16, Bool };

// One table row. The numbers are held in 16 bits so that all kinds share one layout; the
// constructor narrows those of a UInt8 row to a byte, so they must not exceed 255.
struct WashParameter {
    // A plain pointer to a literal keeps the row usable in a constexpr table.
    const wchar_t* key;
    Kind kind;
    // The default the parameter starts with; for a Bool row, nonzero means true.
    std::uint16_t value;
    // Used for UInt8 rows only. A UInt16 range starts at 0 whatever stands here, so such a row
    // should keep 0.
    std::uint16_t lowest;
    // Not used for Bool rows, which get no range.
    std::uint16_t highest;
    unsigned labelId; // the description is the next entry, except where given
    unsigned descriptionId;
};

// In id order; times in seconds. The ranges are those of the models' wash parameters
// (addWashParameters): every value the editor takes is sent.
constexpr WashParameter kParameters[] = {
    {L"B1 Solvent A Washes", Kind::UInt8, 5, 0, 36, 650, 651},
    {L"B1 Solvent B Washes", Kind::UInt8, 2, 0, 36, 656, 657},
    {L"B1 Solvent C Washes", Kind::UInt8, 0, 0, 36, 662, 663},
    {L"B2 Solvent A Washes", Kind::UInt8, 4, 0, 36, 652, 653},
    {L"B2 Solvent B Washes", Kind::UInt8, 2, 0, 36, 658, 659},
    {L"B2 Solvent C Washes", Kind::UInt8, 0, 0, 36, 664, 665},
    {L"B3 Solvent A Washes", Kind::UInt8, 0, 0, 36, 654, 655},
    {L"B3 Solvent B Washes", Kind::UInt8, 0, 0, 36, 660, 661},
    {L"B3 Solvent C Washes", Kind::UInt8, 0, 0, 36, 666, 667},
    {L"Max Solvent A Fill Time", Kind::UInt8, 120, 1, 255, 668, 669},
    {L"Max Solvent B Fill Time", Kind::UInt8, 120, 1, 255, 670, 671},
    {L"Max Solvent C Fill Time", Kind::UInt8, 120, 1, 255, 672, 673},
    {L"Solvent A Inject Time", Kind::UInt8, 11, 0, 120, 674, 675},
    {L"Solvent B Inject Time", Kind::UInt8, 7, 0, 120, 676, 677},
    {L"Solvent C Inject Time", Kind::UInt8, 0, 0, 120, 678, 679},
    {L"Cup Empty Time", Kind::UInt8, 45, 0, 255, 682, 683},
    {L"Tip Soak Time", Kind::UInt8, 12, 0, 60, 684, 685},
    {L"Solvent Evacuation Time", Kind::UInt8, 8, 0, 255, 680, 681},
    {L"Final Air Dry Time", Kind::UInt16, 80, 0, 300, 686, 687},
    {L"Wash BPipe", Kind::Bool, 0, 0, 0, 688, 689},
    {L"BPipe Solvent A Washes", Kind::UInt8, 0, 0, 20, 692, 693},
    {L"BPipe Solvent B Washes", Kind::UInt8, 0, 0, 20, 694, 695},
    {L"BPipe Solvent C Washes", Kind::UInt8, 0, 0, 20, 696, 697},
    {L"BPipe Dry Time", Kind::UInt16, 100, 0, 300, 690, 691},
};

} // namespace

std::shared_ptr<SendDefaultWashParams>
SendDefaultWashParams::create(KV_COMMON::IKinematicInstrument& instrument,
                              KV_COMMON::IKVTubeTypeFactory& tubeTypes,
                              std::shared_ptr<ORVANTA_CMN::ICommandClient> client) {
    return std::shared_ptr<SendDefaultWashParams>(
        new SendDefaultWashParams(instrument, tubeTypes, std::move(client)));
}

SendDefaultWashParams::SendDefaultWashParams(KV_COMMON::IKinematicInstrument& instrument,
                                             KV_COMMON::IKVTubeTypeFactory& tubeTypes,
                                             std::shared_ptr<ORVANTA_CMN::ICommandClient> client)
    : CommonKVCommand(instrument.instrumentSignature().addressText, L"PW", std::move(client)),
      m_instrument(instrument), m_tubeTypes(tubeTypes) {
    const std::wstring caption = LoadTLX60String(kWashCaption);
    // Ids follow the row order, from 0 for "B1 Solvent A Washes" to 23 for "BPipe Dry Time". A row
    // inserted in the middle shifts the ids of those after it.
    std::uint32_t id = 0;
    for (const WashParameter& p : kParameters) {
        // The description text goes second and the label last, the reverse of their order in the
        // row.
        const ORVANTA_CMN::ItemDescription description(kClassification, LoadTLX60String(p.descriptionId),
                                                       caption, p.key, LoadTLX60String(p.labelId));
        switch (p.kind) {
        case Kind::UInt8:
            // MakeUINT8Range takes the highest value first. The row for "Max Solvent A Fill Time"
            // passes 255 and 1 and gets the list 1, 255.
            ORVANTA_CMN::AddUINT8(
                parameters(), std::uint8_t(p.value), id, description, L"%d", ORVANTA_CMN::UserAccessLevel2,
                MakeUINT8Range(std::uint8_t(p.highest), std::uint8_t(p.lowest)), ORVANTA_CMN::UITypeRange);
            break;
        case Kind::UInt16:
            // "Final Air Dry Time" gets the list 0, 300; that upper limit does not fit in a byte,
            // so the row is a UInt16 one.
            ORVANTA_CMN::AddUINT16(parameters(), p.value, id, description, L"%d",
                                   ORVANTA_CMN::UserAccessLevel2, MakeUINT16Range(p.highest),
                                   ORVANTA_CMN::UITypeRange);
            break;
        case Kind::Bool:
            ORVANTA_CMN::AddBool(parameters(), p.value != 0, id, description, ORVANTA_CMN::UserAccessLevel2);
            break;
        }
        ++id;
    }
}

std::wstring SendDefaultWashParams::commandText() {
    // Read once, so that the tube lookup and the element byte of the line refer to the same
    // element.
    const std::uint8_t element = ElementByte();
    ParameterBlock record(WashRecord::kSize);
    // The record starts at offset 0 because it fills this block by itself.
    WashRecord::write(record, 0, BlockParameterReader(*this, commandType(), true),
                      ElementTubeType::isVeltra(m_instrument, element, m_tubeTypes));
    std::wstring field;
    // The element byte is not part of the record, so it is appended ahead of it.
    AppendHexByte(field, element);
    record.appendHex(field);
    return FormatCommand(L"CPW", field);
}

} // namespace TLX60
