/*
 * Builds the tabs, tray pages and buttons of one group and turns button clicks into calls on the
 * pages' trays. A page, its tab and its entry in the pickers share one position number. Run,
 * abort, pause and resume each show a picker fed by answers and trayNames, then walk the pages and
 * act on the chosen ones. State changes come back as thread reports that post a button update,
 * which the timer repeats. create must run first; refresh then keeps tabs, caption and status bar
 * in step with the group.
 */
#include "kincoregui/tray/TraySheet.h"

#include "kincoregui/controls/DisableTabCtrl.h"
#include "kincoregui/instrument/IInterimViscometerInstrument.h"
#include "kincoregui/instrument/ITestActionManager.h"
#include "kincoregui/samples/TrayUiResources.h"
#include "kincoregui/tray/TrayPage.h"

#include "appcore/dialogs/AbortTrayPicker.h"
#include "appcore/dialogs/PauseTrayPicker.h"
#include "appcore/dialogs/ResumeTrayPicker.h"
#include "appcore/dialogs/RunTrayPicker.h"
#include "appcore/frames/CChildFrame.h"
#include "appcore/frames/TrayStatusBar.h"
#include "appcore/instruments/AbortedTrays.h"
#include "appcore/instruments/InstrumentManager.h"
#include "appcore/instruments/TrayTitles.h"
#include "appcore/instruments/TrayWatcher.h"
#include "appcore/instruments/UnwashedTubes.h"
#include "appcore/instruments/ViscometerGroup.h"
#include "appcore/instruments/ViscometerInstrument.h"
#include "kincore/ITestActionTray.h"
#include "platform/ui/CStatusBar.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/MessageBox.h"
#include "viscocommon/CViscoException.h"

#include <QTabBar>
#include <QWidget>

#include <algorithm>

namespace ui = platform::ui;

namespace KV_COMMONGUI {

namespace {

constexpr unsigned kNotAvailableString = 38019;
constexpr unsigned kCloseQuestionString = 38016;
constexpr unsigned kClearQuestionString = 36000;
constexpr int kTabHeight = 26;
constexpr int kPageWidth = 640;
constexpr int kPageHeight = 300;
constexpr ui::UINT kHelpCommand = 57670;

struct ButtonPlace {
    int id;
    unsigned caption;
    int left, right, top, bottom; // percent of the sheet's width; top and bottom back from its bottom
    bool visible;
};

// The horizontal figures are percent of the width, the vertical ones percent of the height,
// measured up from the bottom. On a sheet of 640 by 456 the Run button spans 12 to 147 across and
// 342 to 388 down, just below the pages, which end at 326.
constexpr ButtonPlace kButtons[] = {
    {TraySheet::kRunId, 38012, 2, 23, 25, 15, true},        {TraySheet::kPauseId, 38010, 27, 48, 25, 15, true},
    {TraySheet::kResumeId, 38011, 52, 73, 25, 15, true},    {TraySheet::kAbortId, 38013, 77, 98, 25, 15, true},
    {TraySheet::kWashId, 38020, 14, 35, 13, 3, false},      {TraySheet::kSaveIdsId, 38021, 39, 60, 13, 3, false},
    {TraySheet::kRestoreIdsId, 38022, 64, 85, 13, 3, false},
};

// Turns the group's exception for a position into null, so callers need only test the pointer.
ViscometerInstrument* instrumentFor(ViscometerGroup& group, int position) {
    try {
        return group.getInstrumentForTray(position);
    } catch (const CViscoException&) {
        return nullptr;
    }
}

// The instrument of a position and its own tray number there; none for a position without tray.
struct OwnTray {
    ViscometerInstrument* instrument = nullptr;
    int tray = -1;
};

OwnTray ownTray(ViscometerGroup& group, int position) {
    ViscometerInstrument* instrument = instrumentFor(group, position);
    if (!instrument || instrument->getTrayCount() <= 0)
        return {};
    // The remainder is the instrument's own tray number as long as its first position is a
    // multiple of its tray count: with two trays, position 3 gives tray 1.
    return {instrument, position % instrument->getTrayCount()};
}

} // namespace

TraySheet::TraySheet(ViscometerGroup& group, std::shared_ptr<ITestActionManager> manager)
    : m_group(group), m_manager(std::move(manager)) {
    onCommand(kRunId, [this] { runTrays(); });
    onCommand(kAbortId, [this] { abortTrays(); });
    onCommand(kPauseId, [this] { pauseTrays(); });
    onCommand(kResumeId, [this] { resumeTrays(); });
    onCommand(kWashId, [this] {
        m_group.washTrays(m_frame ? dynamic_cast<TrayWatcher*>(m_frame) : nullptr);
        updateButtons();
    });
    onCommand(kSaveIdsId, [this] { m_group.saveConfiguration(); });
    // Receives what postUpdate posts, so the buttons are changed on the window's own thread and
    // not on a tray's.
    onMessage(kUpdateButtons, [this](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
        updateButtons();
        return 0;
    });
    onMessage(CChildFrame::kCloseRequestMessage, [this](ui::WPARAM w, ui::LPARAM) { return closeQuery(w); });
    onNotify(kTabsId, ui::TCN_SELCHANGE, [this](ui::NMHDR&, ui::LRESULT&) {
        showPage(m_tabs->GetCurSel());
        if (m_frame)
            if (auto* bar = dynamic_cast<TrayStatusBar*>(m_frame->getTrayStatusBar()))
                bar->selectTray(m_tabs->GetCurSel());
    });
}

TraySheet::~TraySheet() {
    // Covers a sheet destroyed without OnDestroy having run; that method sets the index to -1, so
    // the monitor is not removed twice.
    if (m_monitorIndex >= 0)
        if (InstrumentManager* manager = GetInstrumentManager())
            manager->removeMonitor(m_monitorIndex);
}

ui::CSize TraySheet::size() const { return m_size; }

// Null for a position out of range, such as the -1 of m_active before a page is shown;
// availability passes that null on.
TrayPage* TraySheet::page(int position) const {
    return position >= 0 && position < pageCount() ? m_pages[static_cast<std::size_t>(position)].get() : nullptr;
}

ITrayAvailability* TraySheet::availability(int position) const { return page(position); }

bool TraySheet::isTabEnabled(int position) const {
    return m_tabs && position >= 0 && position < m_tabs->GetItemCount() && m_tabs->IsTabEnabled(position);
}

bool TraySheet::create(ui::CWnd* view, CChildFrame* frame) {
    TrayUiScope resources;
    m_frame = frame;
    auto* sheet = new QWidget(view->widget());
    Attach(sheet);
    const int pagesBottom = kTabHeight + kPageHeight;
    const int height = pagesBottom + pagesBottom * 40 / 100;
    m_size = ui::CSize(kPageWidth, height);
    MoveWindow(0, 0, kPageWidth, height);
    ShowWindow(ui::SW_SHOW);

    m_tabs = std::make_unique<DisableTabCtrl>();
    if (!m_tabs->Create(ui::WS_CHILD | ui::WS_VISIBLE | ui::WS_TABSTOP, ui::CRect(0, 0, kPageWidth, kTabHeight), this,
                        kTabsId))
        return false;
    m_pageRect = ui::CRect(0, kTabHeight, kPageWidth, pagesBottom);
    ui::CStatusBar* statusBar = frame ? frame->getStatusBar() : nullptr;

    const int n = m_group.getMaxTrayCount();
    // Named as the "Select Trays" dialog names them.
    const std::vector<std::wstring> titles = APPCORE::trayTitles(m_group, n);
    // Each position gets a page, even one without a usable instrument, so that page numbers and
    // group positions stay equal. Such a page keeps trayIndex -1, a null driver and the
    // kNotAvailableString title.
    for (int position = 0; position < n; ++position) {
        ViscometerInstrument* legacy = instrumentFor(m_group, position);
        auto* instrument = dynamic_cast<IInterimViscometerInstrument*>(legacy);
        std::wstring title = trayUiString(kNotAvailableString);
        int trayIndex = -1;
        KV_COMMON::IKinematicInstrument* driver = nullptr;
        std::shared_ptr<KV_COMMON::ITestActionTray> tray;
        if (instrument && instrument->getTrayCount() > 0) {
            trayIndex = position % instrument->getTrayCount();
            title = titles[std::size_t(position)];
            driver = &instrument->kinematicInstrument();
            // Without a manager the tray stays null, and the page then answers false to each
            // question and cannot start.
            if (m_manager)
                tray = m_manager->createTestActionTray(*driver, static_cast<std::uint8_t>(trayIndex));
        }
        // The sheet goes in twice, as the watcher for thread reports and as the one that clears
        // the trays. The clipboard is one object shared by the pages.
        auto page = std::make_unique<TrayPage>(trayIndex, this, driver, position, m_clipboard, this, title,
                                               m_manager ? &m_manager->getTestActionFactory() : nullptr, tray);
        if (!page->create(this, m_pageRect, statusBar))
            return false;
        page->ShowWindow(ui::SW_HIDE);
        m_tabs->InsertItem(position, page->tabTitle());
        m_pages.push_back(std::move(page));
    }
    m_tabs->InitializeTabs();
    // Every tab shows its whole title, none behind a scroll arrow: trays named by their instruments
    // (two TLX62 each with a "Left Tube") need more room than the pages; the sheet grows to the tabs,
    // and the view scrolls when the window is narrower.
    int width = kPageWidth;
    if (auto* bar = qobject_cast<QTabBar*>(m_tabs->widget()))
        width = std::max(width, bar->sizeHint().width());
    // A tab bar wanting 800 makes sheet, tabs and pages 800 wide; the height stays. This comes
    // before the buttons, whose places are worked out from the final width.
    if (width > kPageWidth) {
        m_size = ui::CSize(width, height);
        MoveWindow(0, 0, width, height);
        m_tabs->MoveWindow(0, 0, width, kTabHeight);
        m_pageRect = ui::CRect(0, kTabHeight, width, pagesBottom);
        for (const auto& page : m_pages)
            page->MoveWindow(m_pageRect);
    }

    m_font.CreateFont(16, 0, 0, 0, 400, false, false, false, 0, 4, 0x20, 0, 0x24, L"Sans Serif");
    const int left = 0;
    for (const ButtonPlace& place : kButtons) {
        auto button = std::make_unique<ui::CButton>();
        const ui::CRect rect(left + width * place.left / 100, height - height * place.top / 100,
                             left + width * place.right / 100, height - height * place.bottom / 100);
        button->Create(trayUiString(place.caption), ui::WS_CHILD | ui::WS_VISIBLE | ui::WS_TABSTOP | ui::BS_PUSHBUTTON,
                       rect, this, place.id);
        button->SetFont(&m_font);
        // Hidden buttons are still created and stored, because updateButtons waits for the full
        // set before it enables anything.
        if (!place.visible)
            button->ShowWindow(ui::SW_HIDE);
        m_buttons.push_back(std::move(button));
    }
    // Registered only now, since onArrayChanged calls refresh, which works on the tabs and pages
    // made above. The index is kept for the removal.
    if (InstrumentManager* manager = GetInstrumentManager())
        m_monitorIndex = manager->addMonitor(this);
    // With m_active still -1, this selects the first position that has an instrument with trays.
    refresh();
    SetTimer(kTimerId, kTimerPeriod);
    updateButtons();
    return true;
}

void TraySheet::showPage(int position) {
    // A disabled tab is refused, so refresh must enable the tabs before it calls here.
    if (!page(position) || !isTabEnabled(position))
        return;
    for (int i = 0; i < pageCount(); ++i)
        page(i)->ShowWindow(i == position ? ui::SW_SHOW : ui::SW_HIDE);
    m_active = position;
    if (m_tabs->GetCurSel() != position)
        m_tabs->SetCurSel(position);
}

void TraySheet::refresh() {
    // Without a window there is nothing to update, and m_tabs may still be null.
    if (!IsWindow())
        return;
    m_caption = m_group.getType() + L" : " + m_group.getPort();
    if (m_frame)
        m_frame->SetWindowText(m_caption);
    updateButtons();
    if (m_frame) {
        ui::CStatusBar* bar = m_frame->getStatusBar();
        if (bar && bar->IsWindow()) {
            // One pane more than there are pages: two pages give 8002, 8003 and 8004.
            std::vector<ui::UINT> ids{8002};
            for (int i = 1; i <= pageCount(); ++i)
                ids.push_back(static_cast<ui::UINT>(8002 + i));
            // Made only when the trays change: every group's stored result is a refresh, and a
            // running tray's pane keeps its sample number.
            bar->SetIndicatorsIfChanged(ids.data(), static_cast<int>(ids.size()));
        }
    }
    // The page on show stays chosen; only while there is none does the first present position take
    // its place.
    int toActivate = m_active;
    // An instrument joining the group may make two trays' names alike.
    const std::vector<std::wstring> titles = trayNames();
    // Bounded by both counts because the group may have changed since create, which alone makes
    // pages.
    for (int position = 0; position < m_group.getMaxTrayCount() && position < pageCount(); ++position) {
        ViscometerInstrument* instrument = instrumentFor(m_group, position);
        const bool present = instrument && instrument->getTrayCount() > 0;
        if (present && !titles[std::size_t(position)].empty())
            m_tabs->SetItemText(position, titles[std::size_t(position)]);
        m_tabs->EnableTab(position, present);
        if (present && toActivate < 0)
            toActivate = position;
    }
    if (toActivate >= 0)
        showPage(toActivate);
}

// Asks the pages in order and stops at the first yes; no pages means false. The cast to the
// interface lets one member pointer type serve for each of its questions.
bool TraySheet::anyPage(bool (ITrayAvailability::*question)()) const {
    for (const auto& p : m_pages) {
        if ((static_cast<ITrayAvailability*>(p.get())->*question)())
            return true;
    }
    return false;
}

void TraySheet::updateButtons() {
    // Leaves early until create has made the whole set of buttons.
    if (m_buttons.size() != std::size(kButtons))
        return;
    // Run and resume are kept because further buttons depend on them: washing is enabled when
    // either is possible, restoring IDs only when a tray can run.
    const bool run = anyPage(&ITrayAvailability::availableToRun);
    const bool resume = anyPage(&ITrayAvailability::availableToResume);
    auto enable = [this](int id, bool on) {
        if (ui::CWnd* button = GetDlgItem(id))
            button->EnableWindow(on);
    };
    enable(kRunId, run);
    enable(kAbortId, anyPage(&ITrayAvailability::availableToAbort));
    enable(kPauseId, anyPage(&ITrayAvailability::availableToPause));
    enable(kResumeId, resume);
    enable(kSaveIdsId, true);
    enable(kRestoreIdsId, run);
    enable(kWashId, run || resume);
}

std::vector<std::wstring> TraySheet::trayNames() const {
    std::vector<std::wstring> names = APPCORE::trayTitles(m_group, pageCount());
    // Guarantees one entry per page, padded with empty names, so callers can index by position.
    names.resize(std::size_t(pageCount()));
    return names;
}

// The nulls keep the list as long as m_pages, so index i in a picker is page i.
std::vector<ITrayAvailability*> TraySheet::answers() const {
    std::vector<ITrayAvailability*> list;
    // A position without instrument has no answers: "Select Trays" names it as its tab does.
    for (const auto& p : m_pages)
        list.push_back(p->hasInstrument() ? p.get() : nullptr);
    return list;
}

void TraySheet::runTrays() {
    APPCORE::RunTrayPicker picker(answers(), trayNames(), this);
    if (picker.DoModal() == ui::IDOK) {
        for (int i = 0; i < pageCount(); ++i) {
            if (!picker.selected(i) || !page(i)->tray())
                continue;
            // A tube whose wash was cut off: the user decides whether a sample is measured in it.
            if (const OwnTray own = ownTray(m_group, i);
                own.instrument && !APPCORE::confirmRunOnUnwashedTube(*own.instrument, own.tray))
                continue;
            // Reached also when ownTray finds no instrument, in which case the wash question is
            // not asked. A refusal skips this tray only.
            page(i)->startTray();
        }
    }
    // Done after a cancel as well; abort, pause and resume leave the update to the thread reports
    // and the timer.
    updateButtons();
}

void TraySheet::abortTrays() {
    APPCORE::AbortTrayPicker picker(answers(), trayNames(), this);
    if (picker.DoModal() != ui::IDOK)
        return;
    for (int i = 0; i < pageCount(); ++i) {
        if (!picker.selected(i) || !page(i)->tray())
            continue;
        // Before the abort, while the tray still tells whether it cuts off a wash.
        if (const OwnTray own = ownTray(m_group, i); own.instrument)
            APPCORE::noteTrayAbort(*own.instrument, own.tray);
        page(i)->tray()->abort();
    }
}

void TraySheet::pauseTrays() {
    APPCORE::PauseTrayPicker picker(answers(), trayNames(), this);
    if (picker.DoModal() != ui::IDOK)
        return;
    // pause gets the opposite of the picker's now answer: now true calls pause(false).
    for (int i = 0; i < pageCount(); ++i)
        if (picker.selected(i) && page(i)->tray())
            page(i)->tray()->pause(!picker.now(i));
}

void TraySheet::resumeTrays() {
    APPCORE::ResumeTrayPicker picker(answers(), trayNames(), this);
    if (picker.DoModal() != ui::IDOK)
        return;
    for (int i = 0; i < pageCount(); ++i)
        if (picker.selected(i) && page(i)->tray())
            page(i)->tray()->resume();
}

ui::LRESULT TraySheet::closeQuery(ui::WPARAM reason) {
    if (reason == CChildFrame::kProgramCloses)
        return 0; // the program asks about its trays and aborts them itself
    // The question comes only while some tray is running, and Cancel returns before any run is
    // ended, so the window stays open with its trays untouched.
    if (anyPage(&ITrayAvailability::availableToAbort)) {
        TrayUiScope resources;
        if (ui::AfxMessageBox(trayUiString(kCloseQuestionString), ui::MB_OKCANCEL) == ui::IDCANCEL)
            return 1;
    }
    // The runs end, each leaving the record of what it cut off and that the window was closed; the
    // pages' own trays then stop whatever their instruments do not tell.
    APPCORE::abortGroupRuns(m_group, APPCORE::RunsEndedBy::windowClosed);
    for (const auto& p : m_pages)
        if (p->tray())
            p->tray()->abort();
    return 0;
}

void TraySheet::clearTrays() {
    // MB_DEFBUTTON2 makes No the default, so pressing Enter clears nothing. A yes reaches each
    // page, whether or not its tab is selected.
    TrayUiScope resources;
    if (ui::AfxMessageBox(trayUiString(kClearQuestionString), ui::MB_YESNO | ui::MB_ICONQUESTION | ui::MB_DEFBUTTON2) !=
        ui::IDYES)
        return;
    for (const auto& p : m_pages)
        p->sampleList().clearTray();
}

// The thread reports come from the trays' threads, which must not touch the buttons; the posted
// message has the window's thread do it.
void TraySheet::postUpdate() { PostMessage(kUpdateButtons, 0, 0); }
void TraySheet::onPauseThread(std::uint8_t) { postUpdate(); }
void TraySheet::onResumeThread(std::uint8_t) { postUpdate(); }
void TraySheet::onThreadBegin() { postUpdate(); }
void TraySheet::onThreadFinish() { postUpdate(); }

void TraySheet::OnTimer(ui::UINT_PTR id) {
    // Catches button states that change without a thread report, for example when the instrument
    // becomes busy or its temperature calibration changes.
    if (id == kTimerId)
        updateButtons();
    else
        CWnd::OnTimer(id);
}

// F1 is used up here even without a main window. Ctrl navigation among the tabs is tried next,
// before the base class sees the message.
bool TraySheet::PreTranslateMessage(ui::MSG& msg) {
    constexpr ui::UINT kKeyF1 = 0x70;
    if (msg.message == ui::WM_KEYDOWN && msg.wParam == kKeyF1) {
        if (ui::CWnd* main = ui::AfxGetMainWnd())
            main->PostMessage(ui::WM_COMMAND, kHelpCommand, 0);
        return true;
    }
    if (m_tabs && m_tabs->HandleCtrlNavigation(msg))
        return true;
    return CWnd::PreTranslateMessage(msg);
}

void TraySheet::OnDestroy() {
    // The monitor and the timer end before the base class handles the destruction, so neither
    // calls back into a sheet that has lost its window.
    if (m_monitorIndex >= 0) {
        if (InstrumentManager* manager = GetInstrumentManager())
            manager->removeMonitor(m_monitorIndex);
        m_monitorIndex = -1;
    }
    KillTimer(kTimerId);
    CWnd::OnDestroy();
}

} // namespace KV_COMMONGUI
