#pragma once

#include "platform/system/Export.h"

#include <memory>

namespace ORVANTA_CMN {

struct ErrorInfo;

// Stores and shows instrument errors; implemented by the instrument module. Any thread.
class ORVANTA_EXPORT IErrorLogger {
public:
    virtual ~IErrorLogger() = default;
    virtual void logError(std::shared_ptr<ErrorInfo> error) = 0;
};

} // namespace ORVANTA_CMN
