#pragma once

#include "utilities/HVXException.h"

#include "platform/system/Export.h"

#include <cstdint>
#include <string>

namespace ORVANTA_CMN {

// Receives the instrument errors that concern one element while it is registered with the
// instrument; processError may come from any thread.
class ORVANTA_EXPORT IInstrumentErrorClient {
public:
    virtual ~IInstrumentErrorClient() = default;

    // The element the client works on; 0xFF for none.
    virtual std::uint8_t elementIndex() = 0;
    // noLogging: the error needs no logging. True when the client passed the error to the logger.
    virtual bool processError(const std::wstring& errorText, HVXCMN::HVXExceptionLevel level,
                              bool noLogging) = 0;
};

} // namespace ORVANTA_CMN
