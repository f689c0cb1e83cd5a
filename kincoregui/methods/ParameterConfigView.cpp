/*
 * Builds a settings window with a page per tube and keeps the pages in step with the instrument's
 * state. Actions are collected per tube first, and create then turns each tube's list into a page,
 * so actions have to be added before it. From then on a timer polls the driver and switches
 * editing on or off when a tube's state changes. Save notifications from the pages travel as
 * posted messages and end in the Close button being disabled or enabled. Closing is put to the
 * pages, both from the button and from the frame's close request.
 */
#include "kincoregui/methods/ParameterConfigView.h"

#include "framework/IClientSideSecurityManager.h"
#include "framework/IControlSource.h"
#include "framework/IDefaultInfoProvider.h"
#include "kincore/IKinematicInstrument.h"
#include "kincoregui/GuiResources.h"
#include "kincoregui/config/GuiSecurity.h"
#include "kincoregui/instrument/IInterimViscometerInstrument.h"
#include "platform/system/UserNumbers.h"
#include "platform/ui/MessageBox.h"

namespace KV_COMMONGUI {

namespace ui = platform::ui;

ParameterConfigView::ParameterConfigView(IInterimViscometerInstrument& instrument, std::wstring title)
    : CConfigView(instrument, std::move(title), TemplateForLanguage(kSmallTemplate, kLargeTemplate), guiString(35004),
                  L"", L"") {
    // The per-tube lists get their size here, once, from the tray count. addAction indexes
    // m_actions directly and relies on that size.
    for (unsigned tube = 0; tube < trayCount(); ++tube) {
        m_busyBits.push_back(false);
        m_remoteBits.push_back(false);
        m_knownBits.push_back(false);
        m_actions.push_back(std::make_shared<ActionList>());
    }
    securityManager().addSecurityClient(this);
    onMessage(kSaveBeginMessage, [this](ui::WPARAM, ui::LPARAM) {
        DisableOKBtn();
        return ui::LRESULT(0);
    });
    onMessage(kSaveFinishMessage, [this](ui::WPARAM, ui::LPARAM) {
        EnableOKBtn();
        return ui::LRESULT(0);
    });
    onMessage(ParameterConfigPage::kCloseRequestMessage, [this](ui::WPARAM w, ui::LPARAM l) { return VetoClose(w, l); });
}

ParameterConfigView::~ParameterConfigView() {
    // The watcher exists only once create has made the window. It wraps this view, and the pages
    // are shared pointers that others may still hold, so it is taken off each page before the view
    // goes.
    if (m_watcher)
        for (const auto& page : m_pages)
            page->removeClient(m_watcher);
    securityManager().removeSecurityClient(this);
}

unsigned ParameterConfigView::trayCount() const {
    const int trays = Instrument().getTrayCount();
    // A negative count becomes 0; cast directly, -1 would turn into a huge unsigned number and the
    // tube loops would run far past the lists.
    return trays > 0 ? unsigned(trays) : 0;
}

void ParameterConfigView::addAction(std::shared_ptr<ORVANTA_CMN::IAction> action, unsigned index) {
    m_actions[index]->push_back(std::move(action));
}

bool ParameterConfigView::create(ui::CWnd* parent, const std::wstring& defaultsCategory) {
    if (!Create(parent))
        return false;
    m_watcher = std::make_shared<ORVANTA_CMN::ActionWatcherFromThis>(this);
    {
        // The scope keeps this library's resources current while the pages and their titles are
        // loaded, and ends with the block.
        GuiResourceScope resources;
        for (unsigned tube = 0; tube < trayCount() && tube < m_actions.size(); ++tube) {
            std::shared_ptr<ParameterConfigPage> page = StandardParameterConfigPage::create(
                *m_actions[tube], tube, true, GetDefaultInfo(), defaultsCategory, L"");
            page->addClient(m_watcher);
            m_titles.push_back(platform::numbers::toUserText(guiString(34800), int(tube) + 1));
            m_pages.push_back(page);
            AddPage(page);
            ConfigSheet().SetPageTitle(int(m_pages.size()) - 1, m_titles.back());
        }
    }
    SetActivePage(0);
    HideCancelBtn();
    HideDefaultsBtn();
    // The banner follows the user from the start, not only from the next change of user.
    newCurrentUser();
    m_timerId = SetTimer(kTimerId, 500);
    // Runs the first pass at once, so that caption and editing state are right on opening instead
    // of half a second later.
    OnTimer(m_timerId);
    return true;
}

ORVANTA_CMN::IDefaultInfoProvider* ParameterConfigView::GetDefaultInfo() const {
    return dynamic_cast<ORVANTA_CMN::IDefaultInfoProvider*>(&Instrument().kinematicInstrument());
}

void ParameterConfigView::OnTimer(ui::UINT_PTR id) {
    // An id of 0 means no timer of this view is running, so such a call is left to the base class.
    if (id != m_timerId || m_timerId == 0) {
        CConfigView::OnTimer(id);
        return;
    }
    UpdateWindowCaption();
    for (unsigned tube = 0; tube < trayCount(); ++tube)
        CheckInstrumentBusy(std::uint8_t(tube));
}

void ParameterConfigView::CheckInstrumentBusy(std::uint8_t index) {
    KV_COMMON::IKinematicInstrument& driver = Instrument().kinematicInstrument();
    const auto* source = dynamic_cast<const ORVANTA_CMN::IControlSource*>(&driver);
    // A driver that cannot tell who controls it counts as remote, which leaves only the busy state
    // to decide.
    const bool remote = source ? source->isRemote() : true;
    const bool busy = driver.busy(index);
    if (index >= m_knownBits.size())
        return;
    // The known bit forces the first pass through. An idle instrument under local control gives
    // false and false, equal to the initial bits, and without the known bit its page would never
    // be disabled.
    if (busy == m_busyBits[index] && remote == m_remoteBits[index] && m_knownBits[index])
        return;
    if (index >= m_pages.size() || !m_pages[index] || !m_pages[index]->IsWindow())
        return; // the next tick tries again
    if (!busy && remote)
        m_pages[index]->enableEditing();
    else
        m_pages[index]->disableEditing();
    // The state is recorded only after the page has been switched. The early return above leaves
    // the old bits in place, which is what makes the next tick try again.
    m_busyBits[index] = busy;
    m_remoteBits[index] = remote;
    m_knownBits[index] = true;
}

void ParameterConfigView::newCurrentUser() { ShowSecurityBannerForCurrentUser(); }

void ParameterConfigView::onActionBegin(const std::wstring&) { PostMessage(kSaveBeginMessage); }
void ParameterConfigView::onActionFinish(const std::wstring&) { PostMessage(kSaveFinishMessage); }

void ParameterConfigView::OnOK() {
    if (PagesAllowClose(m_pages))
        CConfigView::OnOK();
}

ui::LRESULT ParameterConfigView::VetoClose(ui::WPARAM wParam, ui::LPARAM lParam) {
    return VetoCloseByPages(m_pages, wParam, lParam);
}

void ParameterConfigView::OnDestroy() {
    if (m_timerId != 0)
        KillTimer(m_timerId);
    // With the id cleared, a tick that still arrives goes to the base class and no longer touches
    // the pages.
    m_timerId = 0;
    CConfigView::OnDestroy();
}

} // namespace KV_COMMONGUI
