/*
 * Builds the wash parameters from one constant table, whose rows give the key, value type,
 * default, limits and text identifier. A single pass adds one item per row to the caller's map,
 * with consecutive identifiers. The order of the rows therefore fixes the identifiers.
 */
#include "tlx60/model/WashParameters.h"

#include "tlx60/model/ParameterRanges.h"
#include "tlx60/protocol/TLX60Strings.h"

namespace TLX60 {

namespace {

constexpr unsigned kWashCaptionId = 5003;

enum class Kind { UInt8, UInt16, Bool };

// The limits are stored as 16-bit numbers for all kinds. A UInt8 row must stay within 0 to 255,
// because its numbers are narrowed when the item is added; a Bool row's limits are not read.
struct WashParameter {
    const wchar_t* key;
    Kind kind;
    std::uint16_t value;
    std::uint16_t minimum;
    std::uint16_t maximum;
    unsigned nameId; // the description is the next entry
};

// In identifier order. Times in seconds. The ranges are those of the "CPW" block
// (SendDefaultWashParams): a value the editor takes must also be sendable.
constexpr WashParameter kWashParameters[] = {
    {L"B1 Solvent A Washes", Kind::UInt8, 5, 0, 36, 650},
    {L"B1 Solvent B Washes", Kind::UInt8, 2, 0, 36, 656},
    {L"B1 Solvent C Washes", Kind::UInt8, 0, 0, 36, 662},
    {L"B2 Solvent A Washes", Kind::UInt8, 4, 0, 36, 652},
    {L"B2 Solvent B Washes", Kind::UInt8, 2, 0, 36, 658},
    {L"B2 Solvent C Washes", Kind::UInt8, 0, 0, 36, 664},
    {L"B3 Solvent A Washes", Kind::UInt8, 0, 0, 36, 654},
    {L"B3 Solvent B Washes", Kind::UInt8, 0, 0, 36, 660},
    {L"B3 Solvent C Washes", Kind::UInt8, 0, 0, 36, 666},
    {L"Max Solvent A Fill Time", Kind::UInt8, 120, 1, 255, 668},
    {L"Max Solvent B Fill Time", Kind::UInt8, 120, 1, 255, 670},
    {L"Max Solvent C Fill Time", Kind::UInt8, 120, 1, 255, 672},
    {L"Solvent A Inject Time", Kind::UInt8, 11, 0, 120, 674},
    {L"Solvent B Inject Time", Kind::UInt8, 7, 0, 120, 676},
    {L"Solvent C Inject Time", Kind::UInt8, 1, 0, 120, 678},
    {L"Cup Empty Time", Kind::UInt8, 45, 0, 255, 682},
    {L"Tip Soak Time", Kind::UInt8, 12, 0, 60, 684},
    {L"Solvent Evacuation Time", Kind::UInt8, 8, 0, 255, 680},
    {L"Final Air Dry Time", Kind::UInt16, 80, 0, 300, 686},
    {L"Wash BPipe", Kind::Bool, 0, 0, 0, 688},
    {L"BPipe Solvent A Washes", Kind::UInt8, 0, 0, 20, 692},
    {L"BPipe Solvent B Washes", Kind::UInt8, 0, 0, 20, 694},
    {L"BPipe Solvent C Washes", Kind::UInt8, 0, 0, 20, 696},
    {L"BPipe Dry Time", Kind::UInt16, 100, 0, 300, 690},
};

} // namespace

void addWashParameters(ORVANTA_CMN::ConfigParameterMap& map, std::uint32_t firstId,
                       const std::wstring& classification) {
    const std::wstring caption = LoadTLX60String(kWashCaptionId);
    std::uint32_t id = firstId;
    for (const WashParameter& p : kWashParameters) {
        // Each parameter owns two neighbouring text entries: for "Tip Soak Time" 684 is the name
        // and 685 the description.
        const ORVANTA_CMN::ItemDescription description(classification, LoadTLX60String(p.nameId + 1), caption,
                                                       p.key, LoadTLX60String(p.nameId));
        switch (p.kind) {
        case Kind::UInt8:
            ORVANTA_CMN::AddUINT8(
                map, std::uint8_t(p.value), id, description, L"%d", ORVANTA_CMN::UserAccessLevel2,
                makeUInt8Range(std::uint8_t(p.minimum), std::uint8_t(p.maximum)), ORVANTA_CMN::UITypeRange);
            break;
        case Kind::UInt16:
            // Only the maximum is passed on and the range starts at "0", so a UInt16 row needs a
            // minimum of 0, as both present rows have.
            ORVANTA_CMN::AddUINT16(map, p.value, id, description, L"%d", ORVANTA_CMN::UserAccessLevel2,
                                   makeUInt16Range(p.maximum), ORVANTA_CMN::UITypeRange);
            break;
        case Kind::Bool:
            ORVANTA_CMN::AddBool(map, p.value != 0, id, description, ORVANTA_CMN::UserAccessLevel2);
            break;
        }
        // Counts on for every kind, so a row's identifier is firstId plus its position: "Wash
        // BPipe", the twentieth row, gets firstId + 19. A row inserted in the middle would shift
        // all those after it.
        ++id;
    }
}

} // namespace TLX60
