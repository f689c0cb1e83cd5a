#pragma once

#include "framework/IActionThreadWatcher.h"
#include "framework/IInstrumentStatusClient.h"
#include "platform/system/Export.h"
#include "tlx60/actions/CommunicationsMode.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace KV_COMMON {
class IKinematicInstrument;
}

namespace ORVANTA_CMN {
class IActionThread;
}

namespace TLX_62 {

// Watches the status of one TLX62 and, when the instrument comes back into the monitored mode after
// having left it (bit 0 of the instrument status code: 1 local), re-reads the driver's whole
// parameter model by running a ModelInitializationAction on an action thread of its own. The
// instrument is assumed to start in the monitored mode. While a re-initialization runs, status
// changes are ignored; when it ends, the mode shown then becomes the known mode. A status that shows
// the link lost tells nothing about the mode and is ignored.
//
// Threads: refreshStatus comes on the thread that processes the status replies; onThreadFinish and
// onPauseThread on the monitor's action thread; construction and destruction on the owner's thread.
// Remove the monitor from the instrument's status clients before its last reference goes.
class ORVANTA_EXPORT LocalRemoteMonitor : public ORVANTA_CMN::IInstrumentStatusClient,
                                          public ORVANTA_CMN::IActionThreadWatcher {
public:
    // The instrument must outlive the monitor.
    LocalRemoteMonitor(KV_COMMON::IKinematicInstrument& instrument, TLX60::CommunicationsMode mode);
    LocalRemoteMonitor(const LocalRemoteMonitor&) = delete;
    LocalRemoteMonitor& operator=(const LocalRemoteMonitor&) = delete;
    // Stops the action thread, aborting a running re-initialization, and waits for it to end.
    ~LocalRemoteMonitor() override;

    void refreshStatus() override;

    // A paused re-initialization is abandoned rather than resumed: the worker is asked to stop and
    // ends on its own (it cannot wait for itself); the owner joins it.
    void onPauseThread(std::uint8_t index) override;
    void onPreAction(std::uint8_t index) override;
    void onPostAction(std::uint8_t index) override;
    void onResumeThread(std::uint8_t index) override;
    void onThreadBegin() override;
    void onThreadFinish() override;

private:
    // The monitored mode's meaning of the local-mode bit.
    bool IsMonitoredMode(bool localMode) const;

    KV_COMMON::IKinematicInstrument& m_instrument;
    const std::shared_ptr<ORVANTA_CMN::IActionThread> m_actionThread;
    const TLX60::CommunicationsMode m_mode;
    // Guards the two flags; never held while the status is read or the thread is started or stopped.
    std::mutex m_lock;
    bool m_lastLocalMode;
    bool m_reinitializing = false;
};

} // namespace TLX_62
