#include "legacy/actions/ActionRunRecord.h"

#include "legacy/driver/C_Viscometer.h"
#include <utility>

namespace LX_41 {

ActionRunRecord::ActionRunRecord(C_Viscometer& instrument, ActionWatcher* watcher, CBaseAction* action,
                                 std::wstring context)
    : instrument(instrument), watcher(watcher), action(action), context(std::move(context)),
      m_sleeper(instrument.Clock().makeSleeper()) {}

void ActionRunRecord::stop() {
    {
        std::lock_guard guard(m_eventLock);
        m_stop = true;
    }
    m_sleeper->wake();
}

bool ActionRunRecord::stopSeen() {
    std::lock_guard guard(m_eventLock);
    return std::exchange(m_stop, false);
}

bool ActionRunRecord::sleepUntil(HVXCMN::IClock::TimePoint deadline) {
    for (;;) {
        {
            std::lock_guard guard(m_eventLock);
            if (m_stop)
                return false;
        }
        if (instrument.Clock().now() >= deadline || !m_sleeper->sleepUntil(deadline))
            return true;
    }
}

} // namespace LX_41
