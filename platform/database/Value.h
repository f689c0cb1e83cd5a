#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace platform::database {

using Blob = std::vector<std::uint8_t>;

// A value bound to a placeholder or read from a column. std::monostate is SQL NULL. Text is either
// UTF-8 (std::string) or the suite's wide text (std::wstring); both are stored as the same TEXT.
// Columns read back give UTF-8 text.
using Value = std::variant<std::monostate, std::int64_t, double, std::string, std::wstring, Blob>;

inline constexpr std::monostate kNull{};

} // namespace platform::database
