/*
 * Records an action's end under the shared lock, then wakes waiters.
 */
#include "mainprogram/CActionWatcher.h"

void CActionWatcher::actionFinished(std::wstring) {
    {
        std::lock_guard lock(m_lock);
        m_finished = true;
    }
    m_changed.notify_all();
}
