/*
 * Ties the tray window to this module's grid and hint, and derives the state of its buttons from
 * what the group's trays can do now.
 */
#include "minilxgui/views/CTrayView.h"

#include "appcore/instruments/ViscometerGroup.h"
#include "legacygui/views/GroupUi.h"
#include "minilxgui/views/CSampleList.h"
#include "minilxgui/ModuleResources.h"

namespace MINI_LX {

namespace {
constexpr unsigned kShortHint = 34010, kLongHint = 8015;
} // namespace

void CTraySheet::UpdateButtons() {
    const bool run = group().trayAvailableToRun(), resume = group().trayAvailableToResume();
    EnableButton(kRun, run);
    EnableButton(kPause, group().trayAvailableToPause());
    EnableButton(kResume, resume);
    EnableButton(kAbort, group().trayAvailableToAbort());
    EnableButton(kWash, run || resume);
    EnableButton(kSaveIds, true);
    // IDs can be restored only while a run could start, so not on the strength of a paused tray
    // alone.
    EnableButton(kRestoreIds, run);
}

std::unique_ptr<LX_41::CSampleList> CTraySheet::MakeList(int tray) {
    return std::make_unique<CSampleList>(group(), tray, clipboard());
}

CTrayView::CTrayView(ViscometerGroup& group) : LX_41::CTrayView(group, std::make_unique<CTraySheet>(group)) {}

std::wstring CTrayView::HintText() {
    // The two hints come from different string tables, so each number must stay with its own
    // loader.
    return group().getMaxViscometerCount() < 2 ? ModuleString(kShortHint) : LX_41::ViewString(kLongHint);
}

} // namespace MINI_LX
