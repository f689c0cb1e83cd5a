/*
 * Starts the actions on a thread and leaves the ending to the host, or ends the save itself when
 * nothing was started.
 */
#include "kincoregui/config/ActionSave.h"

#include "framework/ActionThread.h"
#include "framework/ActionThreadWatcherFromThis.h"
#include "framework/IAction.h"

#include <cwchar>

namespace KV_COMMONGUI {

// Holds a reference to the caller's list, which must outlive this object.
ActionSave::ActionSave(const ActionList& actions, std::uint32_t bathIndex, bool runOnSave,
                       ORVANTA_CMN::IActionThreadWatcher* host, std::function<void()> onFinished)
    : m_actions(actions), m_bathIndex(bathIndex), m_runOnSave(runOnSave),
      m_thread(ORVANTA_CMN::ActionThread::create()),
      m_threadWatcher(std::make_shared<ORVANTA_CMN::ActionThreadWatcherFromThis>(host)),
      m_onFinished(std::move(onFinished)) {}

void ActionSave::run() {
    if (m_runOnSave) {
        m_thread->removeAll();
        bool queued = false;
        // The call stands left of ||, so later actions are still added once one was queued.
        for (const auto& action : m_actions)
            queued = m_thread->addAction(action, 255, false) || queued;
        if (queued) {
            wchar_t context[16];
            // A 32-bit number has ten digits at most, so 16 characters hold it and its end.
            std::swprintf(context, 16, L"%u", unsigned(m_bathIndex));
            if (m_thread->start(nullptr, context, m_threadWatcher))
                return;
        }
    }
    finished();
}

void ActionSave::finished() {
    for (const auto& action : m_actions)
        action->refresh();
    m_onFinished();
}

void ActionSave::abort() {
    m_thread->abort();
}

} // namespace KV_COMMONGUI
