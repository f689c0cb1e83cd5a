#pragma once

#include "platform/system/Export.h"

#include <memory>

namespace HVXCMN {

class HVXException;
class IAppExceptionLogger;
class HVXExceptionLogger;

// The process-wide logger, created on the first call (safe under concurrent first calls) and kept
// until the process ends.
ORVANTA_EXPORT HVXExceptionLogger& GetExceptionLogger();

// Installs the application sink unless one is installed already. The logger takes the sink over
// when it is created, so install it at start-up, before the first GetExceptionLogger call.
ORVANTA_EXPORT void InitializeAppExcptnLogger(std::shared_ptr<IAppExceptionLogger> sink);

class ORVANTA_EXPORT HVXExceptionLogger {
public:
    HVXExceptionLogger(const HVXExceptionLogger&) = delete;
    HVXExceptionLogger& operator=(const HVXExceptionLogger&) = delete;
    virtual ~HVXExceptionLogger();

    // Hands the exception to the sink; without a sink the exception is dropped. Any thread.
    void logException(const HVXException& exception) const;

private:
    explicit HVXExceptionLogger(std::shared_ptr<IAppExceptionLogger> sink);
    friend HVXExceptionLogger& GetExceptionLogger();

    const std::shared_ptr<IAppExceptionLogger> m_sink;
};

} // namespace HVXCMN
