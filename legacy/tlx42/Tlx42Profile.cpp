/*
 * Gathers the TLX-42's identity, status layout, warm-up curve, record form and text functions into
 * the one profile that the shared legacy driver works from.
 */
#include "legacy/tlx42/Tlx42Profile.h"

#include "legacy/tlx42/Tlx42Texts.h"

namespace LX_42 {

const LX_41::LegacyProfile& Tlx42Profile() {
    // Built on the first call and kept until the program ends, so callers may hold its address.
    // The values are positional and must follow LegacyProfile's member order.
    static const LX_41::LegacyProfile profile{L"LX42",
                                              L"FQMTLX42DL02.04Simulator ",
                                              kTlx42Status,
                                              204,
                                              false,
                                              true,
                                              true,
                                              kTlx42WarmUp,
                                              LX_41::RecordLayout::tlx42,
                                              GetErrorText,
                                              GetTubeStateText,
                                              FormatBitNames};
    return profile;
}

} // namespace LX_42
