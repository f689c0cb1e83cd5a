#pragma once

// The suite's registry: hierarchical keys with typed values under the machine and user roots,
// kept in two .reg text files under the data folder (registry/machine.reg and registry/user.reg)
// and shared between processes. Functions return the Windows error numbers the suite stores and
// tests for.
//
// Every change is written to the file at once (a temporary file written, flushed to the disk and
// renamed over it; the folder flushed too) under a lock on a ".lock" file beside it, after reading the
// changes of other processes, so none is lost: once a change returned kSuccess it survives a crash
// of the program. Inside a Batch the changes are stored at the batch's end instead (see there). Reads
// pick up other processes' changes at once (a counter in the lock file, shared by mapping it), and
// edits made by other means within a second. Handles name their key by path, so they stay valid whatever
// reloads; a handle whose key was deleted gives kKeyDeleted. All functions may be called from any
// thread. The data folder is read from ORVANTA_HOME on first use.

#include "platform/system/Export.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace platform::registry {

using Error = std::uint32_t;
constexpr Error kSuccess = 0;
constexpr Error kFileNotFound = 2;   // key or value missing
constexpr Error kPathNotFound = 3;
constexpr Error kAccessDenied = 5;
constexpr Error kInvalidHandle = 6;
constexpr Error kInvalidParameter = 87;
constexpr Error kMoreData = 234;     // buffer too small; the size needed is returned
constexpr Error kNoMoreItems = 259;  // enumeration past the end
constexpr Error kCantRead = 1012;
constexpr Error kKeyDeleted = 1018;
// The store's file cannot be written; nothing was changed.
constexpr Error kCantWrite = 1013;
// readString or readDword of a value stored with another type.
constexpr Error kUnsupportedType = 1630;

// Value types with their Windows numbers.
enum ValueType : std::uint32_t {
    kNone = 0,
    kString = 1,       // REG_SZ: UTF-16LE with its terminating zero
    kExpandString = 2, // REG_EXPAND_SZ
    kBinary = 3,       // REG_BINARY
    kDword = 4,        // REG_DWORD: 4 bytes little-endian
    kMultiString = 7,  // REG_MULTI_SZ: UTF-16LE strings, each zero-terminated, then one more zero
};

// Access masks with their Windows values; KEY_WOW64_32KEY is accepted and has no effect.
constexpr std::uint32_t kKeyQueryValue = 0x0001;
constexpr std::uint32_t kKeySetValue = 0x0002;
constexpr std::uint32_t kKeyCreateSubKey = 0x0004;
constexpr std::uint32_t kKeyEnumerateSubKeys = 0x0008;
constexpr std::uint32_t kKeyWow64_32Key = 0x0200;
constexpr std::uint32_t kKeyRead = 0x20019;
constexpr std::uint32_t kKeyWrite = 0x20006;
constexpr std::uint32_t kKeyAllAccess = 0xF003F;

// An open key, like a Windows HKEY. The two roots are predefined and closing them does nothing.
struct KeyData;
using Key = KeyData*;
ORVANTA_EXPORT extern Key const kLocalMachine;
ORVANTA_EXPORT extern Key const kCurrentUser;

// Key and value names are case-insensitive and case-preserving; a path separates keys by backslashes.
ORVANTA_EXPORT Error createKey(Key parent, std::wstring_view subKey, std::uint32_t access, Key* result,
                               bool* created = nullptr);
ORVANTA_EXPORT Error openKey(Key parent, std::wstring_view subKey, std::uint32_t access, Key* result);
ORVANTA_EXPORT Error closeKey(Key key);

// With data null, size receives the size needed. A buffer too small gives kMoreData and the size needed.
ORVANTA_EXPORT Error queryValue(Key key, std::wstring_view name, std::uint32_t* type, void* data,
                                std::uint32_t* size);
ORVANTA_EXPORT Error setValue(Key key, std::wstring_view name, std::uint32_t type, const void* data,
                              std::uint32_t size);
ORVANTA_EXPORT Error deleteValue(Key key, std::wstring_view name);

// Names by index, in the order they were created; kNoMoreItems past the end.
ORVANTA_EXPORT Error enumKey(Key key, std::uint32_t index, std::wstring* name);
ORVANTA_EXPORT Error enumValue(Key key, std::uint32_t index, std::wstring* name, std::uint32_t* type = nullptr);

// Deletes the sub-key with all its sub-keys and values. The parent's access rights do not matter.
// An empty sub-key empties the key itself, which needs kKeySetValue.
ORVANTA_EXPORT Error deleteTree(Key parent, std::wstring_view subKey);

// Conveniences for the platform's own users and tests: typed reads and writes by full path.
ORVANTA_EXPORT Error readString(Key root, std::wstring_view path, std::wstring_view name, std::wstring* value);
ORVANTA_EXPORT Error writeString(Key root, std::wstring_view path, std::wstring_view name, std::wstring_view value);
ORVANTA_EXPORT Error readDword(Key root, std::wstring_view path, std::wstring_view name, std::uint32_t* value);
ORVANTA_EXPORT Error writeDword(Key root, std::wstring_view path, std::wstring_view name, std::uint32_t value);

// UTF-16LE encoding of registry text data, with the terminating zero.
ORVANTA_EXPORT std::vector<std::uint8_t> toRegistryText(std::wstring_view text);
ORVANTA_EXPORT std::wstring fromRegistryText(const std::uint8_t* data, std::size_t size);

// Serial ports. HARDWARE\DEVICEMAP\SERIALCOMM under the machine root is kept in memory only and
// filled on first use of the registry: one REG_SZ value per port, named after the device path
// ("/dev/ttyUSB0") with the port's name as data ("COM1"). The system's serial devices are numbered
// COM1, COM2, ... in name order; the REG_SZ values "COMn" under kSerialPortsSettingPath (machine
// root) add devices under those names (a pseudo-terminal in a test, for example) and take precedence.
constexpr std::wstring_view kSerialCommPath = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";
constexpr std::wstring_view kSerialPortsSettingPath =
    L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0\\Platform\\SerialPorts";

// Fills SERIALCOMM again from the system and the setting.
ORVANTA_EXPORT Error refreshSerialDevices();
// The device path of a port name ("COM3" or "\\.\COM3", any case); fills SERIALCOMM again once when
// the name is not there. Null when no device has that name.
ORVANTA_EXPORT std::optional<std::string> serialDevicePath(std::wstring_view comName);

// A registry file that did not read cleanly (a line that cannot be read, a file cut short, bytes
// that are no registry file). What could be read is used. The file's bytes are first kept beside it,
// as "<file>.damaged-<UTC time>", and only then may a change replace the file; when no copy can be
// made, changes to that root fail with kCantWrite rather than lose what could not be read.
struct Damage {
    std::filesystem::path file;
    std::filesystem::path keptAs; // empty when no copy could be made
    std::size_t line = 0;         // the first line not read as written, from 1
};
using DamageHandler = std::function<void(const Damage&)>;

// Receives each damaged file when the process reads it (both files are read at the registry's first
// use, and again whenever another process changed them), on the thread that read it and outside the
// registry's lock; never while the reading thread's Batch holds the files (then after it). Damage
// found before a handler is set is handed to it when it is set.
ORVANTA_EXPORT void setDamageHandler(DamageHandler handler);

// The system's reason for the calling thread's last kCantWrite (a file, its lock or its folder that
// could not be written: "No space left on device" on a full disk); empty when the store refused on
// its own (no data folder, a damaged file kept from being overwritten).
ORVANTA_EXPORT std::error_code lastWriteFailure();

// Drops everything cached (trees, the data folder, undelivered damage), so that the next call reads
// ORVANTA_HOME and the files again. Open handles stay valid. For tests, which point ORVANTA_HOME at a
// fresh folder. The first use afterwards also removes the temporary files a killed writer left.
ORVANTA_EXPORT void resetForTests();

// Stores the changes the thread makes while it is open in one write of each file, at its end, instead
// of one write per change: for set-ups that make hundreds of changes. Until then the files stay as
// they were (other processes see none of the changes; a crash loses them all and leaves the files
// whole), while this process sees them at once. From its first change to its end the batch holds the
// files' locks: other processes' changes, and other threads' of this process, wait for its end. So a
// batch is short and never waits for another thread or process. A batch opened while the thread has
// one open joins it: the outermost stores. Used on the thread that opened it.
class ORVANTA_EXPORT Batch {
public:
    Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
    // Stores as commit() does (the outermost only); a failure is lost here, so callers that need to
    // know call commit() first.
    ~Batch();

    // Stores the changes made so far, the batch staying open for more. kSuccess once the files hold
    // them; kCantWrite when a file could not be written, whose changes are then dropped from memory too
    // (the process sees the file as it is). Inside another batch, stores nothing and gives kSuccess:
    // the outermost batch stores.
    Error commit();
};

// RAII owner of an open key.
class UniqueKey {
public:
    UniqueKey() = default;
    explicit UniqueKey(Key key) : m_key(key) {}
    UniqueKey(const UniqueKey&) = delete;
    UniqueKey& operator=(const UniqueKey&) = delete;
    UniqueKey(UniqueKey&& other) noexcept : m_key(other.release()) {}
    UniqueKey& operator=(UniqueKey&& other) noexcept {
        reset(other.release());
        return *this;
    }
    ~UniqueKey() { reset(); }

    Key get() const { return m_key; }
    Key* out() {
        reset();
        return &m_key;
    }
    Key release() {
        Key k = m_key;
        m_key = nullptr;
        return k;
    }
    void reset(Key key = nullptr) {
        if (m_key)
            closeKey(m_key);
        m_key = key;
    }
    explicit operator bool() const { return m_key != nullptr; }

private:
    Key m_key = nullptr;
};

} // namespace platform::registry
