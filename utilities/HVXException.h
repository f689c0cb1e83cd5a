#pragma once

// The exception family of the newer libraries. Raise members with BOOST_THROW_EXCEPTION so the
// throw site travels with them, and attach the tags below with operator<<:
//
//   BOOST_THROW_EXCEPTION(HVXCMN::HVXResourceException(text)
//                         << HVXCMN::tagExceptionLevel(HVXCMN::HVXLevel2)
//                         << HVXCMN::tagNestedException(boost::current_exception())
//                         << HVXCMN::tagUserMessage(message));
//
// The classes are exported from hvxutilities so that every library and module sees one family.

#include "platform/system/Export.h"

#include <boost/date_time/posix_time/ptime.hpp>
#include <boost/exception/error_info.hpp>
#include <boost/exception/exception.hpp>
#include <boost/exception/get_error_info.hpp>
#include <boost/exception/info.hpp>
#include <boost/exception_ptr.hpp>
#include <boost/throw_exception.hpp>

#include <cstdint>
#include <exception>
#include <mutex>
#include <string>

namespace HVXCMN {

// Severity, increasing; stored unchanged in error records. Level 1 or more aborts an instrument action.
enum HVXExceptionLevel : std::uint32_t {
    HVXLevel0 = 0,
    HVXLevel1 = 1,
    HVXLevel2 = 2,
};

// The system error code behind the failure (a registry error number, a socket or serial error).
typedef boost::error_info<struct tagErrorCodeTag, std::uint32_t> tagErrorCode;
// Text for the user, from the raising library's string table.
typedef boost::error_info<struct tagUserMessageTag, std::wstring> tagUserMessage;
typedef boost::error_info<struct tagExceptionLevelTag, HVXExceptionLevel> tagExceptionLevel;
// The exception that was being handled when this one was raised.
typedef boost::error_info<struct tagNestedExceptionTag, boost::exception_ptr> tagNestedException;

class ORVANTA_EXPORT HVXException : public virtual std::exception, public virtual boost::exception {
public:
    HVXException(const HVXException& other);
    HVXException& operator=(const HVXException& other);
    ~HVXException() noexcept override;

    // The attached user message, or what() widened when there is none or it is empty. Safe from any
    // thread: one exception is often read by the thread that caught it and by the logger's sinks.
    // The text is owned by the exception and stays valid as long as it lives and its user message
    // is not attached again.
    virtual const wchar_t* getUserMessage() const;

    // Local time of construction, to the second.
    const boost::posix_time::ptime& getTime() const { return m_time; }

protected:
    HVXException();

private:
    // what() widened, made once on first demand and never changed after, so a pointer into it
    // handed to one thread is not moved by another.
    mutable std::mutex m_widenedLock;
    mutable bool m_widened = false;
    mutable std::wstring m_widenedWhat;
    boost::posix_time::ptime m_time;
};

// A registry key or value that cannot be opened, enumerated, read, written or deleted; a stored
// record that cannot be read or written.
class ORVANTA_EXPORT HVXArchiveException : public virtual HVXException {
public:
    explicit HVXArchiveException(const std::string& text);
    ~HVXArchiveException() noexcept override;
    const char* what() const noexcept override;

private:
    std::string m_text;
};

// A resource that cannot be acquired: a mutex that cannot be locked, a thread that cannot start.
class ORVANTA_EXPORT HVXResourceException : public virtual HVXException {
public:
    explicit HVXResourceException(const std::string& text);
    ~HVXResourceException() noexcept override;
    const char* what() const noexcept override;

private:
    std::string m_text;
};

// An input/output failure of a port or file.
class ORVANTA_EXPORT HVXHardwareException : public virtual HVXException {
public:
    explicit HVXHardwareException(const std::string& text = "A hardware exception occurred.");
    ~HVXHardwareException() noexcept override;
    const char* what() const noexcept override;

private:
    std::string m_text;
};

// A text that cannot be converted to the value it stands for.
class ORVANTA_EXPORT HVXConversionException : public virtual HVXException {
public:
    explicit HVXConversionException(const std::string& text);
    ~HVXConversionException() noexcept override;
    const char* what() const noexcept override;

private:
    std::string m_text;
};

// An argument of the wrong form.
class ORVANTA_EXPORT HVXInvalidArgumentException : public virtual HVXException {
public:
    explicit HVXInvalidArgumentException(const std::string& text);
    ~HVXInvalidArgumentException() noexcept override;
    const char* what() const noexcept override;

private:
    std::string m_text;
};

} // namespace HVXCMN
