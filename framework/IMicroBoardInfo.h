#pragma once

#include "platform/system/Export.h"

#include <string>

namespace ORVANTA_CMN {

// One micro board of an instrument as its inventory reports it.
class ORVANTA_EXPORT IMicroBoardInfo {
public:
    virtual ~IMicroBoardInfo() = default;
    virtual std::wstring boardName() const = 0;
    virtual std::wstring revision() const = 0; // two characters
    virtual std::wstring firmwareVersion() const = 0;
    virtual std::wstring options() const = 0;
};

} // namespace ORVANTA_CMN
