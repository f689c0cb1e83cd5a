#include "minilxgui/config/CConfigView.h"

#include "appcore/frames/CChildFrame.h"
#include "legacy/driver/IViscometerServices.h"
#include "legacy/actions/ActionRunRecord.h"
#include "minilx/actions/CStateMachine.h"
#include "minilx/driver/C_Viscometer.h"
#include "minilxgui/ModuleResources.h"
#include "minilxgui/service/CServiceView.h"
#include "platform/system/Format.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/CWaitCursor.h"
#include "platform/ui/ShowHelp.h"
#include "viscocommon/ActionException.h"
#include "viscocommon/ExceptionInfo.h"

#include <filesystem>
#include <locale>
#include <mutex>

namespace MINI_LX {

namespace ui = platform::ui;

ExceptionInfo MiniLXErrorRecord(C_Viscometer& instrument, const std::wstring& reason) {
    ExceptionInfo info;
    info.source = &instrument;
    info.reason = reason;
    info.level = 0;
    info.technician = instrument.Services().userName();
    info.instrumentType = instrument.getType();
    info.instrument = instrument.getName();
    return info;
}

bool StoreMiniLXSettings(C_Viscometer& instrument, bool report) {
    if (static_cast<LX_41::C_Viscometer&>(instrument).StoreSettingsChecked())
        return true;
    if (report)
        instrument.Services().reportError(MiniLXErrorRecord(instrument, ModuleString(CConfigView::kStrStoreFailed)));
    return false;
}

void RunSettingsMachine(C_Viscometer& instrument,
                        const std::function<std::unique_ptr<CStateMachine>(LX_41::ActionRunRecord&)>& make) {
    // A run of its own: nothing stops it but its answer, a lost link or its time-out. It holds the
    // driver's clock from its start, as an action's worker does: a virtual clock moves on only while
    // the machine sleeps, never while it works towards its first sleep.
    LX_41::ActionRunRecord run(instrument, nullptr, nullptr, {});
    run.workerStarting();
    try {
        RunStateMachine(run, make(run), 0);
    } catch (int) {
        // Only a stop ends a machine this way, and nothing stops this run.
    } catch (...) {
        run.workerEnded();
        throw;
    }
    run.workerEnded();
}

void ShowMiniLXHelp(const std::wstring& topic) {
    std::error_code error;
    ui::showHelp(std::filesystem::current_path(error).wstring() + L"\\miniLX.chm::/html/" + topic);
}

MiniLXModel MiniLXModel::Of(C_Viscometer& instrument) {
    MiniLXModel model;
    model.firmware = instrument.FirmwareHundredths();
    std::lock_guard lock(instrument.Data());
    model.a = instrument.Data().flagsA;
    model.b = instrument.Data().flagsB;
    model.extendedDrain = instrument.Data().extendedDrain;
    return model;
}

// ---- CSetupPage ----

CSetupPage::CSetupPage(C_Viscometer& instrument, unsigned templateId, std::wstring helpTopic)
    : CPropertyPage(templateId), m_instrument(instrument), m_model(MiniLXModel::Of(instrument)),
      m_live(instrument.Data().tube), m_copy(m_live) {
    onMessage(ui::WM_COMMANDHELP, [topic = std::move(helpTopic)](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
        ShowMiniLXHelp(topic);
        return 1;
    });
}

bool CSetupPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    ShowSettings();
    return true;
}

void CSetupPage::OnOK() {
    if (!IsWindow())
        return;
    {
        std::lock_guard lock(m_live);
        WriteSettings(m_live);
    }
    CPropertyPage::OnOK();
}

void CSetupPage::OnDefaults() {
    {
        std::lock_guard lock(m_copy);
        SetDefaults(m_copy);
    }
    if (IsWindow())
        ShowSettings();
}

// ---- CConfigView ----

CConfigView::CConfigView(C_Viscometer& instrument, std::wstring actionName, unsigned titleId,
                         ui::UINT_PTR timerId, unsigned periodMs)
    : KV_COMMONGUI::CConfigView(static_cast<ViscometerInstrument&>(instrument), ModuleString(titleId),
                                TemplateForLanguage(149, 6004)),
      m_instrument(instrument), m_actionName(std::move(actionName)), m_timerId(timerId), m_period(periodMs) {}

bool CConfigView::CreateView(CChildFrame* frame) {
    if (!Create(frame))
        return false;
    {
        ModuleResourceScope resources;
        m_pageTitle = platform::format::formatW(std::locale::classic(), ModuleString(kStrTubeTitle), 1);
        ConfigSheet().AddPage(Page().get());
        ConfigSheet().SetPageTitle(0, m_pageTitle);
        ConfigSheet().SetActivePage(0);
    }
    m_timerRunning = SetTimer(m_timerId, m_period) != 0;
    Refresh();
    return true;
}

bool CConfigView::UserMayChange() const {
    // The MiniLX driver keeps no security tables yet: the module's fixed levels stand in.
    return m_instrument.Services().userLevel() >= RequiredLevel(m_instrument, m_actionName);
}

void CConfigView::Refresh() {
    UpdateWindowCaption();
    RefreshPage();
    // Only OK is withheld: the page stays open to look at.
    const bool allowed = UserMayChange();
    if (allowed && InstrumentAllowsApply())
        EnableOKBtn();
    else
        DisableOKBtn();
    if (allowed)
        HideSecurityBanner();
    else
        ShowSecurityBanner();
}

void CConfigView::OnTimer(ui::UINT_PTR id) {
    if (id == m_timerId)
        Refresh();
}

void CConfigView::OnDestroy() {
    if (m_timerRunning)
        KillTimer(m_timerId);
    m_timerRunning = false;
    KV_COMMONGUI::CConfigView::OnDestroy();
}

void CConfigView::CloseFrame() {
    if (ui::CFrameWnd* frame = GetParentFrame())
        frame->DestroyWindow();
}

void CConfigView::OnOK() {
    // The button is disabled below the level; a queued click must not get past it either.
    if (!UserMayChange())
        return;
    // The page's own checks first: a page that fails them keeps the view open.
    if (ConfigSheet().GetActiveIndex() == 0 && !Page()->OnKillActive())
        return;
    ui::CWaitCursor wait;
    Page()->OnOK();
    bool sent = true;
    try {
        Send();
    } catch (const ActionException& failure) {
        sent = false;
        ExceptionInfo info = failure.getInfo();
        m_instrument.Services().reportError(info);
        info.reason = ModuleString(kStrNotSaved);
        m_instrument.Services().reportError(info);
    }
    if (sent) {
        m_instrument.Services().notifyMonitors();
        StoreMiniLXSettings(m_instrument, true);
    }
    CloseFrame();
}

void CConfigView::OnDefaults() {
    if (ConfigSheet().GetActiveIndex() == 0)
        Page()->OnDefaults();
}

} // namespace MINI_LX
