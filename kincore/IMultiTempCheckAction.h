#pragma once

#include "platform/system/Export.h"

#include <string>

namespace KV_COMMON {

// Offered by a check-standard test action so that the known value follows the test temperature:
// before each temperature other than the resting one the test selects the known value named by the
// designator, a blank and a number counting from 2.
class ORVANTA_EXPORT IMultiTempCheckAction {
public:
    virtual ~IMultiTempCheckAction() = default;
    virtual std::wstring knownValueClassification() = 0;
    virtual std::wstring knownValueDesignator() = 0;
    virtual void selectKnownValue(const std::wstring& key) = 0;
};

} // namespace KV_COMMON
