#pragma once

// Settings access through the system registry: one accessor holds at most one open key, reached from
// a root key through a list of path components. Every failure raises HVXArchiveException with the
// registry error number as tagErrorCode (0 when only the stored type differs) and a user message.
// An accessor is used by one thread at a time; separate accessors may be used in parallel.

#include "platform/system/Export.h"
#include "platform/system/Registry.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace HVXCMN {

class ORVANTA_EXPORT IRegistry {
public:
    virtual ~IRegistry() = default;

    // Forgets the path and closes the open key; nothing happens when none is open.
    virtual void closeKey() = 0;
    // Deletes the named sub-key of the open key with everything below it; an empty name or a
    // missing sub-key is no failure.
    virtual void deleteSubKey(const std::wstring& name) = 0;
    // Whether the key (and, for a non-empty name, the value) exists; needs no open key.
    virtual bool determineExistance(platform::registry::Key root, const std::vector<std::wstring>& path,
                                    const std::wstring& valueName) = 0;
    // Append the name at the index to name and return true; false past the last one.
    virtual bool enumerateKey(unsigned index, std::wstring& name) = 0;
    virtual bool enumerateValue(unsigned index, std::wstring& name) = 0;
    // size: in, the buffer's size; out, the bytes read. A longer value raises (code 234).
    virtual void getByteArray(const std::wstring& name, std::uint8_t* buffer, std::uint32_t& size) = 0;
    virtual double getDouble(const std::wstring& name) = 0;
    virtual std::uint32_t getDWORD(const std::wstring& name) = 0;
    // Reads a text of at most maxLength UTF-16 units (a longer one raises, code 234), up to its first zero.
    virtual void getString(const std::wstring& name, std::wstring& value, unsigned maxLength) = 0;
    virtual boost::posix_time::ptime getTime(const std::wstring& name) = 0;
    virtual boost::posix_time::time_duration getTimeDuration(const std::wstring& name) = 0;
    // Opens (or with create, creates) root\path[0]\path[1]...; raises when a key is open already.
    virtual void openKey(platform::registry::Key root, const std::vector<std::wstring>& path, bool create,
                         std::uint32_t access) = 0;
    virtual void setByteArray(const std::wstring& name, const std::uint8_t* data, std::uint32_t size) = 0;
    virtual void setDouble(const std::wstring& name, double value) = 0;
    virtual void setDWORD(const std::wstring& name, std::uint32_t value) = 0;
    virtual void setString(const std::wstring& name, const std::wstring& value) = 0;
    virtual void setTime(const std::wstring& name, const boost::posix_time::ptime& value) = 0;
    virtual void setTimeDuration(const std::wstring& name, const boost::posix_time::time_duration& value) = 0;
};

// A new accessor with no key open; each call gives an independent one. Releasing it closes its key.
ORVANTA_EXPORT std::shared_ptr<IRegistry> GetRegistry();

} // namespace HVXCMN
