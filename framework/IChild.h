#pragma once

#include "platform/system/Export.h"

#include <string>

namespace ORVANTA_CMN {

// An object handed out as the child of another, found by name.
class ORVANTA_EXPORT IChild {
public:
    virtual ~IChild() = default;
};

class ORVANTA_EXPORT IChildAccessor {
public:
    virtual ~IChildAccessor() = default;
    virtual IChild& retrieveChild(const std::wstring& name) = 0;
};

} // namespace ORVANTA_CMN
