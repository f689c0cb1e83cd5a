#include "legacygui/views/GroupUi.h"

#include "appcore/common/CoreHelp.h"
#include "appcore/frames/CChildFrame.h"
#include "appcore/instruments/ViscometerGroup.h"
#include "legacy/actions/CTrayViscometer.h"
#include "platform/system/Format.h"
#include "platform/ui/CControlBar.h"
#include "platform/ui/CStatusBar.h"
#include "platform/ui/CView.h"
#include "platform/ui/CWinApp.h"
#include "viscocommon/CViscoException.h"

#include <locale>

namespace LX_41 {

CTrayViscometer* InstrumentOfTray(ViscometerGroup& group, int tray) {
    if (tray < 0 || tray >= group.getMaxTrayCount())
        return nullptr;
    try {
        return dynamic_cast<CTrayViscometer*>(group.getInstrumentForTray(tray));
    } catch (const CViscoException&) {
        return nullptr;
    }
}

std::wstring StatusTemperatureText(double celsius, bool celsiusUnits) {
    // The instrument's own units: these are readings, not numbers a user types back.
    const double shown = celsiusUnits ? celsius : celsius * 1.8 + 32;
    return platform::format::formatW(std::locale::classic(), L"%.2f", shown) + (celsiusUnits ? L" C" : L" F");
}

std::wstring InstrumentTitle(CTrayViscometer& instrument) {
    std::wstring name = instrument.getName();
    return name.empty() ? instrument.getType() : name;
}

std::wstring TrayTitle(CTrayViscometer& instrument, int side) {
    std::wstring name = instrument.getTrayName(side);
    return name.empty() ? std::to_wstring(side + 1) : name;
}

void ShowViewChrome(platform::ui::CView& view, bool trayStatusBar, unsigned hintString) {
    namespace ui = platform::ui;
    auto* frame = dynamic_cast<CChildFrame*>(view.GetParentFrame());
    if (!frame)
        return;
    if (ui::CControlBar* bar = frame->getTrayStatusBar())
        bar->ShowWindow(trayStatusBar ? ui::SW_SHOW : ui::SW_HIDE);
    if (ui::CStatusBar* status = frame->getStatusBar(); status && status->IsWindow())
        status->SetPaneText(0, ModuleString(hintString));
}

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
