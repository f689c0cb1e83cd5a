/*
 * Opens the instrument's configuration window or brings the open one forward, and tells begin
 * through the result whether there is a window to wait for.
 */
#include "vicompare/CGenConfigAction.h"

#include "vicompare/CGenCfgFrame.h"
#include "vicompare/CVIComparer.h"
#include "vicompare/ViStrings.h"

namespace ui = platform::ui;

namespace VICOMPARE {

CGenConfigAction::CGenConfigAction(CVIComparer& comparer)
    : CBaseAction(comparer, kGeneralConfigurationString), m_comparer(comparer) {}

long CGenConfigAction::performCreation() {
    if (CGenCfgFrame* open = CGenCfgFrame::find(m_comparer.getDisplayName())) {
        if (open->IsIconic())
            open->ShowWindow(ui::SW_RESTORE);
        open->ActivateFrame();
        return 0;
    }
    CGenCfgFrame* frame = CGenCfgFrame::open(m_comparer, link());
    // A frame that could not be made also gives 0, so begin finishes the link and the action does
    // not stay running.
    return frame ? 1 : 0;
}

} // namespace VICOMPARE
