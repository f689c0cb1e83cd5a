/*
 * Lets the operator start and abort a wash by hand, one page per tube. A service timer in the view
 * refreshes both pages, which show whether their tube is free. While a page's own wash runs,
 * m_washing keeps that refresh away from its controls, and actionFinished clears it. Status text
 * from the wash is stored under a lock and reaches the control through a posted message.
 */
#include "legacygui/config/CWashSvcVw.h"

#include "legacy/actions/CTrayViscometer.h"
#include "legacy/actions/CWashAction.h"
#include "legacygui/ModuleResources.h"
#include "platform/system/Format.h"
#include "viscocommon/ActionException.h"

namespace LX_41 {

namespace ui = platform::ui;

namespace {
constexpr const wchar_t* kWashServiceHelpTopic = L"tlx4x.chm::/tlx4x/Wash_tubes_service.htm";
}

// ---- CWashTube ----

CWashTube::CWashTube() : CPropertyPage(kTemplate) {
    onControl(kBeginWash, ui::BN_CLICKED, [this] { OnBeginWash(); });
    // Draining to the sample cup and drying alone are not functions of this instrument.
    onControl(kDrain, ui::BN_CLICKED, [] {});
    onControl(kDry, ui::BN_CLICKED, [] {});
    onMessage(kStatusMessage, [this](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
        std::wstring status;
        {
            // The text is copied out so that the lock is not held while the control is updated.
            std::lock_guard lock(m_statusLock);
            status = m_status;
        }
        SetDlgItemText(kStatus, status);
        return 0;
    });
    onMessage(38144, [](ui::WPARAM, ui::LPARAM) -> ui::LRESULT { return 0; }); // never refuses the close
    onMessage(ui::WM_COMMANDHELP, [](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
        ShowModuleHelp(kWashServiceHelpTopic);
        return 1;
    });
}

// The wash worker reaches this page: it goes before the members it uses.
CWashTube::~CWashTube() { EndWash(); }

void CWashTube::Bind(CTrayViscometer& instrument, int tube) {
    m_instrument = &instrument;
    m_tube = tube;
}

bool CWashTube::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    SetDlgItemText(kStatus, L"");
    RefreshAvailability();
    return true;
}

void CWashTube::OnDestroy() {
    // Ends the wash while the page still has its window. The destructor's later call then finds no
    // wash and does nothing.
    EndWash();
    CPropertyPage::OnDestroy();
}

void CWashTube::EndWash() {
    // Without a wash object this page has started nothing, so the tube's washing flag is not
    // touched.
    if (!m_wash)
        return;
    m_wash.reset(); // aborts a running wash (CAB)
    // Comes after the reset, so the flag is cleared only once the wash object is gone.
    m_instrument->SetTubeFlags(m_tube, [](ViscometerSettings& tube) { tube.washing = 0; });
}

void CWashTube::RefreshAvailability() {
    // During the page's own wash the button must keep its abort text and the status line its
    // progress, so nothing is refreshed.
    if (!m_instrument || m_washing || !GetSafeHwnd())
        return;
    bool free = false;
    {
        // The lock on the instrument's data is taken before the tube's own; keep this order, as
        // elsewhere in the module. Both are released before the controls change.
        std::lock_guard lock(m_instrument->Data());
        const ViscometerSettings& tube = m_instrument->Data().tubes[std::size_t(m_tube)];
        std::lock_guard tubeLock(tube);
        // A running tube counts as free only while paused, and never when it is washing or the
        // instrument is in local mode.
        free = !tube.washing && (m_instrument->GetStatusFlags() & CTrayViscometer::kStatusLocalMode) == 0 &&
               (!tube.running || tube.paused);
    }
    ModuleResourceScope resources;
    SetDlgItemText(kStatus, ModuleString(free ? kStrReady : kStrInUse));
    for (int id : {kBeginWash, kDrain, kDry})
        GetDlgItem(id)->EnableWindow(free);
    if (free)
        SetDlgItemText(kBeginWash, ModuleString(kStrBeginWash));
}

void CWashTube::OnBeginWash() {
    if (!m_instrument)
        return;
    // The same button starts and aborts: a click during a wash lands here and starts no new one.
    if (m_washing) {
        if (m_wash)
            m_wash->abort(); // its actionFinished clears washing
        m_washing = false;
        RefreshAvailability();
        return;
    }
    // Set before begin, because actionFinished clears it: setting it afterwards could mark a wash
    // that had already ended as still running.
    m_washing = true;
    GetDlgItem(kDrain)->EnableWindow(false);
    GetDlgItem(kDry)->EnableWindow(false);
    {
        ModuleResourceScope resources;
        SetDlgItemText(kBeginWash, ModuleString(kStrAbortWash));
    }
    // The wash object is kept after a wash and used again for the next one, until EndWash drops
    // it.
    if (!m_wash)
        m_wash = std::make_unique<CWashAction>(*m_instrument);
    try {
        // The tube index is the first field of the parameters, so tube 1 gives "1,0".
        m_wash->begin(this, platform::format::formatW(std::locale::classic(), L"%d,0", m_tube));
    } catch (const ActionException&) {
        // Refused (tube busy) or not started: back to idle without a message.
        m_washing = false;
        for (int id : {kBeginWash, kDrain, kDry})
            GetDlgItem(id)->EnableWindow(true);
    }
}

void CWashTube::actionStatus(std::wstring, std::wstring status) {
    {
        std::lock_guard lock(m_statusLock);
        m_status = std::move(status);
    }
    // Posting does not wait for the GUI thread. If two statuses arrive before the first message is
    // handled, both messages show the newer text.
    PostMessage(kStatusMessage);
}

// Leaves the controls alone; the next timer tick finds the flag cleared and updates the button and
// status.
void CWashTube::actionFinished(std::wstring) { m_washing = false; }

// ---- CWashSvcVw ----

CWashSvcVw::CWashSvcVw(CTrayViscometer& instrument, std::wstring actionName)
    : CConfigView(instrument, std::move(actionName), kTitle) {
    m_pages = {std::make_shared<CWashTube>(), std::make_shared<CWashTube>()};
    for (int tube = 0; tube < 2; ++tube)
        m_pages[std::size_t(tube)]->Bind(instrument, tube);
}

bool CWashSvcVw::CreateView(CChildFrame* frame) {
    if (!CConfigView::CreateView(frame))
        return false;
    {
        ModuleResourceScope resources;
        Button(ui::IDOK).SetWindowText(ModuleString(kStrDone));
    }
    HideCancelBtn();
    HideDefaultsBtn();
    HideSecurityBanner();
    m_serviceTimer = SetTimer(kServiceTimer, kServiceMs) != 0;
    // Fills in the pages at once instead of waiting for the first timer tick.
    OnRefresh();
    return true;
}

void CWashSvcVw::OnRefresh() {
    UpdateWindowCaption();
    EnableOKBtn();
    for (auto& page : m_pages)
        page->RefreshAvailability();
}

void CWashSvcVw::OnTimer(ui::UINT_PTR id) {
    if (id == kServiceTimer)
        OnRefresh();
}

void CWashSvcVw::OnDestroy() {
    if (m_serviceTimer)
        KillTimer(kServiceTimer);
    m_serviceTimer = false;
    CConfigView::OnDestroy();
}

} // namespace LX_41
