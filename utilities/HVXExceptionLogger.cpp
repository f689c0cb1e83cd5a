/*
 * Passes exceptions on to one application sink. The first sink installed is kept under a mutex,
 * and the first GetExceptionLogger() call copies it into a static logger that does not look again.
 */
#include "utilities/HVXExceptionLogger.h"

#include "utilities/HVXException.h"
#include "utilities/IAppExceptionLogger.h"

#include <mutex>

namespace HVXCMN {

namespace {

std::mutex g_sinkMutex;
std::shared_ptr<IAppExceptionLogger> g_installedSink;

std::shared_ptr<IAppExceptionLogger> installedSink() {
    std::lock_guard lock(g_sinkMutex);
    return g_installedSink;
}

} // namespace

HVXExceptionLogger& GetExceptionLogger() {
    static HVXExceptionLogger logger(installedSink());
    return logger;
}

void InitializeAppExcptnLogger(std::shared_ptr<IAppExceptionLogger> sink) {
    std::lock_guard lock(g_sinkMutex);
    // A null sink leaves the slot empty, so a later call can still fill it.
    if (!g_installedSink)
        g_installedSink = std::move(sink);
}

HVXExceptionLogger::HVXExceptionLogger(std::shared_ptr<IAppExceptionLogger> sink) : m_sink(std::move(sink)) {}

HVXExceptionLogger::~HVXExceptionLogger() = default;

void HVXExceptionLogger::logException(const HVXException& exception) const {
    if (m_sink)
        m_sink->logException(exception);
}

} // namespace HVXCMN
