/*
 * Runs service procedures on an instrument, one page per tray, each page with an action thread of
 * its own. queue() fills the thread and startSequence() marks page and instrument busy before the
 * worker starts. The worker's callbacks post messages, and their handlers on the GUI thread show
 * the status text or call OnSequenceFinished(). endSequence() takes the busy marks back and
 * empties the thread, which the next queue() reads as the start of a new sequence. The view makes
 * the pages, refreshes them by timer and asks them before it closes.
 */
#include "tlx60gui/ServiceView.h"

#include "tlx60gui/ModuleSettings.h"

#include "framework/ActionThread.h"
#include "framework/ActionThreadWatcherFromThis.h"
#include "framework/ActionWatcherFromThis.h"
#include "framework/IAction.h"
#include "framework/IClientSideSecurityManager.h"
#include "framework/IControlSource.h"
#include "framework/InstrumentSignature.h"
#include "kincore/IKinematicInstrument.h"
#include "kincoregui/config/GuiSecurity.h"
#include "kincoregui/instrument/IInterimViscometerInstrument.h"
#include "platform/system/UserNumbers.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ResourceModuleScope.h"
#include "utilities/ConvertToFahrenheit.h"

#include <QWidget>

namespace ui = platform::ui;

namespace TLX60 {

namespace {

constexpr unsigned kDoneText = 35005;
constexpr int kServiceLevel = 100;
constexpr unsigned kServiceLevelRefused = 34006;
constexpr ui::UINT kPeriodMs = 500;

} // namespace

bool serviceLevelGranted() {
    return static_cast<int>(KV_COMMONGUI::securityManager().currentSecurityLevel()) >= kServiceLevel;
}

// Meant for opening a window, where the user must learn the reason; startSequence() asks
// serviceLevelGranted() instead and refuses silently.
bool admitServiceUser() {
    if (serviceLevelGranted())
        return true;
    ui::MessageBeep(ui::MB_ICONHAND);
    ui::AfxMessageBox(serviceString(kServiceLevelRefused), ui::MB_OK | ui::MB_ICONSTOP);
    return false;
}

std::wstring serviceString(unsigned id) {
    return TLX60GUI::moduleString(id);
}

// ---- CServicePage ----

CServicePage::CServicePage(ui::UINT templateId, KV_COMMON::IKinematicInstrument* instrument, int index,
                           unsigned firstText, unsigned textCount, ui::UINT statusMessage,
                           ui::UINT finishedMessage, int statusId)
    : CPropertyPage(templateId), instrument(instrument), m_index(static_cast<std::uint8_t>(index)),
      m_actionThread(ORVANTA_CMN::ActionThread::create()), m_statusMessage(statusMessage),
      m_finishedMessage(finishedMessage), m_statusId(statusId) {
    // Entry n of text() is string firstText + n: with firstText 100 and textCount 3, entries 0 to
    // 2 hold strings 100 to 102.
    for (unsigned id = firstText; id < firstText + textCount; ++id)
        m_texts.push_back(serviceString(id));
    onMessage(kCloseQueryMessage, [this](ui::WPARAM, ui::LPARAM) { return ui::LRESULT(isBusy() ? 1 : 0); });
    onMessage(statusMessage, [this](ui::WPARAM, ui::LPARAM) {
        OnStatusText();
        return ui::LRESULT(0);
    });
    // In both modes busy is already cleared when OnSequenceFinished() runs, so a page can queue
    // and start a further sequence from there.
    onMessage(finishedMessage, [this](ui::WPARAM, ui::LPARAM) {
        if (m_endOnGuiThread)
            endSequence();
        OnSequenceFinished();
        return ui::LRESULT(0);
    });
}

// By now the derived page's members are gone, which is why the view calls shutDown() earlier,
// while the page is still whole.
CServicePage::~CServicePage() {
    shutDown();
}

void CServicePage::shutDown() {
    // The worker calls back into the page: it must have ended before the page goes. A sequence whose
    // end the page would have handled from its message leaves no busy flag behind.
    if (m_actionThread)
        m_actionThread->abort();
    if (isBusy())
        endSequence();
}

bool CServicePage::isBusy() const {
    std::lock_guard lock(mutex);
    return m_busy;
}

std::vector<CServicePage::QueuedAction> CServicePage::lastSequence() const {
    std::lock_guard lock(mutex);
    return m_queued;
}

// The message carries no text, so the handler reads whatever is newest: if two texts arrive before
// the GUI thread gets to the first message, both handlers show the second.
void CServicePage::onActionStatus(const std::wstring&, const std::wstring& message) {
    {
        std::lock_guard lock(mutex);
        m_statusText = message;
    }
    PostMessage(m_statusMessage);
}

void CServicePage::onPauseThread(std::uint8_t) {
    // An action that did not complete: the rest of the procedure must not run.
    m_actionThread->abort();
}

void CServicePage::onThreadFinish() {
    if (!m_endOnGuiThread)
        endSequence();
    PostMessage(m_finishedMessage);
}

// A null action is skipped, so a caller may pass an optional step unchecked. m_queued outlives the
// sequence for lastSequence() and is cleared when the first action of the next one is added.
void CServicePage::queue(const std::shared_ptr<ORVANTA_CMN::IAction>& action, const std::wstring& context) {
    if (!action)
        return;
    if (!context.empty())
        action->setContext(context);
    // Must be asked before addAction(), after which the thread is no longer empty.
    const bool first = !m_actionThread->getAction(0);
    m_actionThread->addAction(action, ORVANTA_CMN::IActionThread::kNoIndex, false);
    std::lock_guard lock(mutex);
    if (first)
        m_queued.clear();
    m_queued.push_back({action, context});
}

// Actions queued without a context are recorded with the start context. When the start is refused
// or fails, the thread is emptied, so that leftover actions do not run in front of the next
// sequence.
bool CServicePage::startSequence(const std::wstring& context) {
    if (!serviceLevelGranted()) {
        m_actionThread->removeAll();
        return false;
    }
    {
        std::lock_guard lock(mutex);
        for (auto& queued : m_queued)
            if (queued.context.empty())
                queued.context = context;
        // Busy before the worker starts: a sequence that ends at once must find the page busy to end.
        m_busy = true;
    }
    // Set before the start for the same reason as m_busy: a worker that finished first would clear
    // the flag, and setting it afterwards would leave the instrument busy for good.
    instrument->setBusyFlag(true, m_index);
    bool started = false;
    try {
        started = m_actionThread->start(std::make_shared<ORVANTA_CMN::ActionWatcherFromThis>(this), context,
                                        std::make_shared<ORVANTA_CMN::ActionThreadWatcherFromThis>(this));
    } catch (...) {
        started = false;
    }
    if (!started) {
        instrument->setBusyFlag(false, m_index);
        std::lock_guard lock(mutex);
        m_busy = false;
        m_actionThread->removeAll();
    }
    return started;
}

// Runs on the worker, on the GUI thread or from shutDown(), hence the lock. m_queued stays as it
// is.
void CServicePage::endSequence() {
    instrument->setBusyFlag(false, m_index);
    std::lock_guard lock(mutex);
    m_busy = false;
    m_actionThread->removeAll();
}

void CServicePage::stopSequence() {
    m_actionThread->abort();
}

// Asks the thread and not m_busy: with setEndOnGuiThread() the page stays busy after the worker's
// end until the finished message is handled.
bool CServicePage::isRunning() const {
    return m_actionThread->running();
}

bool CServicePage::isRemote() const {
    const auto* source = dynamic_cast<const ORVANTA_CMN::IControlSource*>(instrument);
    return !source || source->isRemote();
}

double CServicePage::firmwareVersion() const {
    return instrument->instrumentSignature().firmwareVersion;
}

// Returns a reference, so an entry out of range needs a string that outlives the call.
const std::wstring& CServicePage::text(std::size_t entry) const {
    static const std::wstring none;
    return entry < m_texts.size() ? m_texts[entry] : none;
}

void CServicePage::showStatus(const std::wstring& text) {
    if (ui::CWnd* status = GetDlgItem(m_statusId); status && status->GetWindowText() != text)
        status->SetWindowText(text);
}

// Any unit other than Celsius is shown as Fahrenheit: 40 °C becomes 104 F.
std::wstring CServicePage::temperatureText(double celsius) const {
    if (instrument->temperatureUnits(m_index) != ORVANTA_CMN::TemperatureCelsius)
        return platform::numbers::toUserText(L"%.2f F", HVXCMN::ConvertToFahrenheit()(celsius));
    return platform::numbers::toUserText(L"%.2f C", celsius);
}

// The text is copied so that the lock is free again before the window is touched; the worker need
// not wait for the GUI.
void CServicePage::OnStatusText() {
    std::wstring text;
    {
        std::lock_guard lock(mutex);
        text = m_statusText;
    }
    showStatus(text);
}

// ---- CServiceView ----

CServiceView::CServiceView(KV_COMMONGUI::IInterimViscometerInstrument& instrument, unsigned titleId,
                           unsigned pageTitleId, ui::UINT timerId, PageFactory factory)
    : CConfigView(instrument, serviceString(titleId), TemplateForLanguage(149, 6004),
                  serviceString(kDoneText), std::wstring(), std::wstring()),
      m_pageTitleId(pageTitleId), m_timerId(timerId), m_factory(std::move(factory)) {
    // The view answers the same query as its pages, so whoever wants to close it can ask the view
    // alone.
    onMessage(CServicePage::kCloseQueryMessage,
              [this](ui::WPARAM w, ui::LPARAM l) { return VetoClose(w, l); });
}

CServiceView::~CServiceView() {
    for (const auto& page : pages)
        page->shutDown();
}

bool CServiceView::Create(ui::CWnd* parent, int id, ui::DWORD style, const ui::CRect& rect) {
    if (!admitServiceUser())
        return false;
    if (!CConfigView::Create(parent, id, style, rect))
        return false;
    {
        // The pages' templates are the module's.
        ui::ResourceModuleScope resources(platform::resources::findModule(TLX60GUI::kModuleName));
        KV_COMMON::IKinematicInstrument* kinematic = &Instrument().kinematicInstrument();
        const std::wstring titleFormat = serviceString(m_pageTitleId);
        for (int i = 0; i < Instrument().getTrayCount(); ++i) {
            std::shared_ptr<CServicePage> page = m_factory(kinematic, i);
            titles.push_back(platform::numbers::toUserText(titleFormat, i + 1));
            pages.push_back(page);
            // The sheet gets a bare pointer; the shared pointer in pages keeps the page alive.
            // Titles count from 1, so index 0 is shown as number 1.
            ConfigSheet().AddPage(page.get());
            ConfigSheet().SetPageTitle(i, titles.back());
        }
        SetActivePage(0);
    }
    HideCancelBtn();
    HideDefaultsBtn();
    HideSecurityBanner();
    // timerId keeps what SetTimer() returned, and 0 means that there is no timer to kill in
    // OnDestroy().
    timerId = SetTimer(m_timerId, kPeriodMs);
    UpdateWindowCaption();
    refreshPages();
    return true;
}

void CServiceView::refreshPages() {
    for (const auto& page : pages)
        page->RefreshControls();
}

void CServiceView::OnTimer(ui::UINT_PTR id) {
    if (id != m_timerId)
        return;
    UpdateWindowCaption();
    refreshPages();
}

void CServiceView::OnOK() {
    if (VetoClose(0, 0) != 0) {
        ui::MessageBeep(ui::MB_ICONERROR);
        return;
    }
    CConfigView::OnOK();
}

// Stops at the first busy page. A page without a window is passed over because it cannot receive
// the query.
ui::LRESULT CServiceView::VetoClose(ui::WPARAM wParam, ui::LPARAM lParam) {
    for (const auto& page : pages)
        if (page->IsWindow() && page->SendMessage(CServicePage::kCloseQueryMessage, wParam, lParam) != 0)
            return 1;
    return 0;
}

void CServiceView::OnDestroy() {
    if (timerId != 0)
        KillTimer(timerId);
    timerId = 0;
    CConfigView::OnDestroy();
}

} // namespace TLX60
