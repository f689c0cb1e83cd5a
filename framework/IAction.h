#pragma once

#include "framework/ActionStatus.h"
#include "platform/system/Export.h"

#include <memory>
#include <string>

namespace ORVANTA_CMN {

struct ActionDescription;
struct ErrorInfo;
class IActionWatcher;

// One piece of instrument work (home the tray, send a method, measure a sample), run by an action
// thread. run comes on the action thread; abort and the queries may come from any thread.
class ORVANTA_EXPORT IAction {
public:
    virtual ~IAction() = default;

    // Asks the action to stop as soon as it can; returns at once.
    virtual void abort() = 0;
    // Told by the action thread just before it hands the action a run: an abort that comes from here
    // on belongs to that run, even before the run begins; one asked of the idle action before does not.
    virtual void runHandedOver() {}
    virtual const ActionDescription& description() const = 0;
    // A disabled action is skipped by the action thread.
    virtual bool disabled() const = 0;
    // The last error recorded; empty when none.
    virtual std::shared_ptr<ErrorInfo> error() const = 0;
    virtual std::wstring getContext() const = 0;
    virtual std::wstring getID() const = 0;
    virtual bool mustConfigure() const = 0;
    // Re-reads whatever the action shows (configuration actions re-read their parameters).
    virtual void refresh() = 0;
    // Whether the action thread runs this action again after the pause it signalled.
    virtual bool rerunAfterSignalPause() const = 0;
    // Does the work; returns when done, aborted or failed. The watcher may be empty; an empty context
    // means the stored one.
    virtual void run(std::shared_ptr<IActionWatcher> watcher, const std::wstring& context) = 0;
    virtual void setContext(const std::wstring& context) = 0;
    virtual void setID(const std::wstring& id) = 0;
    // True once after an instrument error asked the action thread to pause; the call clears it.
    virtual bool signalPause() = 0;
    virtual ActionStatus status() const = 0;
};

} // namespace ORVANTA_CMN
