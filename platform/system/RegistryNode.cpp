/*
 * Implements the key tree's lookups and edits as linear searches through each node's vectors, with
 * names matched by namesEqual after folding case one character at a time. Additions go to the end
 * and removals close the gap, so the creation order survives. The pointers and references handed
 * out point into those vectors, so adding or removing a sibling may invalidate them.
 */
#include "platform/system/RegistryNode.h"

#include <algorithm>
#include <cwctype>

namespace platform::registry::detail {

namespace {

// Ranges are tested in rising order, and each fixed range returns before towupper, so its result
// does not depend on the locale.
wchar_t foldName(wchar_t c) {
    if (c < 0x80)
        return (c >= L'a' && c <= L'z') ? wchar_t(c - 0x20) : c;
    // Latin-1 letters (but not the multiplication and division signs).
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return wchar_t(c - 0x20);
    // Covers U+00FF too, whose capital U+0178 lies outside Latin-1: it stays as it is and equals
    // itself alone.
    if (c < 0x100)
        return c;
    // Cyrillic: the Russian resources name keys and values in it.
    if (c >= 0x430 && c <= 0x44F)
        return wchar_t(c - 0x20);
    // These capitals lie 0x50 lower, not 0x20: U+0451 becomes U+0401.
    if (c >= 0x450 && c <= 0x45F)
        return wchar_t(c - 0x50);
    if (c >= 0x400 && c <= 0x42F)
        return c;
    return wchar_t(std::towupper(wint_t(c)));
}

// A template so that the const and non-const findChild share one search; the pointer returned is
// const when Node is.
template <class Node> auto* findChildIn(Node& node, std::wstring_view childName) {
    auto it = std::find_if(node.children.begin(), node.children.end(),
                           [&](const RegistryNode& child) { return namesEqual(child.name, childName); });
    return it == node.children.end() ? nullptr : &*it;
}

template <class Node> auto* findValueIn(Node& node, std::wstring_view valueName) {
    auto it = std::find_if(node.values.begin(), node.values.end(),
                           [&](const RegistryValue& value) { return namesEqual(value.name, valueName); });
    return it == node.values.end() ? nullptr : &*it;
}

} // namespace

// The sizes must match first, because std::equal reads as many characters from b as a has.
bool namesEqual(std::wstring_view a, std::wstring_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return foldName(x) == foldName(y);
           });
}

RegistryNode* RegistryNode::findChild(std::wstring_view childName) {
    return findChildIn(*this, childName);
}

const RegistryNode* RegistryNode::findChild(std::wstring_view childName) const {
    return findChildIn(*this, childName);
}

RegistryNode& RegistryNode::childFor(std::wstring_view childName, bool* created) {
    if (RegistryNode* child = findChild(childName)) {
        if (created)
            *created = false;
        return *child;
    }
    RegistryNode& child = children.emplace_back();
    child.name = childName;
    // A key made below a volatile one is volatile too.
    child.isVolatile = isVolatile;
    if (created)
        *created = true;
    return child;
}

bool RegistryNode::removeChild(std::wstring_view childName) {
    auto it = std::find_if(children.begin(), children.end(),
                           [&](const RegistryNode& child) { return namesEqual(child.name, childName); });
    if (it == children.end())
        return false;
    children.erase(it);
    return true;
}

RegistryValue* RegistryNode::findValue(std::wstring_view valueName) {
    return findValueIn(*this, valueName);
}

const RegistryValue* RegistryNode::findValue(std::wstring_view valueName) const {
    return findValueIn(*this, valueName);
}

void RegistryNode::setValue(std::wstring_view valueName, std::uint32_t type, std::vector<std::uint8_t> data) {
    RegistryValue* value = findValue(valueName);
    if (!value) {
        value = &values.emplace_back();
        value->name = valueName;
    }
    value->type = type;
    value->data = std::move(data);
}

bool RegistryNode::removeValue(std::wstring_view valueName) {
    auto it = std::find_if(values.begin(), values.end(),
                           [&](const RegistryValue& value) { return namesEqual(value.name, valueName); });
    if (it == values.end())
        return false;
    values.erase(it);
    return true;
}

// An empty path gives this node itself.
RegistryNode* RegistryNode::find(const std::vector<std::wstring>& path) {
    RegistryNode* node = this;
    for (const std::wstring& component : path) {
        node = node->findChild(component);
        if (!node)
            return nullptr;
    }
    return node;
}

} // namespace platform::registry::detail
