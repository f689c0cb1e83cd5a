#pragma once

#include "platform/system/Export.h"

#include <string>

namespace KV_COMMON {

// Takes the display name and description text a user gave a test method.
class ORVANTA_EXPORT IMethodUserInfoRecipient {
public:
    virtual ~IMethodUserInfoRecipient() = default;
    // An empty name puts the built-in texts back.
    virtual void addMethodUserInfo(const std::wstring& name, const std::wstring& description) = 0;
};

} // namespace KV_COMMON
