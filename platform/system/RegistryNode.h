#pragma once

// In-memory form of one registry root: a tree of keys, each with its values, both kept in the order
// they were created. Internal to the registry; not exported.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::registry::detail {

// Case-insensitive comparison of key and value names: ASCII, Latin-1 and Cyrillic are folded the
// same way everywhere, other letters by the C library.
bool namesEqual(std::wstring_view a, std::wstring_view b);

struct RegistryValue {
    std::wstring name;
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;

    bool operator==(const RegistryValue&) const = default;
};

struct RegistryNode {
    std::wstring name;
    std::vector<RegistryValue> values;
    std::vector<RegistryNode> children;
    // Kept in memory only and never written to the file.
    bool isVolatile = false;

    RegistryNode* findChild(std::wstring_view childName);
    const RegistryNode* findChild(std::wstring_view childName) const;
    // Returns the child, creating it at the end of the children when missing.
    RegistryNode& childFor(std::wstring_view childName, bool* created = nullptr);
    // Removes the child with its sub-tree; false when there is none.
    bool removeChild(std::wstring_view childName);

    RegistryValue* findValue(std::wstring_view valueName);
    const RegistryValue* findValue(std::wstring_view valueName) const;
    // Replaces the data of an existing value (keeping its place and the case of its name) or appends it.
    void setValue(std::wstring_view valueName, std::uint32_t type, std::vector<std::uint8_t> data);
    bool removeValue(std::wstring_view valueName);

    // Follows the path of key names from this node; null when a key on the way is missing.
    RegistryNode* find(const std::vector<std::wstring>& path);
};

} // namespace platform::registry::detail
