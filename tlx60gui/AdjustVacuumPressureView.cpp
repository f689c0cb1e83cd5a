#include "tlx60gui/AdjustVacuumPressureView.h"

#include "tlx60gui/ModuleSettings.h"
#include "tlx60gui/ServiceView.h"

#include "framework/ActionThread.h"
#include "framework/IConfigParameter.h"
#include "framework/IConfigurable.h"
#include "framework/IControlSource.h"
#include "kincore/IKinematicInstrument.h"
#include "kincoregui/instrument/IInterimViscometerInstrument.h"
#include "platform/system/Format.h"
#include "platform/system/Resources.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ResourceModuleScope.h"
#include "tlx60/actions/SetValveStatesAction.h"
#include "tlx60/driver/InputStatusState.h"

#include <QWidget>

namespace TLX62 {

namespace ui = platform::ui;

namespace {

constexpr unsigned kTitleText = 34103;      // "Adjust Vacuum/Pressure"
constexpr unsigned kPageTitleText = 34800;  // "Tube %d"
constexpr unsigned kDoneText = 35005;       // "&Done"
constexpr unsigned kStartText = 35006;      // "&Start"
constexpr unsigned kStopText = 35007;       // "&Stop"
constexpr unsigned kVacuumText = 36000;
constexpr unsigned kPressureText = 36001;
constexpr unsigned kInUseText = 36002;      // "Tube In Use..."
constexpr unsigned kLocalText = 36003;      // "Local Mode"
constexpr unsigned kServiceTemplate = 149;
constexpr unsigned kWideServiceTemplate = 6004;
platform::resources::Module moduleResources() {
    return platform::resources::findModule(TLX60GUI::kModuleName);
}

// The page's action watcher: the valve action's progress is not shown, and a watcher that holds no
// pointer to the page may outlive it (the page does not wait for its thread).
class IgnoringWatcher : public ORVANTA_CMN::IActionWatcher {
public:
    void onActionBegin(const std::wstring&) override {}
    void onActionFinish(const std::wstring&) override {}
    void onActionStatus(const std::wstring&, const std::wstring&) override {}
};

} // namespace

// ---- CAdjustVacuumPressurePage ----

CAdjustVacuumPressurePage::CAdjustVacuumPressurePage(KV_COMMON::IKinematicInstrument& instrument, std::uint8_t tube)
    : CPropertyPage(kTemplateId), m_instrument(instrument), m_tube(tube),
      m_actionThread(ORVANTA_CMN::ActionThread::create()), m_watcher(std::make_shared<IgnoringWatcher>()) {
    ui::ResourceModuleScope resources(moduleResources());
    m_vacuumText = TLX60GUI::moduleString(kVacuumText);
    m_pressureText = TLX60GUI::moduleString(kPressureText);
    m_inUseText = TLX60GUI::moduleString(kInUseText);
    m_localText = TLX60GUI::moduleString(kLocalText);
    m_startText = TLX60GUI::moduleString(kStartText);
    m_stopText = TLX60GUI::moduleString(kStopText);
    onControl(kVacuumId, ui::BN_CLICKED, [this] { OnModeChanged(); });
    onControl(kPressureId, ui::BN_CLICKED, [this] { OnModeChanged(); });
    onControl(kStartId, ui::BN_CLICKED, [this] { OnStart(); });
    onMessage(kCloseRequestMessage, [this](ui::WPARAM, ui::LPARAM) { return ui::LRESULT(m_running ? 1 : 0); });
}

CAdjustVacuumPressurePage::~CAdjustVacuumPressurePage() {
    if (!m_running)
        return;
    // Gone while adjusting (the window closed with the program or the instrument): the valves are
    // closed here and now, since the page's thread goes with it, and the tube is released.
    {
        std::lock_guard lock(m_mutex);
        m_actionThread->abort();
    }
    try {
        valveAction(kClosedCode, false)->run(m_watcher, tubeContext());
    } catch (const std::exception&) {
        // The tube is released all the same; the instrument reports its valve fault through its status.
    }
    m_instrument.setBusyFlag(false, m_tube);
}

bool CAdjustVacuumPressurePage::OnInitDialog() {
    ui::ResourceModuleScope resources(moduleResources());
    CPropertyPage::OnInitDialog();
    // The sheet's frame title lies behind the page: the page hides it.
    if (QWidget* page = widget())
        page->setAutoFillBackground(true);
    CheckDlgButton(kVacuumId, ui::BST_CHECKED);
    CheckDlgButton(kPressureId, ui::BST_UNCHECKED);
    RefreshControls();
    return true;
}

std::wstring CAdjustVacuumPressurePage::modeInstruction() const {
    return IsDlgButtonChecked(kVacuumId) == ui::BST_CHECKED ? m_vacuumText : m_pressureText;
}

void CAdjustVacuumPressurePage::OnModeChanged() {
    SetDlgItemText(kInstructionId, modeInstruction());
}

void CAdjustVacuumPressurePage::enableControls(bool start, bool modes) {
    GetDlgItem(kStartId)->EnableWindow(start);
    GetDlgItem(kVacuumId)->EnableWindow(modes);
    GetDlgItem(kPressureId)->EnableWindow(modes);
}

bool CAdjustVacuumPressurePage::commandUnderWay() const {
    std::lock_guard lock(m_mutex);
    return m_actionThread->running();
}

void CAdjustVacuumPressurePage::OnStart() {
    if (m_running) {
        // Stop is never dropped: while the command that opened the valves still runs, it waits for
        // that command's end (the refresh after it sends it), with the button disabled meanwhile.
        // The adjustment ends when a refresh reads the valves closed.
        m_stopPending = true;
        sendPendingStop();
        return;
    }
    if (commandUnderWay())
        return;
    // The menu offers the view to service users only; the level may have changed since it opened.
    if (!TLX60::admitServiceUser())
        return;
    const bool vacuum = IsDlgButtonChecked(kVacuumId) == ui::BST_CHECKED;
    if (!SendValveStates(vacuum ? kVacuumCode : kPressureCode, true))
        return;
    m_running = true;
    m_statusAtCommandEnd.reset();
    m_instrument.setBusyFlag(true, m_tube);
    SetDlgItemText(kStartId, m_stopText);
    GetDlgItem(kVacuumId)->EnableWindow(false);
    GetDlgItem(kPressureId)->EnableWindow(false);
}

std::shared_ptr<ORVANTA_CMN::IAction> CAdjustVacuumPressurePage::valveAction(const std::wstring& code, bool hex) {
    const std::shared_ptr<ORVANTA_CMN::IAction> action = TLX60::SetValveStatesAction::create(m_instrument, m_tube);
    if (auto* configurable = dynamic_cast<ORVANTA_CMN::IConfigurable*>(action.get()))
        if (const auto parameter = configurable->getConfigParameter(L"ValveStates", 0))
            parameter->setValue(code, hex);
    return action;
}

std::wstring CAdjustVacuumPressurePage::tubeContext() const {
    return platform::format::formatW(std::locale::classic(), L"%d", int(m_tube));
}

void CAdjustVacuumPressurePage::sendPendingStop() {
    if (!m_stopPending)
        return;
    const bool sent = !commandUnderWay() && SendValveStates(kClosedCode, false);
    if (sent) {
        m_stopPending = false;
        m_statusAtCommandEnd.reset();
    }
    GetDlgItem(kStartId)->EnableWindow(sent);
}

bool CAdjustVacuumPressurePage::SendValveStates(const std::wstring& code, bool hex) {
    std::lock_guard lock(m_mutex);
    m_actionThread->removeAll();
    m_actionThread->addAction(valveAction(code, hex), ORVANTA_CMN::IActionThread::kNoIndex, false);
    return m_actionThread->start(m_watcher, tubeContext(), nullptr);
}

void CAdjustVacuumPressurePage::RefreshControls() {
    if (!IsWindow())
        return;
    if (!m_instrument.busy(m_tube)) {
        const auto* source = dynamic_cast<const ORVANTA_CMN::IControlSource*>(&m_instrument);
        if (!source || source->isRemote()) {
            SetDlgItemText(kInstructionId, modeInstruction());
            SetDlgItemText(kStartId, m_startText);
            enableControls(TLX60::serviceLevelGranted(), true);
        } else {
            SetDlgItemText(kInstructionId, m_localText);
            enableControls(false, false);
        }
        return;
    }
    if (m_running) {
        // Closed valves end the adjustment only in a status that came after the last valve command
        // ended: on a slow line the statuses of the first seconds can still be from before the valves
        // opened, and ending then would leave them open with nobody in charge.
        const auto current = m_instrument.currentStatus();
        if (commandUnderWay()) {
            m_statusAtCommandEnd.reset();
            return;
        }
        if (m_stopPending) {
            sendPendingStop();
            return;
        }
        if (!m_statusAtCommandEnd) {
            m_statusAtCommandEnd = current;
            return;
        }
        const auto status = std::dynamic_pointer_cast<const TLX_62::InputStatusState>(current);
        const bool closed = current != m_statusAtCommandEnd && status &&
                            status->valveStates(TLX_62::BathEnum(m_tube)).none();
        if (closed) {
            m_running = false;
            m_instrument.setBusyFlag(false, m_tube);
            GetDlgItem(kVacuumId)->EnableWindow(true);
            GetDlgItem(kPressureId)->EnableWindow(true);
        }
        return;
    }
    SetDlgItemText(kInstructionId, m_inUseText);
    enableControls(false, false);
}

// ---- CAdjustVacuumPressureView ----

CAdjustVacuumPressureView::CAdjustVacuumPressureView(KV_COMMONGUI::IInterimViscometerInstrument* instrument)
    : CConfigView(*instrument, TLX60GUI::moduleString(kTitleText),
                  TemplateForLanguage(kServiceTemplate, kWideServiceTemplate), TLX60GUI::moduleString(kDoneText),
                  std::wstring(), std::wstring()) {
    onMessage(kCloseRequestMessage, [this](ui::WPARAM, ui::LPARAM) { return VetoClose(); });
}

CAdjustVacuumPressureView::~CAdjustVacuumPressureView() = default;

bool CAdjustVacuumPressureView::Create(ui::CWnd* parent, int id, ui::DWORD style, const ui::CRect& rect) {
    if (!TLX60::admitServiceUser())
        return false;
    if (!CConfigView::Create(parent, id, style, rect))
        return false;
    KV_COMMON::IKinematicInstrument& kinematic = Instrument().kinematicInstrument();
    {
        // The sheet reads each page's template when the page is added: this module's.
        ui::ResourceModuleScope resources(moduleResources());
        const std::wstring format = TLX60GUI::moduleString(kPageTitleText);
        const int tubes = Instrument().tubeCount();
        m_titles.reserve(std::size_t(tubes));
        for (int i = 0; i < tubes; ++i) {
            auto page = std::make_shared<CAdjustVacuumPressurePage>(kinematic, std::uint8_t(i));
            m_titles.push_back(platform::format::formatW(std::locale::classic(), format, i + 1));
            m_pages.push_back(page);
            ConfigSheet().AddPage(page.get());
            ConfigSheet().SetPageTitle(i, m_titles.back());
        }
    }
    SetActivePage(0);
    HideCancelBtn();
    HideDefaultsBtn();
    HideSecurityBanner();
    m_timerId = SetTimer(kTimerId, 500);
    UpdateWindowCaption();
    refreshPages();
    return true;
}

void CAdjustVacuumPressureView::refreshPages() {
    for (const auto& page : m_pages)
        page->RefreshControls();
}

void CAdjustVacuumPressureView::OnTimer(ui::UINT_PTR id) {
    if (id != m_timerId || m_timerId == 0)
        return;
    UpdateWindowCaption();
    refreshPages();
}

ui::LRESULT CAdjustVacuumPressureView::VetoClose() {
    for (const auto& page : m_pages)
        if (page->IsWindow() && page->SendMessage(CAdjustVacuumPressurePage::kCloseRequestMessage) != 0)
            return 1;
    return 0;
}

void CAdjustVacuumPressureView::OnOK() {
    if (VetoClose() != 0) {
        ui::MessageBeep(ui::MB_ICONERROR);
        return;
    }
    CConfigView::OnOK();
}

void CAdjustVacuumPressureView::OnDestroy() {
    if (m_timerId != 0)
        KillTimer(m_timerId);
    m_timerId = 0;
    CConfigView::OnDestroy();
}

} // namespace TLX62
