/*
 * Opens the module's configuration and service views, with at most one live frame per key.
 * RegisterViewActions puts a factory for each window into the catalogue. A chosen action's
 * performCreation builds the key and passes OpenActionFrame a callback that makes the view. A
 * frame still alive under that key is only brought forward. Otherwise a new one is loaded, filled,
 * sized to its form and remembered in the map that OpenFrames holds. That map has no lock, so all
 * of this belongs on the GUI thread.
 */
#include "legacygui/config/CViewAction.h"

#include "appcore/frames/CChildFrame.h"
#include "legacy/actions/ActionCatalogue.h"
#include "legacy/actions/CTrayViscometer.h"
#include "legacygui/ModuleResources.h"
#include "legacygui/calibration/C_CalAction.h"
#include "legacygui/calibration/C_PrintCalAction.h"
#include "legacygui/print/CPrintConfigAction.h"
#include "legacygui/config/CAdvCfgVw.h"
#include "legacygui/config/CESCfgVw.h"
#include "legacygui/config/CGenCfgVw.h"
#include "legacygui/config/CMonitorSvcVw.h"
#include "legacygui/config/CSecLevelCfgVw.h"
#include "legacygui/config/CSetupVw.h"
#include "legacygui/config/CTestCfgVw.h"
#include "legacygui/config/CTubeCfgVw.h"
#include "legacygui/config/CWashCfgVw.h"
#include "legacygui/config/CWashSvcVw.h"
#include "platform/system/Messages.h"
#include "platform/ui/CMDIChildWnd.h"
#include "platform/ui/CWinApp.h"

#include <QWidget>

#include <cstdint>
#include <map>

namespace LX_41 {

namespace ui = platform::ui;

namespace {

// The frame's title bar and borders around its view.
const QSize kFrameMargin(16, 40);

// Frames by action name and display name; GUI thread only. A closed frame leaves a dead handle.
std::map<std::wstring, ui::HWND>& OpenFrames() {
    static std::map<std::wstring, ui::HWND> frames;
    return frames;
}

// Answers false for a null handle, a window that is gone or a handle without a CWnd, and the
// caller then makes a new frame. This check is what makes the dead handles in the map harmless.
bool ActivateExisting(ui::HWND window) {
    if (!window || !platform::messages::isWindow(window))
        return false;
    ui::CWnd* frame = ui::CWnd::FromHandle(window);
    if (!frame)
        return false;
    frame->BringWindowToTop();
    if (frame->IsIconic())
        frame->ShowWindow(ui::SW_RESTORE);
    if (auto* child = dynamic_cast<ui::CMDIChildWnd*>(frame))
        child->MDIActivate();
    frame->SetFocus();
    return true;
}

// The closure copies the name pointer, not its text, and uses it when the action is made later.
// Pass a string literal or other text that lasts as long as the program.
template <class View> void Register(const std::wstring& model, int id, unsigned description, const wchar_t* name) {
    RegisterCatalogueAction(model, id, [=](CTrayViscometer& instrument) {
        return std::make_unique<CViewAction>(instrument, description, name, MakerOf<View>());
    });
}

} // namespace

CViewAction::CViewAction(CTrayViscometer& instrument, unsigned descriptionId, std::wstring name, ViewMaker maker,
                         std::wstring description)
    : CBaseAction(instrument, descriptionId), m_descriptionId(descriptionId), m_name(std::move(name)),
      m_maker(std::move(maker)), m_description(std::move(description)) {}

// The model's own text wins, then the module's string resource, and the base class answers when
// that string is empty.
std::wstring CViewAction::getDescription() {
    if (!m_description.empty())
        return m_description;
    const std::wstring text = ModuleString(m_descriptionId);
    return text.empty() ? CBaseAction::getDescription() : text;
}

long CViewAction::performCreation() {
    // Held until the view is built, because the maker runs inside OpenActionFrame, before this
    // scope ends.
    ModuleResourceScope resources;
    // The display name keeps two instruments apart: the same action name on each gives two keys
    // and so two frames.
    return OpenActionFrame(m_name + L'\n' + Instrument().getDisplayName(),
                           [this](CChildFrame* frame) { return m_maker(Instrument(), m_name, frame); });
}

long OpenActionFrame(const std::wstring& key, const std::function<ui::CView*(CChildFrame*)>& makeView) {
    // Indexing adds a null handle for a new key. ActivateExisting turns it down, so a failed
    // attempt leaves nothing that blocks the next one.
    if (ActivateExisting(OpenFrames()[key]))
        return 0;
    auto* frame = new CChildFrame(-1, 0, true); // deletes itself with its window
    if (!frame->LoadFrame(129, ui::WS_OVERLAPPEDWINDOW | ui::FWS_ADDTOTITLE, ui::AfxGetMainWnd())) {
        // Without a window the frame's self-deletion never comes, so it is deleted by hand here.
        // Once loaded, it must go through DestroyWindow instead.
        delete frame;
        return 0;
    }
    ui::CView* view = makeView(frame);
    if (!view) {
        frame->DestroyWindow();
        return 0;
    }
    frame->setActiveView(view);
    frame->RecalcLayout();
    // The frame fits the view's form.
    if (frame->widget() && view->widget()) {
        // Takes the larger value in each direction: a minimum of 600x400 and a hint of 500x450
        // give 600x450, and the margin makes the frame 616x490.
        const QSize form = view->widget()->minimumSize().expandedTo(view->widget()->sizeHint());
        frame->widget()->resize(form.width() + kFrameMargin.width(), form.height() + kFrameMargin.height());
    }
    frame->ActivateFrame();
    // Stored only once the view is in place, replacing any dead handle of an earlier frame.
    OpenFrames()[key] = frame->GetSafeHwnd();
    return static_cast<long>(reinterpret_cast<std::intptr_t>(frame->GetSafeHwnd()));
}

void RegisterViewActions(const std::wstring& model) {
    // The name is also the first half of the frame key, so two windows of one instrument must not
    // share it.
    Register<CGenCfgVw>(model, 7, 603, L"General Configuration");
    Register<CTubeCfgVw>(model, 8, 606, L"Tube Configuration");
    Register<CTestCfgVw>(model, 9, 607, L"Test Configuration");
    Register<CWashCfgVw>(model, 10, 608, L"Wash Configuration");
    Register<CAdvCfgVw>(model, 11, 600, L"Advanced Configuration");
    Register<CESCfgVw>(model, 13, 619, L"Energy Saver Configuration");
    Register<CSetupVw>(model, 14, 601, L"LX41 Setup");
    Register<CMonitorSvcVw>(model, 15, 612, L"LX41 Monitor Action");
    Register<CWashSvcVw>(model, 16, 610, L"Wash Tubes Service");
    Register<CSecLevelCfgVw>(model, 17, 617, L"Security Level Configuration");
    RegisterCatalogueAction(model, C_CalAction::kCatalogueId,
                            [](CTrayViscometer& instrument) { return std::make_unique<C_CalAction>(instrument); });
    RegisterCatalogueAction(model, C_PrintCalAction::kCatalogueId,
                            [](CTrayViscometer& instrument) { return std::make_unique<C_PrintCalAction>(instrument); });
    RegisterCatalogueAction(model, CPrintConfigAction::kCatalogueId,
                            [](CTrayViscometer& instrument) { return std::make_unique<CPrintConfigAction>(instrument); });
}

} // namespace LX_41
