#pragma once

#include "framework/ActionStatus.h"
#include "platform/system/Export.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ORVANTA_CMN {
struct ErrorInfo;
class IAction;
class IActionThreadWatcher;
class IActionWatcher;
class IConfigParameter;
} // namespace ORVANTA_CMN

namespace KV_COMMON {

// One tray of sample positions of one tube, run on one action thread. Every position always holds
// an action: a sample test or the null action. Positions count from 0; refusals are a false result
// without a message. Called from the user-interface thread; the thread runs the actions.
class ORVANTA_EXPORT ITestActionTray {
public:
    // No position.
    static constexpr std::uint8_t INVALID_INDEX = 255;

    virtual ~ITestActionTray() = default;
    // Stops the thread (the running action is aborted) and refills the tray with null actions.
    virtual void abort() = 0;
    virtual std::shared_ptr<ORVANTA_CMN::ErrorInfo> actionError(std::uint8_t index) = 0;
    // ActionNoAction past the queue.
    virtual ORVANTA_CMN::ActionStatus actionStatus(std::uint8_t index) = 0;
    virtual std::shared_ptr<ORVANTA_CMN::IAction> currentAction() = 0;
    // INVALID_INDEX when nothing runs.
    virtual std::uint8_t currentRunningIndex() = 0;
    // Empty past the queue.
    virtual std::shared_ptr<ORVANTA_CMN::IAction> getAction(std::uint8_t index) = 0;
    // Appends the parameters the user may edit (access level 2) of a configurable action.
    virtual void getActionParameters(std::uint8_t index,
                                     std::vector<std::shared_ptr<ORVANTA_CMN::IConfigParameter>>& parameters) = 0;
    virtual std::uint8_t getTraySize() const = 0;
    // Puts the action at a position whose action has not started. shift: the following positions
    // move on by one and the last falls off; otherwise the action replaces the one there.
    virtual bool insertAction(std::shared_ptr<ORVANTA_CMN::IAction> action, std::uint8_t position, bool shift) = 0;
    // Whether the position holds an action that is neither running nor done.
    virtual bool modifiablePosition(std::uint8_t position) = 0;
    // afterCurrent false: at once (the running action is stopped and runs again on resume).
    virtual void pause(bool afterCurrent) = 0;
    virtual bool paused() = 0;
    virtual bool pausePending() = 0;
    // Empties the position: compact moves the following positions up by one, otherwise the position
    // gets a null action in place.
    virtual bool removeAction(std::uint8_t position, bool compact) = 0;
    // Refused while running.
    virtual bool removeAll() = 0;
    virtual void resume() = 0;
    virtual bool running() = 0;
    // Refused while running.
    virtual bool setTraySize(std::uint8_t size) = 0;
    // Either watcher may be empty.
    virtual bool start(std::shared_ptr<ORVANTA_CMN::IActionWatcher> actionWatcher,
                       std::shared_ptr<ORVANTA_CMN::IActionThreadWatcher> threadWatcher) = 0;
};

} // namespace KV_COMMON
