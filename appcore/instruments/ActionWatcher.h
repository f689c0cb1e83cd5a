#pragma once

// Receiver of an action's progress. For an action of a tray position the context is the tray number,
// a comma and the sample number, in decimal. Calls come on the thread that runs the action.

#include <string>

class ActionWatcher {
public:
    virtual void actionBegun(std::wstring context) = 0;
    virtual void actionStatus(std::wstring context, std::wstring status) = 0;
    virtual void actionFinished(std::wstring context) = 0;

protected:
    ~ActionWatcher() = default;
};
