#pragma once

#include "framework/ActionDescription.h"
#include "framework/ActionStatus.h"
#include "framework/IAction.h"
#include "platform/system/Export.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace ORVANTA_CMN {
class IArchive;
}

namespace KV_COMMON {

class IKinematicInstrument;
class ITestMethod;

// The action that does nothing: it fills every tray position without a sample test. A run waits
// a while on the host clock (framework/HostClock.h; interruption points of the action thread on
// the way) and completes; it never fails and cannot
// be aborted. status and disabled may be called from any thread.
class ORVANTA_EXPORT NullAction : public ORVANTA_CMN::IAction {
public:
    // How long a run lasts.
    static constexpr std::chrono::milliseconds kRunTime{1000};

    static ORVANTA_CMN::ActionDescription actionDescription();
    // The creation signature of every test-action proxy; the arguments are not used.
    static std::shared_ptr<ORVANTA_CMN::IAction> create(IKinematicInstrument& instrument,
                                                        std::shared_ptr<ITestMethod> method,
                                                        std::shared_ptr<ORVANTA_CMN::IArchive> archive,
                                                        std::uint8_t tubeIndex, const std::wstring& parameters);

    NullAction();
    // A run lasting runTime instead of kRunTime (trays under test).
    explicit NullAction(std::chrono::milliseconds runTime);
    NullAction(const NullAction&) = delete;
    NullAction& operator=(const NullAction&) = delete;
    ~NullAction() override;

    // Does nothing.
    void abort() override;
    const ORVANTA_CMN::ActionDescription& description() const override;
    // True once the action has completed.
    bool disabled() const override;
    // Always empty.
    std::shared_ptr<ORVANTA_CMN::ErrorInfo> error() const override;
    std::wstring getContext() const override;
    std::wstring getID() const override;
    bool mustConfigure() const override;
    void refresh() override;
    bool rerunAfterSignalPause() const override;
    void run(std::shared_ptr<ORVANTA_CMN::IActionWatcher> watcher, const std::wstring& context) override;
    // Ignored.
    void setContext(const std::wstring& context) override;
    // Ignored.
    void setID(const std::wstring& id) override;
    bool signalPause() override;
    ORVANTA_CMN::ActionStatus status() const override;

private:
    void SetStatus(ORVANTA_CMN::ActionStatus status);

    mutable std::mutex m_mutex;
    ORVANTA_CMN::ActionStatus m_status = ORVANTA_CMN::ActionNotStarted;
    const ORVANTA_CMN::ActionDescription m_description;
    const std::chrono::milliseconds m_runTime;
};

} // namespace KV_COMMON
