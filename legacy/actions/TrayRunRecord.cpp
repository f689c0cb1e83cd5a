#include "legacy/actions/TrayRunRecord.h"

#include "legacy/actions/CTrayViscometer.h"

#include <utility>

namespace LX_41 {

TrayRunRecord::TrayRunRecord(CTrayViscometer& instrument, TrayWatcher* watcher, int trayNumber, int trayIndex)
    : watcher(watcher), instrument(&instrument), trayNumber(trayNumber), trayIndex(trayIndex),
      m_sleeper(instrument.Clock().makeSleeper()) {}

void TrayRunRecord::set(Event event) {
    {
        std::lock_guard guard(m_eventLock);
        m_events[event] = true;
    }
    m_sleeper->wake();
}

void TrayRunRecord::reset(Event event) {
    std::lock_guard guard(m_eventLock);
    m_events[event] = false;
}

bool TrayRunRecord::take(Event event) {
    std::lock_guard guard(m_eventLock);
    return std::exchange(m_events[event], false);
}

} // namespace LX_41
