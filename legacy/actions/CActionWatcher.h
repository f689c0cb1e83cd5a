#pragma once

// The tray side's watcher of one started action: passes the action's start and status on to the
// tray run's TrayWatcher (through the run's record, so that a detached watcher hears nothing)
// and wakes the run's worker when the action has finished. The tray and wash workers keep one on
// their stack per started action; its destructor, on that worker, waits in a sleep of the run's
// record until an action that started has finished.

#include "appcore/instruments/ActionWatcher.h"
#include "platform/system/Export.h"

#include <memory>
#include <mutex>

namespace LX_41 {

class TrayRunRecord;

class ORVANTA_EXPORT CActionWatcher : public ActionWatcher {
public:
    explicit CActionWatcher(std::shared_ptr<TrayRunRecord> record);
    CActionWatcher(const CActionWatcher&) = delete;
    CActionWatcher& operator=(const CActionWatcher&) = delete;
    ~CActionWatcher();

    void actionBegun(std::wstring context) override;
    void actionStatus(std::wstring context, std::wstring status) override;
    void actionFinished(std::wstring context) override;

    bool finished();

private:
    std::shared_ptr<TrayRunRecord> m_record;
    std::mutex m_mutex;
    bool m_started = false, m_finished = false;
};

} // namespace LX_41
