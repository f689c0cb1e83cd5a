/*
 * Copies wash parameters, looked up by name, into a 26-byte record that starts at a given offset
 * of a parameter block. Each value goes to a fixed place, so the writing order does not matter and
 * the offsets below must fit together without overlap. Three solvent groups of five bytes fill
 * bytes 4 to 18, and the shared times and B-pipe fields lie around them. The tube type and the
 * bulb count decide which parameters are read at all.
 */
#include "tlx60/protocol/WashRecord.h"

#include "tlx60/protocol/BlockParameterReader.h"
#include "tlx60/protocol/ParameterBlock.h"

#include <string>

namespace TLX60 {

namespace {

// Offsets in the record.
constexpr std::size_t kFinalAirDryTime = 0;
// Two bytes wide like the final air dry time, so it fills bytes 2 and 3 and solvent A can start at
// 4.
constexpr std::size_t kBPipeDryTime = 2;
constexpr std::size_t kTipSoakTime = 19;
constexpr std::size_t kSolventEvacuationTime = 20;
constexpr std::size_t kCupEmptyTime = 21;
constexpr std::size_t kBPipeWashes = 22;
constexpr std::size_t kWashBPipe = 25;

// Per solvent: five bytes from its first offset, bulb counts 1 to 3, fill time, injection time.
struct Solvent {
    wchar_t letter;
    std::size_t offset;
};
// The order counts too: the B-pipe washes are stored by index in this table, A at 22, B at 23 and
// C at 24.
constexpr Solvent kSolvents[] = {{L'A', 4}, {L'B', 9}, {L'C', 14}};
constexpr std::uint8_t kBulbs = 3;

std::wstring solventKey(const wchar_t* prefix, wchar_t letter, const wchar_t* suffix) {
    return prefix + std::wstring(1, letter) + suffix;
}

} // namespace

void WashRecord::write(ParameterBlock& block, std::size_t offset, const BlockParameterReader& parameters,
                       bool veltraTube, std::uint8_t numBulbs) {
    // The limit of kBulbs keeps the default of 255 from running into the fill time. Bulb 2 of
    // solvent B goes to 9 + 2 - 1 = 10.
    for (std::uint8_t bulb = 1; bulb <= kBulbs && bulb <= numBulbs; ++bulb) {
        const std::wstring prefix = L"B" + std::to_wstring(bulb) + L" Solvent ";
        for (const Solvent& solvent : kSolvents)
            block.putUnsigned(offset + solvent.offset + bulb - 1,
                              parameters.uint8(solventKey(prefix.c_str(), solvent.letter, L" Washes")), 1);
    }
    block.putUnsigned(offset + kSolventEvacuationTime, parameters.uint8(L"Solvent Evacuation Time"), 1);
    block.putUnsigned(offset + kCupEmptyTime, parameters.uint8(L"Cup Empty Time"), 1);
    block.putUnsigned(offset + kFinalAirDryTime, parameters.uint16(L"Final Air Dry Time"), 2);
    // The fill time follows the three counts and the injection time follows it: for solvent C
    // bytes 17 and 18.
    for (const Solvent& solvent : kSolvents)
        block.putUnsigned(offset + solvent.offset + kBulbs,
                          parameters.uint8(solventKey(L"Max Solvent ", solvent.letter, L" Fill Time")), 1);
    for (const Solvent& solvent : kSolvents)
        block.putUnsigned(offset + solvent.offset + kBulbs + 1,
                          parameters.uint8(solventKey(L"Solvent ", solvent.letter, L" Inject Time")), 1);
    block.putUnsigned(offset + kTipSoakTime, parameters.uint8(L"Tip Soak Time"), 1);
    // Everything after this return is a B-pipe field; a field that all tubes need has to be
    // written above it.
    if (veltraTube)
        return;
    block.putUnsigned(offset + kWashBPipe, parameters.boolean(L"Wash BPipe") ? 1 : 0, 1);
    for (std::size_t i = 0; i < std::size(kSolvents); ++i)
        block.putUnsigned(offset + kBPipeWashes + i,
                          parameters.uint8(solventKey(L"BPipe Solvent ", kSolvents[i].letter, L" Washes")),
                          1);
    block.putUnsigned(offset + kBPipeDryTime, parameters.uint16(L"BPipe Dry Time"), 2);
}

} // namespace TLX60
