/*
 * Keeps two lists of handlers, one for running commands and one for refreshing their state, and
 * searches them by command number. Single commands are stored as ranges of one, so one loop serves
 * both forms. The search takes the first match in order of registration: a range 100 to 110
 * registered before a handler for 105 hides the latter.
 */
#include "platform/ui/CCmdTarget.h"

#include "platform/ui/CCmdUI.h"

namespace platform::ui {

CCmdTarget::~CCmdTarget() = default;

bool CCmdTarget::OnCmdMsg(UINT id, int code, CCmdUI* ui, bool query) {
    if (code == CN_UPDATE_COMMAND_UI) {
        if (!ui)
            return false;
        for (const UpdateEntry& entry : m_updates) {
            if (id >= entry.first && id <= entry.last) {
                // A query reports the match without calling the handler, so asking has no side
                // effects.
                if (!query)
                    entry.handler(*ui);
                return true;
            }
        }
        return false;
    }
    for (const CommandEntry& entry : m_commands) {
        if (id >= entry.first && id <= entry.last) {
            if (!query)
                entry.handler(id);
            return true;
        }
    }
    return false;
}

void CCmdTarget::onCommand(UINT id, std::function<void()> handler) {
    m_commands.push_back({id, id, [h = std::move(handler)](UINT) { h(); }});
}

void CCmdTarget::onCommandRange(UINT first, UINT last, std::function<void(UINT)> handler) {
    m_commands.push_back({first, last, std::move(handler)});
}

void CCmdTarget::onUpdateCommand(UINT id, std::function<void(CCmdUI&)> handler) {
    m_updates.push_back({id, id, std::move(handler)});
}

void CCmdTarget::onUpdateCommandRange(UINT first, UINT last, std::function<void(CCmdUI&)> handler) {
    m_updates.push_back({first, last, std::move(handler)});
}

} // namespace platform::ui
