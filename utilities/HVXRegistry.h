#pragma once

// The registry accessor behind GetRegistry; internal to hvxutilities.

#include "utilities/IRegistry.h"

namespace HVXCMN {

class HVXRegistry : public IRegistry {
public:
    HVXRegistry() = default;
    HVXRegistry(const HVXRegistry&) = delete;
    HVXRegistry& operator=(const HVXRegistry&) = delete;
    ~HVXRegistry() override;

    void closeKey() override;
    void deleteSubKey(const std::wstring& name) override;
    bool determineExistance(platform::registry::Key root, const std::vector<std::wstring>& path,
                            const std::wstring& valueName) override;
    bool enumerateKey(unsigned index, std::wstring& name) override;
    bool enumerateValue(unsigned index, std::wstring& name) override;
    void getByteArray(const std::wstring& name, std::uint8_t* buffer, std::uint32_t& size) override;
    double getDouble(const std::wstring& name) override;
    std::uint32_t getDWORD(const std::wstring& name) override;
    void getString(const std::wstring& name, std::wstring& value, unsigned maxLength) override;
    boost::posix_time::ptime getTime(const std::wstring& name) override;
    boost::posix_time::time_duration getTimeDuration(const std::wstring& name) override;
    void openKey(platform::registry::Key root, const std::vector<std::wstring>& path, bool create,
                 std::uint32_t access) override;
    void setByteArray(const std::wstring& name, const std::uint8_t* data, std::uint32_t size) override;
    void setDouble(const std::wstring& name, double value) override;
    void setDWORD(const std::wstring& name, std::uint32_t value) override;
    void setString(const std::wstring& name, const std::wstring& value) override;
    void setTime(const std::wstring& name, const boost::posix_time::ptime& value) override;
    void setTimeDuration(const std::wstring& name, const boost::posix_time::time_duration& value) override;

private:
    // The open key, or raises the "unopened registry key" failure of the operation.
    platform::registry::Key requireOpenKey(const char* operation) const;
    // The stored size of the value; raises when it is missing or of another type (code 0).
    std::uint32_t probe(const char* operation, const std::wstring& name, std::uint32_t type);
    // Reads the value into the buffer and returns the bytes read; a larger value raises (kMoreData).
    std::uint32_t read(const char* operation, const std::wstring& name, std::uint32_t type, void* buffer,
                       std::uint32_t capacity);
    // Reads a value of the expected type and exactly `size` bytes into data.
    void readFixed(const char* operation, const std::wstring& name, std::uint32_t type, void* data,
                   std::uint32_t size);
    void write(const char* operation, const std::wstring& name, std::uint32_t type, const void* data,
               std::uint32_t size);
    std::int64_t readInt64(const char* operation, const std::wstring& name);
    void writeInt64(const char* operation, const std::wstring& name, std::int64_t value);

    [[noreturn]] void throwGetFailure(const char* operation, const std::wstring& name,
                                      platform::registry::Error error) const;

    platform::registry::UniqueKey m_openKey;
    // The components given to openKey, each followed by a backslash; for messages only.
    std::wstring m_path;
};

} // namespace HVXCMN
