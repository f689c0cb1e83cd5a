/*
 * Thin wrappers over the model's range helpers; the 8-bit one swaps its arguments, because the
 * helper takes the lowest first.
 */
#include "tlx60/driver/RangeLists.h"

#include "tlx60/model/ParameterRanges.h"

namespace TLX60 {

std::vector<std::wstring> MakeUINT8Range(std::uint8_t highest, std::uint8_t lowest) {
    return makeUInt8Range(lowest, highest);
}

std::vector<std::wstring> MakeUINT16Range(std::uint16_t highest) {
    return makeUInt16Range(highest);
}

} // namespace TLX60
