#pragma once

#include "utilities/HVXException.h"

#include <boost/date_time/posix_time/ptime.hpp>

#include <cstdint>
#include <string>

namespace ORVANTA_CMN {

// One instrument error as an action records it for the instrument module's error logger.
struct ErrorInfo {
    // Local time, whole seconds.
    boost::posix_time::ptime timeStamp;
    HVXCMN::HVXExceptionLevel level = HVXCMN::HVXLevel0;
    // Shown to the user.
    std::wstring message;
    // Technical text, often empty.
    std::string developerMessage;
    std::wstring instrumentType;
    // The identification text of the instrument's signature.
    std::wstring instrumentID;
    std::wstring sampleID;
    // The user logged in when the record was made.
    std::wstring technician;
    // Element index + 1; 0 when the action had no element.
    std::uint8_t tray = 0;
    // Sample index + 1; 0 when the action had no sample.
    std::uint8_t sample = 0;
    std::uint16_t bulb = 0;
    // Passed on unchanged by the instrument module.
    std::int32_t auxNumber = 0;
};

} // namespace ORVANTA_CMN
