#include "platform/ui/CCmdUI.h"

#include "platform/ui/CCmdTarget.h"

namespace platform::ui {

void CCmdUI::DoUpdate(CCmdTarget& target, bool disableIfNoHandler) {
    m_enableChanged = false;
    if (target.OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, false) && m_enableChanged)
        return;
    // Without an update handler, a command nobody handles is disabled.
    if (!m_enableChanged && disableIfNoHandler && !target.OnCmdMsg(m_nID, CN_COMMAND, nullptr, true))
        Enable(false);
}

} // namespace platform::ui
