#include "utilities/HVXException.h"

#include "utilities/StringUtilities.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

namespace HVXCMN {

HVXException::HVXException() : m_time(boost::posix_time::second_clock::local_time()) {}

HVXException::HVXException(const HVXException& other) = default;

HVXException& HVXException::operator=(const HVXException& other) = default;

HVXException::~HVXException() noexcept = default;

const wchar_t* HVXException::getUserMessage() const {
    if (const std::wstring* message = boost::get_error_info<tagUserMessage>(*this))
        m_userMessage = *message;
    if (m_userMessage.empty())
        m_userMessage = StringToWString(what());
    return m_userMessage.c_str();
}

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
