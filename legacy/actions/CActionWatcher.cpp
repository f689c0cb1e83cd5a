#include "legacy/actions/CActionWatcher.h"

#include "appcore/instruments/TrayWatcher.h"
#include "legacy/actions/CBaseAction.h"
#include "legacy/actions/TrayRunRecord.h"

namespace LX_41 {

CActionWatcher::CActionWatcher(std::shared_ptr<TrayRunRecord> record) : m_record(std::move(record)) {}

CActionWatcher::~CActionWatcher() {
    // The run's worker waits in a sleep of its record, which actionFinished wakes: under a virtual
    // clock time goes on meanwhile for the action it waits for (an advance, which a pause-now
    // leaves to end).
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (!m_started || m_finished)
                return;
        }
        m_record->sleepUntil(HVXCMN::IClock::kNever);
    }
}

void CActionWatcher::actionBegun(std::wstring context) {
    {
        std::lock_guard lock(m_mutex);
        m_started = true;
    }
    const ActionContext parsed = ParseActionContext(context);
    if (!parsed.hasComma)
        return;
    m_record->tell([&](TrayWatcher& watcher) { watcher.sampleStarted(parsed.trayNumber, parsed.sampleIndex); });
}

void CActionWatcher::actionStatus(std::wstring context, std::wstring status) {
    const ActionContext parsed = ParseActionContext(context);
    if (!parsed.hasComma)
        return;
    m_record->tell([&](TrayWatcher& watcher) { watcher.sampleStatus(parsed.trayNumber, parsed.sampleIndex, status); });
}

void CActionWatcher::actionFinished(std::wstring) {
    // Once finished is set the worker may destroy this watcher: nothing of it is used after that.
    const std::shared_ptr<TrayRunRecord> record = m_record;
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
    }
    record->wake();
}

bool CActionWatcher::finished() {
    std::lock_guard lock(m_mutex);
    return m_finished;
}

} // namespace LX_41
