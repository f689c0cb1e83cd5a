#pragma once

#include "framework/ActionStatus.h"
#include "platform/system/Export.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace ORVANTA_CMN {

struct ErrorInfo;
class IAction;
class IActionThreadWatcher;
class IActionWatcher;

// Runs a list of actions one after another on a worker of its own. Indices are 8-bit and 0xFF means
// none, so the list holds at most kMaxActions. Any thread may call these operations; see ActionThread.
class ORVANTA_EXPORT IActionThread {
public:
    static constexpr std::size_t kMaxActions = 254;
    static constexpr std::uint8_t kNoIndex = 0xFF;

    virtual ~IActionThread() = default;

    // Aborts the running action, stops the worker and waits for it to end.
    virtual void abort() = 0;
    // Empty when there is no action at the index.
    virtual std::shared_ptr<ErrorInfo> actionError(std::uint8_t index) = 0;
    // ActionNoAction when there is no action at the index.
    virtual ActionStatus actionStatus(std::uint8_t index) = 0;
    // Inserts at the position, or appends when the position is at or past the end.
    virtual bool addAction(std::shared_ptr<IAction> action, std::uint8_t position, bool refuseWhileBusy) = 0;
    // Empty between actions.
    virtual std::shared_ptr<IAction> currentAction() = 0;
    // kNoIndex when no action is running.
    virtual std::uint8_t currentRunningIndex() = 0;
    // Empty when the index is out of range.
    virtual std::shared_ptr<IAction> getAction(std::uint8_t index) = 0;
    // At once (the running action is aborted and runs again after resume) or after the current action.
    virtual void pause(bool afterCurrent) = 0;
    virtual bool paused() = 0;
    virtual bool pausePending() = 0;
    virtual bool removeAction(std::uint8_t index, bool force) = 0;
    // Refused while running.
    virtual bool removeAll() = 0;
    virtual void resume() = 0;
    virtual bool running() = 0;
    // Starts the worker; every action of the run gets the same context text. Either watcher may be empty.
    virtual bool start(std::shared_ptr<IActionWatcher> actionWatcher, const std::wstring& context,
                       std::shared_ptr<IActionThreadWatcher> threadWatcher) = 0;
};

} // namespace ORVANTA_CMN
