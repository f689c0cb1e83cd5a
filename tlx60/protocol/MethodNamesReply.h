#pragma once

#include "platform/system/Export.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace TLX60 {

// The reply to "QMN": the names users gave test methods. The bytes are a UTF-16 text (high byte
// first, as the "MN" command writes the names), a sequence of records of 16-bit characters: the
// method identifier, the bath number (1 or 2), the name, a NUL, the description, a NUL. What follows
// the last NUL is not a record.
class ORVANTA_EXPORT MethodNamesReply {
public:
    struct Record {
        std::uint16_t methodId = 0;
        // 0 or 1.
        std::uint8_t bath = 0;
        std::wstring name;
        std::wstring description;

        bool operator==(const Record&) const = default;
    };

    // data: the reply after "QMN". The whole text is checked first: throws
    // HVXCMN::HVXConversionException for a text that is not UTF-16, a bath number other than 1 or 2
    // and a record cut off before its description's NUL.
    static std::vector<Record> decode(std::wstring_view data);
};

} // namespace TLX60
