/*
 * Reads and writes registry values through one current key, m_key. OpenPath walks a path component
 * by component and leaves only the last key open; OpenSubKey goes one level down and keeps the
 * previous key in m_savedKey until CloseSubKey returns to it. Enumeration, queries and settings
 * work on whichever key is current, so a path has to be opened first. Results of these registry
 * calls pass through record(), while a failed typed query gives its caller just kCantRead.
 */
#include "viscocommon/RegistryKey.h"

#include <algorithm>
#include <cstring>

namespace reg = platform::registry;

namespace {

constexpr std::uint32_t kDwordSize = 4;
constexpr std::uint32_t kBinary64Size = 8;

// The wrapper reads names into the caller's buffer, terminated, as Windows does.
reg::Error copyName(const std::wstring& found, wchar_t* name, std::uint32_t* length) {
    // On entry *length is the size of the buffer, on success the characters without the
    // terminator: "Tray" needs at least 5 and sets 4. A loop over the index therefore has to set
    // *length again before each call. On kMoreData nothing is written.
    if (found.size() + 1 > *length)
        return reg::kMoreData;
    std::copy(found.begin(), found.end(), name);
    name[found.size()] = L'\0';
    *length = static_cast<std::uint32_t>(found.size());
    return reg::kSuccess;
}

} // namespace

RegistryKey::~RegistryKey() {
    // Unlike the wrapper this one replaces, nothing is left open: an open handle is a leak here.
    if (m_key)
        reg::closeKey(m_key);
    if (m_savedKey)
        reg::closeKey(m_savedKey);
}

// Opens each component below the one before and then closes that one, so for A, B, C only C is
// open at the end. An empty list succeeds with no key open. With create, m_disposition ends up
// describing the last component.
template <class Components>
RegistryKey::Error RegistryKey::openComponents(reg::Key root, const Components& components, bool create,
                                               std::uint32_t access) {
    if (m_key)
        return kBusy;
    m_parent = root;
    m_key = nullptr;
    for (const std::wstring_view component : components) {
        reg::Key next = nullptr;
        Error result;
        if (create) {
            bool created = false;
            result = reg::createKey(m_parent, component, access, &next, &created);
            if (result == reg::kSuccess)
                m_disposition = created ? kCreatedNewKey : kOpenedExistingKey;
        } else {
            result = reg::openKey(m_parent, component, access, &next);
        }
        record(result);
        // Done before the result is looked at, so that a failed step does not leave its parent
        // open.
        reg::closeKey(m_parent); // no effect on a root
        m_parent = nullptr;
        if (result != reg::kSuccess) {
            // After the first component m_key still holds the parent just closed; cleared, it is
            // not closed again by the destructor.
            m_key = nullptr;
            return result;
        }
        m_parent = next;
        m_key = next;
    }
    m_parent = nullptr;
    return reg::kSuccess;
}

RegistryKey::Error RegistryKey::OpenPath(reg::Key root, const std::vector<std::wstring>& components, bool create,
                                         std::uint32_t access) {
    return openComponents(root, components, create, access);
}

RegistryKey::Error RegistryKey::OpenPath(reg::Key root, const wchar_t* const* components, int count, bool create,
                                         std::uint32_t access) {
    std::vector<std::wstring_view> views;
    for (int i = 0; components && i < count; ++i)
        views.emplace_back(components[i] ? components[i] : L""); // null: the same key again
    return openComponents(root, views, create, access);
}

// The key is kept when closing fails. While a subkey is open, it is the subkey that is closed
// here.
RegistryKey::Error RegistryKey::Close() {
    const Error result = record(reg::closeKey(m_key));
    if (result == reg::kSuccess)
        m_key = nullptr;
    return result;
}

// Only one level can be saved, so a second call before CloseSubKey gives kBusy. On failure the
// current key stays as it was and m_savedKey is cleared, so another name can be tried.
RegistryKey::Error RegistryKey::OpenSubKey(std::wstring_view name, std::uint32_t access) {
    if (m_savedKey)
        return kBusy;
    m_savedKey = m_key;
    reg::Key subKey = nullptr;
    const Error result = record(reg::openKey(m_savedKey, name, access, &subKey));
    if (result == reg::kSuccess) {
        m_key = subKey;
    } else {
        m_key = m_savedKey;
        m_savedKey = nullptr;
    }
    return result;
}

RegistryKey::Error RegistryKey::CloseSubKey() {
    if (!m_savedKey)
        return reg::kSuccess;
    const Error result = record(reg::closeKey(m_key));
    if (result == reg::kSuccess) {
        m_key = m_savedKey;
        m_savedKey = nullptr;
    }
    return result;
}

RegistryKey::Error RegistryKey::EnumKey(std::uint32_t index, wchar_t* name, std::uint32_t* length) {
    if (!name || !length)
        return record(reg::kInvalidParameter);
    std::wstring found;
    if (const Error result = record(reg::enumKey(m_key, index, &found)))
        return result;
    return record(copyName(found, name, length));
}

RegistryKey::Error RegistryKey::EnumValue(std::uint32_t index, wchar_t* name, std::uint32_t* length) {
    if (!name || !length)
        return record(reg::kInvalidParameter);
    std::wstring found;
    if (const Error result = record(reg::enumValue(m_key, index, &found)))
        return result;
    return record(copyName(found, name, length));
}

// A missing value, another type and another size all give kCantRead. data is written only after
// these checks, so the caller's value survives a failure. size must not exceed the 8 bytes of
// buffer.
RegistryKey::Error RegistryKey::queryFixed(std::wstring_view name, std::uint32_t type, void* data,
                                           std::uint32_t size) {
    std::uint8_t buffer[kBinary64Size];
    std::uint32_t storedType = reg::kNone;
    std::uint32_t storedSize = size;
    const Error result = record(reg::queryValue(m_key, name, &storedType, buffer, &storedSize));
    if (result != reg::kSuccess || storedType != type || storedSize != size)
        return reg::kCantRead;
    std::memcpy(data, buffer, size);
    return reg::kSuccess;
}

RegistryKey::Error RegistryKey::QueryDWORD(std::wstring_view name, std::uint32_t& value) {
    std::uint8_t bytes[kDwordSize];
    if (const Error result = queryFixed(name, reg::kDword, bytes, kDwordSize))
        return result;
    value = std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
            std::uint32_t(bytes[3]) << 24; // REG_DWORD is little-endian
    return reg::kSuccess;
}

RegistryKey::Error RegistryKey::SetDWORD(std::wstring_view name, std::uint32_t value) {
    // 0x0102 is stored as the bytes 02 01 00 00 on any machine, the order QueryDWORD puts together
    // again.
    const std::uint8_t bytes[kDwordSize] = {std::uint8_t(value), std::uint8_t(value >> 8), std::uint8_t(value >> 16),
                                            std::uint8_t(value >> 24)};
    return record(reg::setValue(m_key, name, reg::kDword, bytes, kDwordSize));
}

RegistryKey::Error RegistryKey::QueryDouble(std::wstring_view name, double& value) {
    static_assert(sizeof(double) == kBinary64Size);
    return queryFixed(name, reg::kBinary, &value, kBinary64Size);
}

// The bytes are stored as they lie in memory, with the type and size SetBinary64 uses, so
// QueryBinary64 can read a stored double as two words.
RegistryKey::Error RegistryKey::SetDouble(std::wstring_view name, double value) {
    return record(reg::setValue(m_key, name, reg::kBinary, &value, kBinary64Size));
}

RegistryKey::Error RegistryKey::QueryBinary64(std::wstring_view name, std::array<std::uint32_t, 2>& words) {
    static_assert(sizeof(words) == kBinary64Size);
    return queryFixed(name, reg::kBinary, words.data(), kBinary64Size);
}

RegistryKey::Error RegistryKey::SetBinary64(std::wstring_view name, const std::array<std::uint32_t, 2>& words) {
    return record(reg::setValue(m_key, name, reg::kBinary, words.data(), kBinary64Size));
}

// value changes only on success. A maxLength of 10 gives room for 22 bytes; the sum is done in 64
// bits so that a very large maxLength does not wrap round.
RegistryKey::Error RegistryKey::QueryString(std::wstring_view name, std::wstring& value, std::uint32_t maxLength) {
    // Room for maxLength UTF-16 units and the terminator; the size is asked first so that a huge
    // maximum costs nothing.
    const std::uint64_t room = 2 * std::uint64_t(maxLength) + 2;
    std::uint32_t type = reg::kNone;
    std::uint32_t size = 0;
    Error result = record(reg::queryValue(m_key, name, &type, nullptr, &size));
    if (result != reg::kSuccess || type != reg::kString || size > room)
        return reg::kCantRead;
    std::vector<std::uint8_t> buffer(size);
    // The value may have changed since its size was asked, so result and type are checked again
    // and the size from this call is the one decoded.
    result = record(reg::queryValue(m_key, name, &type, buffer.data(), &size));
    if (result != reg::kSuccess || type != reg::kString)
        return reg::kCantRead;
    value = reg::fromRegistryText(buffer.data(), size);
    return reg::kSuccess;
}

RegistryKey::Error RegistryKey::SetString(std::wstring_view name, std::wstring_view text, std::uint32_t length) {
    const std::vector<std::uint8_t> data = reg::toRegistryText(text.substr(0, length));
    return record(reg::setValue(m_key, name, reg::kString, data.data(), std::uint32_t(data.size())));
}

// None of the methods defined here takes the lock; callers put Lock and Unlock around the calls
// that belong together.
bool RegistryKey::Lock() {
    m_lock.lock();
    return true;
}

bool RegistryKey::Unlock() {
    m_lock.unlock();
    return true;
}
