/*
 * Gives the group window's views one way to find a tray's instrument, word its state and handle
 * the frame around them. The lookups all go through GroupInstrument, which answers null instead of
 * throwing. The text functions read the instrument afresh on each call and take the record lock
 * just long enough to copy a flag. The window functions find the frame by cast and do nothing when
 * it is of another kind.
 */
#include "legacygui/views/GroupUi.h"

#include "appcore/common/CoreHelp.h"
#include "appcore/frames/CChildFrame.h"
#include "appcore/frames/CMultiViewWatcherFrame.h"
#include "appcore/instruments/AbortedTrays.h"
#include "appcore/instruments/UnwashedTubes.h"
#include "appcore/instruments/ViscometerGroup.h"
#include "legacy/actions/CTrayViscometer.h"
#include "legacygui/views/CGroupView.h"
#include "legacygui/views/CTrayView.h"
#include "platform/system/Format.h"
#include "platform/system/Resources.h"
#include "platform/ui/CControlBar.h"
#include "platform/ui/CStatusBar.h"
#include "platform/ui/CView.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/MessageBox.h"
#include "viscocommon/CViscoException.h"

#include <QWidget>

#include <locale>

namespace LX_41 {

std::wstring ViewString(unsigned id) { return platform::resources::loadString(kViewsModule, id); }

ViewResourceScope::ViewResourceScope(const char* module) : m_scope(platform::resources::findModule(module)) {}

// An index out of range is refused before the group is asked, and a CViscoException from the group
// also ends as null, so callers need to test only the pointer.
ViscometerInstrument* GroupInstrument(ViscometerGroup& group, int tray) {
    if (tray < 0 || tray >= group.getMaxTrayCount())
        return nullptr;
    try {
        return group.getInstrumentForTray(tray);
    } catch (const CViscoException&) {
        return nullptr;
    }
}

bool MayCloseGroupWindow(ViscometerGroup& group, unsigned question) {
    if (!APPCORE::groupHasRunUnderWay(group))
        return true;
    {
        // The views' resources are in force only for the question; the scope ends before the runs
        // are aborted.
        ViewResourceScope resources;
        if (platform::ui::AfxMessageBox(ViewString(question), platform::ui::MB_OKCANCEL) == platform::ui::IDCANCEL)
            return false;
    }
    // The runs end, each leaving the record of what it cut off and that the window was closed.
    APPCORE::abortGroupRuns(group, APPCORE::RunsEndedBy::windowClosed);
    return true;
}

// A cast of null stays null, so an empty tray, a bad index and an instrument of another type look
// the same to the caller.
C_Viscometer* DriverOfTray(ViscometerGroup& group, int tray) {
    return dynamic_cast<C_Viscometer*>(GroupInstrument(group, tray));
}

CTrayViscometer* InstrumentOfTray(ViscometerGroup& group, int tray) {
    return dynamic_cast<CTrayViscometer*>(GroupInstrument(group, tray));
}

std::wstring StatusTemperatureText(double celsius, bool celsiusUnits) {
    // The instrument's own units: these are readings, not numbers a user types back.
    const double shown = celsiusUnits ? celsius : celsius * 1.8 + 32;
    return platform::format::formatW(std::locale::classic(), L"%.2f", shown) + (celsiusUnits ? L" C" : L" F");
}

std::array<std::wstring, 2> BathTemperatureTexts(C_Viscometer& instrument, const InstrumentStatus& status,
                                                 int side) {
    // Only the unit flag is read under the record lock; the formatting works on the copy and on
    // the caller's status. The target comes first in the result, the current temperature second.
    bool celsius = true;
    {
        ViscometerData& data = instrument.Data();
        std::lock_guard record(data);
        celsius = data.tubes[std::size_t(side)].celsius != 0;
    }
    return {StatusTemperatureText(status.bathTarget[std::size_t(side)], celsius),
            StatusTemperatureText(status.bathTemperature[std::size_t(side)], celsius)};
}

// A side with nothing to abort, or with a run to resume, answers true at once. For a run in
// progress the delayed flag counts only if whileDelayed is set, and only then is the record
// locked.
bool ShowsTubeState(C_Viscometer& instrument, int side, bool whileDelayed) {
    if (!instrument.trayAvailableToAbort(side) || instrument.trayAvailableToResume(side))
        return true;
    if (!whileDelayed)
        return false;
    ViscometerData& data = instrument.Data();
    std::lock_guard record(data);
    return data.tubes[std::size_t(side)].delayed != 0;
}

// The unwashed tube is looked up only when there is no run to abort; otherwise tubeState comes
// back unchanged.
std::wstring IdleSideText(ViscometerInstrument& instrument, int side, const std::wstring& tubeState) {
    if (!instrument.trayAvailableToAbort(side) && APPCORE::unwashedTubeSample(instrument, side))
        return APPCORE::tubeNotWashedText();
    return tubeState;
}

std::wstring InstrumentTitle(ViscometerInstrument& instrument) {
    std::wstring name = instrument.getName();
    return name.empty() ? instrument.getType() : name;
}

// Sides count from 0 but are shown from 1: an unnamed side 0 is titled "1".
std::wstring TrayTitle(ViscometerInstrument& instrument, int side) {
    std::wstring name = instrument.getTrayName(side);
    return name.empty() ? std::to_wstring(side + 1) : name;
}

void ShowViewChrome(platform::ui::CView& view, bool trayStatusBar, const std::wstring& hint) {
    namespace ui = platform::ui;
    auto* frame = dynamic_cast<CChildFrame*>(view.GetParentFrame());
    if (!frame)
        return;
    if (ui::CControlBar* bar = frame->getTrayStatusBar())
        bar->ShowWindow(trayStatusBar ? ui::SW_SHOW : ui::SW_HIDE);
    if (ui::CStatusBar* status = frame->getStatusBar(); status && status->IsWindow())
        status->SetPaneText(0, hint);
}

void FitNewGroupWindow(CChildFrame* frame) {
    auto* views = dynamic_cast<CMultiViewWatcherFrame*>(frame);
    if (!views || !views->widget() || views->views().empty())
        return;
    QWidget* shown = views->views().front()->widget();
    if (!shown)
        return;
    // Width and height grow separately, so the widest and the tallest view may be different ones.
    // The default QSize is -1 by -1, which any real form size replaces.
    QSize wanted;
    for (platform::ui::CView* view : views->views()) {
        if (auto* form = dynamic_cast<CGroupView*>(view))
            wanted = wanted.expandedTo(QSize(form->FormSize().cx, form->FormSize().cy));
        else if (auto* trays = dynamic_cast<CTrayView*>(view))
            wanted = wanted.expandedTo(QSize(trays->sheet().size().cx, trays->sheet().size().cy));
    }
    // The outer window grows by what the front view lacks. With an outer size of 800 x 600, a
    // front view of 500 x 400 and 700 x 500 wanted, it becomes 1000 x 700. The expandedTo on the
    // outer size stops either dimension from shrinking when the front view is already larger than
    // wanted.
    QWidget* outer = views->widget();
    outer->resize(outer->size().expandedTo(outer->size() + wanted - shown->size()));
}

// The application's help path is replaced only for this one call and then put back, since the rest
// of the program shares it. The answer is 1 even when the group has no help.
long ShowGroupHelp(ViscometerGroup& group, const wchar_t* topic) {
    if (!group.getHelpName().empty())
        if (platform::ui::CWinApp* app = platform::ui::AfxGetApp()) {
            const std::wstring saved = app->m_pszHelpFilePath;
            app->m_pszHelpFilePath = APPCORE::CoreHelpTopicPath(topic);
            app->HtmlHelp(0, 0);
            app->m_pszHelpFilePath = saved;
        }
    return 1;
}

} // namespace LX_41
