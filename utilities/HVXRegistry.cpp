/*
 * Reads and writes typed registry values below one key that openKey() opens and closeKey() or the
 * destructor releases. Getters first probe a value for its type and size, then read it and check
 * the type again; setters turn the value into bytes and pass them to write(). Doubles, times and
 * durations all travel as eight little-endian bytes of binary data. Failures end in
 * throwFailure(), which raises an HVXArchiveException with a technical text and a user message.
 * determineExistance() works without the open key.
 */
#include "utilities/HVXRegistry.h"

#include "utilities/HVXException.h"
#include "utilities/StringUtilities.h"

#include <bit>
#include <locale>
#include <optional>

namespace HVXCMN {

namespace reg = platform::registry;

namespace {

constexpr const char* kModuleName = "hvxutilities";

// Every access mask asks for the 32-bit view of the registry; the platform accepts the bit.
constexpr std::uint32_t kViewFlag = reg::kKeyWow64_32Key;
// Names longer than this do not fit the enumeration buffer and fail with kMoreData.
constexpr std::size_t kNameBufferLength = 512;
constexpr std::uint32_t kInt64Size = 8;
constexpr std::uint32_t kDwordSize = 4;

// User messages of the string table.
constexpr unsigned kMsgOpenFailed = 300;
constexpr unsigned kMsgEnumerateKeysFailed = 301;
constexpr unsigned kMsgEnumerateValuesFailed = 302;
constexpr unsigned kMsgNotOpen = 303;
constexpr unsigned kMsgDeleteFailed = 304;
constexpr unsigned kMsgSetFailed = 305;
constexpr unsigned kMsgGetFailed = 306;

// The time and duration methods store raw tick counts. With a nanosecond build of the library,
// values already stored would be read a thousand times too small.
static_assert(boost::posix_time::time_duration::ticks_per_second() == 1'000'000,
              "stored times and durations count microseconds");

constexpr std::int64_t kMicrosecondsPerDay = 86'400'000'000;

// The classic locale keeps numbers in the technical text the same whatever locale the user has
// set.
template <class... Args> std::string technicalText(std::string_view format, const Args&... args) {
    std::string text;
    FormatStringA(text, format, &std::locale::classic(), args...);
    return text;
}

// Unlike the technical text, this one is formatted with the global locale in force at the time of
// the call.
template <class... Args> std::wstring userMessage(unsigned id, const Args&... args) {
    const std::locale global;
    std::wstring text;
    FormatStringW(text, id, kModuleName, &global, args...);
    return text;
}

// Without a code no tagErrorCode is attached, as for calls on an unopened key. The recorded throw
// site is this helper, so the technical text has to name the operation that failed.
[[noreturn]] void throwFailure(const std::string& technical, const std::wstring& message,
                               std::optional<reg::Error> code = std::nullopt) {
    HVXArchiveException exception(technical);
    exception << tagUserMessage(message);
    if (code)
        exception << tagErrorCode(*code);
    BOOST_THROW_EXCEPTION(exception);
}

// Each component is followed by a separator, also the last: {A, B} gives A\B\, and an empty path
// gives an empty string.
std::wstring joinPath(const std::vector<std::wstring>& path) {
    std::wstring joined;
    for (const std::wstring& component : path)
        joined += component + L'\\';
    return joined;
}

// Assembling by shifts makes the stored form independent of the host's byte order: 01 02 followed
// by six zeros gives 0x0201, or 513. The work is done unsigned so that the top byte can be shifted
// into the sign bit.
std::int64_t fromLittleEndian(const std::uint8_t (&bytes)[kInt64Size]) {
    std::uint64_t value = 0;
    for (unsigned i = 0; i < kInt64Size; ++i)
        value |= std::uint64_t(bytes[i]) << (8 * i);
    return static_cast<std::int64_t>(value);
}

void toLittleEndian(std::int64_t value, std::uint8_t (&bytes)[kInt64Size]) {
    const auto bits = static_cast<std::uint64_t>(value);
    for (unsigned i = 0; i < kInt64Size; ++i)
        bytes[i] = std::uint8_t(bits >> (8 * i));
}

// The date-time library's own count: Julian day number times a day's microseconds plus the time of
// day, with its codes for the special values. Stored values written elsewhere use the same count.
std::int64_t timeCount(const boost::posix_time::ptime& time) {
    using Adapter = boost::date_time::int_adapter<std::int64_t>;
    // The special values are sorted out first because they have no calendar day or time of day
    // from which a count could be computed.
    if (time.is_pos_infinity())
        return Adapter::pos_infinity().as_number();
    if (time.is_neg_infinity())
        return Adapter::neg_infinity().as_number();
    if (time.is_not_a_date_time())
        return Adapter::not_a_number().as_number();
    // 1970-01-01 has Julian day number 2440588, so its midnight is stored as 210866803200000000
    // and one second later as 1000000 more.
    return std::int64_t(time.date().day_number()) * kMicrosecondsPerDay + time.time_of_day().ticks();
}

} // namespace

HVXRegistry::~HVXRegistry() {
    closeKey();
}

// Clears the path together with the key, because openKey() appends to m_path. Afterwards the
// object can open another key.
void HVXRegistry::closeKey() {
    m_path.clear();
    m_openKey.reset();
}

// The handle returned is still owned by m_openKey; callers must not close it or keep it beyond
// closeKey().
reg::Key HVXRegistry::requireOpenKey(const char* operation) const {
    if (!m_openKey)
        throwFailure(std::string(operation) + " called on unopened registry key.", userMessage(kMsgNotOpen));
    return m_openKey.get();
}

// Walks the path one component at a time. With create set, missing keys along the way are created
// too, not just the last one. The same access mask is requested at every step.
void HVXRegistry::openKey(reg::Key root, const std::vector<std::wstring>& path, bool create,
                          std::uint32_t access) {
    // Appended before any check, since both failure texts below quote m_path.
    m_path += joinPath(path);
    if (m_openKey) {
        throwFailure(
            technicalText("HVXRegistry::openKey() was unable to open '%s' due to registry already in use.",
                          WStringToString(m_path)),
            userMessage(kMsgOpenFailed, m_path));
    }
    // Each step's key becomes the parent of the next; the parent is closed after every step (closing
    // a root does nothing).
    reg::UniqueKey parent(root);
    for (const std::wstring& component : path) {
        reg::UniqueKey next;
        const reg::Error error = create
                                     ? reg::createKey(parent.get(), component, access | kViewFlag, next.out())
                                     : reg::openKey(parent.get(), component, access | kViewFlag, next.out());
        parent = std::move(next);
        if (error != reg::kSuccess) {
            parent.reset();
            throwFailure(
                technicalText("HVXRegistry::openKey() was unable to open '%s' due to system error '0x%.8X'.",
                              WStringToString(m_path), error),
                userMessage(kMsgOpenFailed, m_path), error);
        }
    }
    // Stored only after the whole path has been opened, so a failure midway leaves no key open.
    // With an empty path the loop does not run and the root itself is stored.
    m_openKey = std::move(parent);
}

void HVXRegistry::deleteSubKey(const std::wstring& name) {
    // The typo in the name is the text users have always seen in the logs.
    const reg::Key key = requireOpenKey("HVXRegistry::deleleSubKey()");
    // The open check comes first, so an empty name on an unopened registry still throws instead of
    // returning quietly.
    if (name.empty())
        return;
    const reg::Error error = reg::deleteTree(key, name);
    // A key that is already gone counts as deleted, so the call can be repeated.
    if (error == reg::kSuccess || error == reg::kFileNotFound)
        return;
    const std::wstring target = m_path + L'\\' + name;
    throwFailure(technicalText(
                     "HVXRegistry::deleteSubKey() failed to delete subkey '%s' due to system error '0x%.8X'.",
                     WStringToString(target), error),
                 userMessage(kMsgDeleteFailed, target), error);
}

// Opens a key of its own, read-only, and leaves m_openKey and m_path alone, so it can be called
// whether or not a key is open. Only a missing key or value gives false; other errors, such as
// denied access, throw.
bool HVXRegistry::determineExistance(reg::Key root, const std::vector<std::wstring>& path,
                                     const std::wstring& valueName) {
    const std::wstring joined = joinPath(path);
    const std::wstring_view keyPath =
        std::wstring_view(joined).substr(0, joined.empty() ? 0 : joined.size() - 1);
    reg::UniqueKey key;
    reg::Error error = reg::openKey(root, keyPath, reg::kKeyRead | kViewFlag, key.out());
    if (error == reg::kFileNotFound || error == reg::kPathNotFound)
        return false;
    if (error != reg::kSuccess) {
        throwFailure(
            technicalText("HVXRegistry::determineExistance() was unable to open '%s' due to system error "
                          "'0x%.8X'.",
                          WStringToString(joined), error),
            userMessage(kMsgOpenFailed, joined), error);
    }
    // An empty value name asks about the key alone, so this method cannot tell whether the key's
    // unnamed default value exists.
    if (valueName.empty())
        return true;
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    // The null buffer asks for type and size only; neither is used, since just the error code
    // matters here.
    error = reg::queryValue(key.get(), valueName, &type, nullptr, &size);
    if (error == reg::kFileNotFound)
        return false;
    if (error != reg::kSuccess) {
        throwFailure(
            technicalText("HVXRegistry::determineExistance() failed to get value at '%s' due to system error "
                          "'0x%.8X'.",
                          WStringToString(joined + L'\\' + valueName), error),
            userMessage(kMsgGetFailed, valueName), error);
    }
    return true;
}

// Callers count index up from 0 until the result is false. At the end of the list and on failure
// name is left as it was.
bool HVXRegistry::enumerateKey(unsigned index, std::wstring& name) {
    const reg::Key key = requireOpenKey("HVXRegistry::enumerateKey()");
    std::wstring found;
    reg::Error error = reg::enumKey(key, index, &found);
    // The limit includes the terminating zero, so 511 characters is the longest name accepted.
    if (error == reg::kSuccess && found.size() >= kNameBufferLength)
        error = reg::kMoreData;
    if (error == reg::kNoMoreItems)
        return false;
    if (error != reg::kSuccess) {
        throwFailure(
            technicalText("HVXRegistry::enumerateKey() failed at index[%d] while enumerating '%s' due to "
                          "system error '0x%.8X'.",
                          index, WStringToString(m_path), error),
            userMessage(kMsgEnumerateKeysFailed, m_path), error);
    }
    // The name is appended, not assigned: a caller reusing one string for several indexes has to
    // clear it in between.
    name += found;
    return true;
}

// Follows the same protocol as enumerateKey(), including the name limit and the appending, but
// lists the values of the open key.
bool HVXRegistry::enumerateValue(unsigned index, std::wstring& name) {
    const reg::Key key = requireOpenKey("HVXRegistry::enumerateValue()");
    std::wstring found;
    reg::Error error = reg::enumValue(key, index, &found);
    if (error == reg::kSuccess && found.size() >= kNameBufferLength)
        error = reg::kMoreData;
    if (error == reg::kNoMoreItems)
        return false;
    if (error != reg::kSuccess) {
        throwFailure(
            technicalText("HVXRegistry::enumerateValue() failed at index[%d] while enumerating '%s' due to "
                          "system error '0x%.8X'.",
                          index, WStringToString(m_path), error),
            userMessage(kMsgEnumerateValuesFailed, m_path), error);
    }
    name += found;
    return true;
}

// The technical text gives the full location, the user message just the value's name. Callers pass
// kSuccess when the query itself worked but the value has the wrong type or is too short, so the
// code then shows as 0x00000000.
void HVXRegistry::throwGetFailure(const char* operation, const std::wstring& name, reg::Error error) const {
    throwFailure(
        technicalText(std::string(operation) + " failed to get value at '%s' due to system error '0x%.8X'.",
                      WStringToString(m_path + L'\\' + name), error),
        userMessage(kMsgGetFailed, name), error);
}

// Returns the stored size in bytes without fetching the data. It also makes the open-key check on
// behalf of the getters, so it has to run before read().
std::uint32_t HVXRegistry::probe(const char* operation, const std::wstring& name, std::uint32_t type) {
    const reg::Key key = requireOpenKey(operation);
    std::uint32_t storedType = 0;
    std::uint32_t size = 0;
    const reg::Error error = reg::queryValue(key, name, &storedType, nullptr, &size);
    if (error != reg::kSuccess)
        throwGetFailure(operation, name, error);
    if (storedType != type)
        throwGetFailure(operation, name, reg::kSuccess);
    return size;
}

// Uses m_openKey without checking it and relies on a preceding probe(). The result is the number
// of bytes actually delivered, which may be less than capacity.
std::uint32_t HVXRegistry::read(const char* operation, const std::wstring& name, std::uint32_t type,
                                void* buffer, std::uint32_t capacity) {
    std::uint32_t storedType = 0;
    std::uint32_t size = capacity;
    const reg::Error error = reg::queryValue(m_openKey.get(), name, &storedType, buffer, &size);
    if (error != reg::kSuccess)
        throwGetFailure(operation, name, error);
    // Another process may have replaced the value since it was probed.
    if (storedType != type)
        throwGetFailure(operation, name, reg::kSuccess);
    return size;
}

// Accepts a value only if it is exactly size bytes long. For size 8, a stored length of 12 fails
// with kMoreData and one of 4 with kSuccess as its code. The length is compared again after the
// read, because the value may have shrunk since the probe.
void HVXRegistry::readFixed(const char* operation, const std::wstring& name, std::uint32_t type, void* data,
                            std::uint32_t size) {
    const std::uint32_t stored = probe(operation, name, type);
    if (stored > size)
        throwGetFailure(operation, name, reg::kMoreData);
    // A shorter value would leave part of the result unset: it is no value of this kind.
    if (stored < size || read(operation, name, type, data, size) != size)
        throwGetFailure(operation, name, reg::kSuccess);
}

void HVXRegistry::write(const char* operation, const std::wstring& name, std::uint32_t type, const void* data,
                        std::uint32_t size) {
    const reg::Key key = requireOpenKey(operation);
    const reg::Error error = reg::setValue(key, name, type, data, size);
    if (error != reg::kSuccess) {
        throwFailure(technicalText(std::string(operation) +
                                       " failed to set value at '%s' due to system error '0x%.8X'.",
                                   WStringToString(m_path + L'\\' + name), error),
                     userMessage(kMsgSetFailed, name), error);
    }
}

// Common carrier for getDouble(), getTime() and getTimeDuration(). The registry type is plain
// binary, so nothing stored tells the three kinds apart; the caller has to ask for the kind that
// was written.
std::int64_t HVXRegistry::readInt64(const char* operation, const std::wstring& name) {
    std::uint8_t bytes[kInt64Size];
    readFixed(operation, name, reg::kBinary, bytes, kInt64Size);
    return fromLittleEndian(bytes);
}

void HVXRegistry::writeInt64(const char* operation, const std::wstring& name, std::int64_t value) {
    std::uint8_t bytes[kInt64Size];
    toLittleEndian(value, bytes);
    write(operation, name, reg::kBinary, bytes, kInt64Size);
}

// On entry size is the capacity of buffer in bytes, on return the number of bytes read. It keeps
// its old value when the call throws.
void HVXRegistry::getByteArray(const std::wstring& name, std::uint8_t* buffer, std::uint32_t& size) {
    static constexpr const char* kOperation = "HVXRegistry::getByteArray";
    // Called for its open-key and type checks; the size it returns is not needed.
    probe(kOperation, name, reg::kBinary);
    size = read(kOperation, name, reg::kBinary, buffer, size);
}

double HVXRegistry::getDouble(const std::wstring& name) {
    // Reinterprets the bits instead of converting the number: 1.0 is kept as 0x3FF0000000000000,
    // so every double comes back exactly.
    return std::bit_cast<double>(readInt64("HVXRegistry::getDouble", name));
}

std::uint32_t HVXRegistry::getDWORD(const std::wstring& name) {
    std::uint8_t bytes[kDwordSize];
    readFixed("HVXRegistry::getDWORD", name, reg::kDword, bytes, kDwordSize);
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
           std::uint32_t(bytes[3]) << 24;
}

// The capacity is computed in 64 bits because maxLength + 1 would wrap to 0 for the largest
// unsigned value. A maxLength of 10 allows 22 bytes; a longer value is refused, not shortened.
void HVXRegistry::getString(const std::wstring& name, std::wstring& value, unsigned maxLength) {
    static constexpr const char* kOperation = "HVXRegistry::getString";
    // Room for maxLength UTF-16 units and the terminating zero.
    const std::uint64_t capacity = (std::uint64_t(maxLength) + 1) * 2;
    const std::uint32_t size = probe(kOperation, name, reg::kString);
    if (size > capacity)
        throwGetFailure(kOperation, name, reg::kMoreData);
    std::vector<std::uint8_t> data(size);
    const std::uint32_t bytes = read(kOperation, name, reg::kString, data.data(), size);
    // Only the bytes delivered by the second query are decoded, and the text then ends at its
    // first zero, which drops the terminator and whatever follows it.
    std::wstring text = reg::fromRegistryText(data.data(), bytes);
    if (const std::size_t zero = text.find(L'\0'); zero != std::wstring::npos)
        text.resize(zero);
    // Assigned last, so the caller's string is untouched if any step above throws.
    value = std::move(text);
}

boost::posix_time::ptime HVXRegistry::getTime(const std::wstring& name) {
    using Rep = boost::posix_time::ptime::time_rep_type;
    // Takes the count as the library's internal representation, the reverse of timeCount(), so the
    // codes for infinities and not-a-date-time turn back into those values.
    return boost::posix_time::ptime(Rep(static_cast<Rep::int_type>(readInt64("HVXRegistry::getTime", name))));
}

boost::posix_time::time_duration HVXRegistry::getTimeDuration(const std::wstring& name) {
    // microseconds() keeps the count as it is, so the special values come back too.
    return boost::posix_time::microseconds(readInt64("HVXRegistry::getTimeDuration", name));
}

void HVXRegistry::setByteArray(const std::wstring& name, const std::uint8_t* data, std::uint32_t size) {
    write("HVXRegistry::setByteArray", name, reg::kBinary, data, size);
}

void HVXRegistry::setDouble(const std::wstring& name, double value) {
    writeInt64("HVXRegistry::setDouble()", name, std::bit_cast<std::int64_t>(value));
}

void HVXRegistry::setDWORD(const std::wstring& name, std::uint32_t value) {
    // Least significant byte first whatever the host's order, matching getDWORD(): 0x12345678 is
    // written as 78 56 34 12.
    const std::uint8_t bytes[kDwordSize] = {std::uint8_t(value), std::uint8_t(value >> 8),
                                            std::uint8_t(value >> 16), std::uint8_t(value >> 24)};
    write("HVXRegistry::setDWORD()", name, reg::kDword, bytes, kDwordSize);
}

void HVXRegistry::setString(const std::wstring& name, const std::wstring& value) {
    const std::vector<std::uint8_t> data = reg::toRegistryText(value);
    // The size passed is in bytes, not characters, as the registry counts it.
    write("HVXRegistry::setString()", name, reg::kString, data.data(), std::uint32_t(data.size()));
}

void HVXRegistry::setTime(const std::wstring& name, const boost::posix_time::ptime& value) {
    writeInt64("HVXRegistry::setTime()", name, timeCount(value));
}

void HVXRegistry::setTimeDuration(const std::wstring& name, const boost::posix_time::time_duration& value) {
    // Ticks are microseconds here, as asserted above: 1.5 seconds is stored as 1500000.
    writeInt64("HVXRegistry::setTimeDuration()", name, value.ticks());
}

// Each call makes a separate object, so callers do not share an open key or path.
std::shared_ptr<IRegistry> GetRegistry() {
    return std::make_shared<HVXRegistry>();
}

} // namespace HVXCMN
