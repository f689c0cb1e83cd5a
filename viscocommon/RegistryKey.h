#pragma once

// The registry wrapper of the window-based libraries and modules: opens one key given as path components
// below a root, optionally creating what is missing, and reads and writes typed values of it.
// Every operation answers a Windows error number (0 for success) and none throws. Not copied, not
// thread-safe: callers that share one wrapper take Lock()/Unlock() around their use.

#include "platform/system/Export.h"
#include "platform/system/Registry.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class ORVANTA_EXPORT RegistryKey {
public:
    using Error = platform::registry::Error;

    static constexpr Error kBusy = 170; // a key (OpenPath) or a sub-key (OpenSubKey) is already open
    // What the last create step of OpenPath found.
    static constexpr std::uint32_t kCreatedNewKey = 1;
    static constexpr std::uint32_t kOpenedExistingKey = 2;

    RegistryKey() = default;
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    // Closes whatever is still open.
    ~RegistryKey();

    // Opens root\components[0]\...\components[n-1], creating missing components when create is set.
    // Only the last key stays open; an empty component opens the same key again. On failure no key
    // is open and the failing step's error is returned.
    Error OpenPath(platform::registry::Key root, const std::vector<std::wstring>& components, bool create,
                   std::uint32_t access);
    Error OpenPath(platform::registry::Key root, const wchar_t* const* components, int count, bool create,
                   std::uint32_t access);
    // Closes the open key (6 when none is open).
    Error Close();

    // Opens the named key below the open one and makes it the open key until CloseSubKey; on
    // failure the key open before stays open.
    Error OpenSubKey(std::wstring_view name, std::uint32_t access);
    // Makes the key open before OpenSubKey the open key again; 0 when no sub-key is open.
    Error CloseSubKey();

    // The name of the index-th sub-key (value) of the open key into name, a buffer of *length wide
    // characters; *length then holds the name's length without its terminator. 234 when the buffer
    // is too small, 259 past the last one.
    Error EnumKey(std::uint32_t index, wchar_t* name, std::uint32_t* length);
    Error EnumValue(std::uint32_t index, wchar_t* name, std::uint32_t* length);

    // Queries answer 1012 when the value cannot be read or has another type or size; the
    // out-parameter is then unchanged.
    Error QueryDWORD(std::wstring_view name, std::uint32_t& value);
    Error SetDWORD(std::wstring_view name, std::uint32_t value);
    // A double as an 8-byte binary value in the machine's byte order.
    Error QueryDouble(std::wstring_view name, double& value);
    Error SetDouble(std::wstring_view name, double value);
    // Two 32-bit words as an 8-byte binary value, words[0] (the low word) first.
    Error QueryBinary64(std::wstring_view name, std::array<std::uint32_t, 2>& words);
    Error SetBinary64(std::wstring_view name, const std::array<std::uint32_t, 2>& words);
    // A string value of at most maxLength characters (UTF-16 units); a longer one answers 1012.
    Error QueryString(std::wstring_view name, std::wstring& value, std::uint32_t maxLength);
    // Writes the first length characters of text as a string value.
    Error SetString(std::wstring_view name, std::wstring_view text, std::uint32_t length);

    bool Lock();
    bool Unlock();

    // The registry's answer to the last call made on behalf of the wrapper.
    Error LastResult() const { return m_lastResult; }
    // kCreatedNewKey or kOpenedExistingKey for the last component created by OpenPath; 0 before.
    std::uint32_t Disposition() const { return m_disposition; }

private:
    template <class Components> Error openComponents(platform::registry::Key root, const Components& components,
                                                     bool create, std::uint32_t access);
    // Reads the value when it has this type and exactly size bytes.
    Error queryFixed(std::wstring_view name, std::uint32_t type, void* data, std::uint32_t size);
    Error record(Error result) { return m_lastResult = result; }

    platform::registry::Key m_parent = nullptr;   // the key the next component opens below, while opening
    platform::registry::Key m_key = nullptr;      // the open key
    platform::registry::Key m_savedKey = nullptr; // the key open before OpenSubKey
    std::uint32_t m_disposition = 0;
    Error m_lastResult = 0;
    std::recursive_mutex m_lock; // re-entered by the thread that holds it, like a critical section
};
