#pragma once

#include "platform/system/Export.h"

namespace HVXCMN {

class HVXException;

// The application's sink for exceptions that worker threads log instead of throwing.
// Called on the thread that logs; an implementation guards its own state.
class ORVANTA_EXPORT IAppExceptionLogger {
public:
    virtual ~IAppExceptionLogger() = default;
    virtual void logException(const HVXException& exception) = 0;
};

} // namespace HVXCMN
