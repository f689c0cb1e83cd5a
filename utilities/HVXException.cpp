/*
 * Implements the shared exception base and stamps out its concrete classes with one macro. The
 * base keeps the construction time and picks the user's text, while each concrete class stores its
 * technical text and returns it from what().
 */
#include "utilities/HVXException.h"

#include "utilities/StringUtilities.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

namespace HVXCMN {

// Copies take over this time, so it still tells when the failure arose after the exception has
// been copied.
HVXException::HVXException() : m_time(boost::posix_time::second_clock::local_time()) {}

// The widened text is not copied: what() of the copy makes its own on demand.
HVXException::HVXException(const HVXException& other)
    : std::exception(other), boost::exception(other), m_time(other.m_time) {}

HVXException& HVXException::operator=(const HVXException& other) {
    if (this != &other) {
        boost::exception::operator=(other);
        m_time = other.m_time;
    }
    return *this;
}

HVXException::~HVXException() noexcept = default;

const wchar_t* HVXException::getUserMessage() const {
    // The attached text is returned in place: readers never write it.
    if (const std::wstring* message = boost::get_error_info<tagUserMessage>(*this); message && !message->empty())
        return message->c_str();
    // The lock covers both test and conversion, so concurrent first callers widen the text once. A
    // separate flag marks it done, since an empty what() widens to an empty string.
    std::lock_guard<std::mutex> lock(m_widenedLock);
    if (!m_widened) {
        m_widenedWhat = StringToWString(what());
        m_widened = true;
    }
    return m_widenedWhat.c_str();
}

// what() points into m_text, so the pointer is good only while that exception object lives.
#define HVX_DEFINE_EXCEPTION(Name)                                                                           \
    Name::Name(const std::string& text) : m_text(text) {}                                                    \
    Name::~Name() noexcept = default;                                                                        \
    const char* Name::what() const noexcept {                                                                \
        return m_text.c_str();                                                                               \
    }

HVX_DEFINE_EXCEPTION(HVXArchiveException)
HVX_DEFINE_EXCEPTION(HVXResourceException)
HVX_DEFINE_EXCEPTION(HVXHardwareException)
HVX_DEFINE_EXCEPTION(HVXConversionException)
HVX_DEFINE_EXCEPTION(HVXInvalidArgumentException)

#undef HVX_DEFINE_EXCEPTION

} // namespace HVXCMN
