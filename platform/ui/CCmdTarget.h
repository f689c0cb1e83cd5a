#pragma once

// Command routing by command number. A class registers its handlers in its constructor, where the
// suite's message maps stood (ON_COMMAND, ON_COMMAND_RANGE, ON_UPDATE_COMMAND_UI); frames pass a
// command on to their active view and back (OnCmdMsg), dialogs handle their own. GUI thread only.

#include "platform/system/Export.h"
#include "platform/ui/UiDefs.h"

#include <functional>
#include <vector>

namespace platform::ui {

class CCmdUI;

constexpr int CN_COMMAND = 0;            // run the command
constexpr int CN_UPDATE_COMMAND_UI = -1; // refresh its enabled and checked state

class ORVANTA_EXPORT CCmdTarget {
public:
    CCmdTarget() = default;
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;
    virtual ~CCmdTarget();

    // code CN_COMMAND: runs the handler of id (or, with query, only says whether there is one);
    // code CN_UPDATE_COMMAND_UI: lets the update handler of id fill ui. True when a handler was found.
    // Overrides route to other targets before or after calling the base.
    virtual bool OnCmdMsg(UINT id, int code, CCmdUI* ui, bool query);

    // Runs command id through this target's route; false when nobody handles it.
    bool ExecuteCommand(UINT id) { return OnCmdMsg(id, CN_COMMAND, nullptr, false); }

protected:
    void onCommand(UINT id, std::function<void()> handler);
    void onCommandRange(UINT first, UINT last, std::function<void(UINT)> handler);
    void onUpdateCommand(UINT id, std::function<void(CCmdUI&)> handler);
    void onUpdateCommandRange(UINT first, UINT last, std::function<void(CCmdUI&)> handler);

    template <class T> void onCommand(UINT id, void (T::*handler)()) {
        onCommand(id, [this, handler] { (static_cast<T*>(this)->*handler)(); });
    }
    template <class T> void onUpdateCommand(UINT id, void (T::*handler)(CCmdUI*)) {
        onUpdateCommand(id, [this, handler](CCmdUI& ui) { (static_cast<T*>(this)->*handler)(&ui); });
    }

private:
    struct CommandEntry {
        UINT first;
        UINT last;
        std::function<void(UINT)> handler;
    };
    struct UpdateEntry {
        UINT first;
        UINT last;
        std::function<void(CCmdUI&)> handler;
    };
    std::vector<CommandEntry> m_commands;
    std::vector<UpdateEntry> m_updates;
};

} // namespace platform::ui
