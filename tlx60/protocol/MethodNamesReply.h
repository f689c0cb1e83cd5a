#pragma once

#include "platform/system/Export.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace TLX60 {

// The reply to "QMN": the names users gave test methods. The bytes are a text of one character per
// byte, a sequence of records: the method identifier, the bath number (1 or 2), the name, a NUL,
// the description, a NUL. What follows the last NUL is not a record.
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
    // HVXCMN::HVXConversionException for a bath number other than 1 or 2 and for a record cut off
    // before its description's NUL.
    static std::vector<Record> decode(std::wstring_view data);
};

} // namespace TLX60
