#pragma once

#include "platform/system/Export.h"

#include <cstddef>
#include <cstdint>

namespace TLX60 {

class BlockParameterReader;
class ParameterBlock;

// The 26-byte wash record: the default wash block of "CPW" and bytes 56 to 81 of the method blocks
// of "CSM" and "CMP". Fields grouped by solvent (A, B, C), each with its three bulb counts, its fill
// time and its injection time; the B-pipe fields at the end.
class ORVANTA_EXPORT WashRecord {
public:
    static constexpr std::size_t kSize = 26;
    // Every bulb's counts are sent.
    static constexpr std::uint8_t kAllBulbs = 255;

    // Stores the record at the offset of the block. A Veltra tube has no B-pipe: its B-pipe fields
    // stay 0 and are not read. Counts of bulbs above numBulbs stay 0 and are not read.
    static void write(ParameterBlock& block, std::size_t offset, const BlockParameterReader& parameters,
                      bool veltraTube, std::uint8_t numBulbs = kAllBulbs);
};

} // namespace TLX60
