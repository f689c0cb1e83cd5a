#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace ORVANTA_CMN {
class IAction;
class IActionThread;
class IActionThreadWatcher;
}

namespace KV_COMMONGUI {

using ActionList = std::vector<std::shared_ptr<ORVANTA_CMN::IAction>>;

// The end of a parameter host's save, once its cells are written to the actions: with run-on-save the
// actions run on an action thread of the host's own, otherwise they only refresh. Either way the host
// hears `finished` once per save: when the thread ends (the host's onThreadFinish calls `finished`),
// or at once when nothing could be queued, so a watcher sees an end for every begin.
class ActionSave {
public:
    ActionSave(const ActionList& actions, std::uint32_t bathIndex, bool runOnSave,
               ORVANTA_CMN::IActionThreadWatcher* host, std::function<void()> onFinished);

    void run();
    void finished();
    // A save still running reports to its host: the host waits for it before it goes.
    void abort();

private:
    const ActionList& m_actions;
    std::uint32_t m_bathIndex;
    bool m_runOnSave;
    std::shared_ptr<ORVANTA_CMN::IActionThread> m_thread;
    std::shared_ptr<ORVANTA_CMN::IActionThreadWatcher> m_threadWatcher;
    std::function<void()> m_onFinished;
};

} // namespace KV_COMMONGUI
