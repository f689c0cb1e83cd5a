#pragma once

#include "platform/system/Export.h"
#include "tlx60/protocol/ParameterBlock.h"

#include <cstddef>
#include <cstdint>

namespace TLX60 {

class BlockParameterReader;

// The parameter block of one test method, sent by "CMP" (a method of the instrument's table) and by
// "CSM" (the method of the test about to run): restricted timing from byte 0, test parameters from
// byte 20, the wash record from byte 56, drop criteria from byte 88 and, for firmware above 1.15, the
// twenty test temperatures from byte 120. Fields a masked tube lacks stay 0 and are not read.
class ORVANTA_EXPORT MethodParameterBlock {
public:
    static constexpr std::size_t kSize = 120;
    static constexpr std::size_t kSizeWithTestTemperatures = 280;
    static constexpr std::uint8_t kAllBulbs = 255;

    // 280 bytes above firmware 1.15, else 120.
    static std::size_t sizeFor(double firmwareVersion);

    // numBulbs: fields of bulbs above it stay 0; veltraTube: the B-pipe fields stay 0.
    // "Preheat Temperature" goes in hundredths truncated toward zero; it is refused outside its
    // item's range, or, for a method that does not preheat (the instrument then ignores it), outside
    // 0 to 225 degrees. Throws HVXCMN::HVXInvalidArgumentException for a value that is refused or
    // missing.
    static ParameterBlock build(const BlockParameterReader& values, double firmwareVersion,
                                std::uint8_t numBulbs = kAllBulbs, bool veltraTube = false);
};

} // namespace TLX60
