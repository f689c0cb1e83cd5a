#include "tlx60/actions/LocalRemoteMonitor.h"

#include "framework/ActionThread.h"
#include "framework/ActionThreadWatcherFromThis.h"
#include "framework/IActionThread.h"
#include "kincore/IKinematicInstrument.h"
#include "kincore/IKinematicInstrumentStatus.h"
#include "tlx60/actions/ModelInitializationAction.h"
#include "tlx60/actions/OperationWait.h"

#include <optional>

namespace TLX_62 {

namespace {

// The local-mode bit of the instrument's live status; none without a status or after a link loss.
std::optional<bool> liveLocalMode(const KV_COMMON::IKinematicInstrument& instrument) {
    const auto status = instrument.currentStatus();
    if (!status || TLX60::OperationWait::linkLost(status.get()))
        return std::nullopt;
    return TLX60::OperationWait::localMode(status.get());
}

} // namespace

LocalRemoteMonitor::LocalRemoteMonitor(KV_COMMON::IKinematicInstrument& instrument,
                                       TLX60::CommunicationsMode mode)
    : m_instrument(instrument), m_actionThread(ORVANTA_CMN::ActionThread::create()), m_mode(mode),
      m_lastLocalMode(mode == TLX60::CommunicationsMode::Local) {}

LocalRemoteMonitor::~LocalRemoteMonitor() {
    // Not under m_lock: the worker's finish notification takes it.
    try {
        m_actionThread->abort();
    } catch (...) {
        // A destructor must not throw; the thread's own destructor stops the worker all the same.
    }
}

void LocalRemoteMonitor::refreshStatus() {
    bool lastLocalMode = false;
    {
        std::lock_guard lock(m_lock);
        if (m_reinitializing)
            return;
        lastLocalMode = m_lastLocalMode;
    }
    const std::optional<bool> local = liveLocalMode(m_instrument);
    if (!local || *local == lastLocalMode)
        return;
    if (!IsMonitoredMode(*local)) {
        // It has just left the monitored mode.
        std::lock_guard lock(m_lock);
        m_lastLocalMode = *local;
        return;
    }

    // Back in the monitored mode: re-read the model. The flag goes up before the start, so that the
    // finish of a run quicker than this call cannot be overtaken by it.
    {
        std::lock_guard lock(m_lock);
        m_reinitializing = true;
    }
    bool started = false;
    try {
        m_actionThread->removeAll();
        m_actionThread->addAction(ModelInitializationAction::create(m_instrument),
                                  ORVANTA_CMN::IActionThread::kNoIndex, false);
        started = m_actionThread->start(nullptr, std::wstring(),
                                        std::make_shared<ORVANTA_CMN::ActionThreadWatcherFromThis>(this));
    } catch (...) {
        std::lock_guard lock(m_lock);
        m_reinitializing = false;
        throw;
    }
    if (!started) {
        // The next status update tries again.
        std::lock_guard lock(m_lock);
        m_reinitializing = false;
    }
}

void LocalRemoteMonitor::onPauseThread(std::uint8_t) {
    m_actionThread->abort();
}

void LocalRemoteMonitor::onPreAction(std::uint8_t) {}

void LocalRemoteMonitor::onPostAction(std::uint8_t) {}

void LocalRemoteMonitor::onResumeThread(std::uint8_t) {}

void LocalRemoteMonitor::onThreadBegin() {}

void LocalRemoteMonitor::onThreadFinish() {
    // Whatever the outcome, the mode shown now is the known one. Without a live status the mode stays
    // the one left, so that the instrument's next report of the monitored mode re-reads the model.
    const std::optional<bool> local = liveLocalMode(m_instrument);
    std::lock_guard lock(m_lock);
    if (local)
        m_lastLocalMode = *local;
    m_reinitializing = false;
}

bool LocalRemoteMonitor::IsMonitoredMode(bool localMode) const {
    switch (m_mode) {
    case TLX60::CommunicationsMode::Local:
        return localMode;
    case TLX60::CommunicationsMode::Remote:
        return !localMode;
    }
    // Any other value never triggers.
    return false;
}

} // namespace TLX_62
