#pragma once

// One value that a parameter reply carries for one parameter of a model: the key, the value in the
// type of the model's parameter, and a display format to set with it (empty: the format stays).

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace TLX60 {

using ParameterValue =
    std::variant<bool, std::uint8_t, std::uint16_t, std::uint32_t, float, double, std::wstring>;

struct ParameterWrite {
    std::wstring key;
    ParameterValue value;
    std::wstring format;

    bool operator==(const ParameterWrite&) const = default;
};

// The writes of one block, in the order the model receives them.
using ParameterWrites = std::vector<ParameterWrite>;

} // namespace TLX60
