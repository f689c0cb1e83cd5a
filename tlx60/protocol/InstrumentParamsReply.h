#pragma once

#include "platform/system/Export.h"
#include "tlx60/protocol/ParameterWrite.h"

#include <cstdint>
#include <string_view>

namespace TLX60 {

// The reply to "QPI": the instrument's address, its user ID and the name of its remote client.
// Bytes: the address value, the length n of the ID, one unused byte, then a UTF-16 text (high byte
// first, as the "ID" and "PN" commands send it) whose first n characters are the ID and the rest the
// remote client's name.
class ORVANTA_EXPORT InstrumentParamsReply {
public:
    // Stored as the address of an instrument whose address value is not 0 to 15.
    static constexpr std::uint8_t kNoAddress = 0xFF;

    // data: the reply after "QPI". Writes "Instrument Address" (the address character's code),
    // "Instrument ID" and "Ethernet Port Name", in that order. Throws HVXCMN::HVXConversionException
    // when the three leading bytes are missing, the text is not UTF-16 or the ID would run past it.
    static ParameterWrites decode(std::wstring_view data);
};

} // namespace TLX60
