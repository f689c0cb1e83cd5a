#pragma once

#include <string>

namespace KV_COMMON {

// The name and description a user gave one test method of a bath.
struct MethodUserInfo {
    std::wstring name;
    std::wstring description;
};

} // namespace KV_COMMON
