#pragma once

#include "platform/system/Export.h"

#include <map>
#include <string>

namespace ORVANTA_CMN {

// Factory defaults of parameter groups, offered by an instrument that has them; found on an
// instrument by dynamic cast. User-interface thread.
class ORVANTA_EXPORT IDefaultInfoProvider {
public:
    virtual ~IDefaultInfoProvider() = default;
    // Sets result[key] to the default text of each parameter of the group (a method's group is
    // addressed as the method name, U+000B and the group) on that element; entries already in the
    // map are replaced, none removed. False when the instrument has no defaults for the group.
    virtual bool getDefaultValues(const std::wstring& path, std::map<std::wstring, std::wstring>& result,
                                  unsigned element) const = 0;
    // Whether defaults exist for parameters of the classification.
    virtual bool isDefaultable(const std::wstring& classification) const = 0;
};

} // namespace ORVANTA_CMN
