#pragma once

// A 128-bit identifier of a sample row, written in the registry form
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (upper-case hexadecimal).

#include "platform/system/Export.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class ORVANTA_EXPORT Guid {
public:
    // All zero.
    Guid() = default;
    // A new random identifier (version 4); any thread.
    static Guid create();
    // The registry form, braces optional, either letter case; nothing for any other text.
    static std::optional<Guid> parse(std::wstring_view text);
    // The same from narrow text, as the database stores it.
    static std::optional<Guid> parse(std::string_view text);

    std::wstring toString() const;
    // In the order the text shows them.
    const std::array<std::uint8_t, 16>& bytes() const { return m_bytes; }

    friend bool operator==(const Guid&, const Guid&) = default;

private:
    template <class Char>
    static std::optional<Guid> parseText(std::basic_string_view<Char> text);

    std::array<std::uint8_t, 16> m_bytes{};
};
