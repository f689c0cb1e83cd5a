/*
 * Builds and runs the tabbed window that manages a group's trays. CreateSheet makes the tabs, a
 * page with a grid per tray and the button row, then registers for instrument changes and starts
 * the timer. Button commands go straight to the group, whose answers decide which buttons are
 * enabled. A change of the instruments leads to RefreshTabs, which updates tabs and grids and
 * picks a page through SelectPage. Widths travel the other way: a grid reports what it wants, and
 * Place sizes the sheet and lays out its children.
 */
#include "legacygui/views/CTraySheet.h"

#include "legacygui/views/GroupUi.h"

#include "appcore/common/EntryPoints.h"
#include "appcore/frames/CChildFrame.h"
#include "appcore/instruments/TrayTitles.h"
#include "appcore/frames/CMultiViewWatcherFrame.h"
#include "appcore/frames/TrayStatusBar.h"
#include "appcore/instruments/InstrumentManager.h"
#include "appcore/instruments/TrayWatcher.h"
#include "appcore/instruments/ViscometerGroup.h"
#include "kincoregui/controls/DisableTabCtrl.h"
#include "appcore/instruments/ViscometerInstrument.h"
#include "platform/ui/CStatusBar.h"
#include "platform/ui/CView.h"
#include "platform/ui/CWinApp.h"

#include <QWidget>

#include <algorithm>
#include <iterator>

namespace ui = platform::ui;

namespace LX_41 {

namespace {
constexpr unsigned kNotAvailableString = 8019, kSheetCloseQuestion = 8016;
constexpr int kTabHeight = 26, kPageWidth = 440, kPageHeight = 300;
constexpr ui::UINT kHelpCommand = 57670;

struct SheetButton {
    int id;
    unsigned caption;
    int left, right, top, bottom; // per cent of the width; top and bottom back from the bottom edge
};
// The grid's margins within its page: 10 pixels on the left, 20 on the right.
constexpr int kGridMargins = 30;
// CreateSheet fills m_buttons in this order and Layout pairs the two by index, so the order of
// creation has to stay that of the table.
constexpr SheetButton kSheetButtons[] = {
    {CTraySheet::kRun, 8012, 1, 24, 25, 15},         {CTraySheet::kPause, 8010, 26, 49, 25, 15},
    {CTraySheet::kResume, 8011, 51, 74, 25, 15},     {CTraySheet::kAbort, 8013, 76, 99, 25, 15},
    {CTraySheet::kWash, 8020, 3, 32, 13, 3},         {CTraySheet::kSaveIds, 8021, 35, 64, 13, 3},
    {CTraySheet::kRestoreIds, 8022, 67, 96, 13, 3},
};
// Percentages are cut to whole pixels. In a sheet of 440 by 456, Run (1, 24, 25, 15) gets left 4,
// top 456 - 114 = 342, right 105 and bottom 456 - 68 = 388, which is 16 pixels below the pages'
// bottom edge at 326.
ui::CRect ButtonRect(const SheetButton& place, int width, int height) {
    return ui::CRect(width * place.left / 100, height - height * place.top / 100, width * place.right / 100,
                     height - height * place.bottom / 100);
}
} // namespace

CTrayPage::CTrayPage(std::unique_ptr<CSampleList> list) : m_list(std::move(list)) {
    onNotify(CSampleList::kControlId, ui::LVN_ENDLABELEDIT, [this](ui::NMHDR& header, ui::LRESULT& result) {
        // The header is the leading part of the label edit structure, so this cast holds only for
        // the notification code registered here.
        auto& edit = reinterpret_cast<ui::NMLABELEDIT&>(header);
        m_list->EndLabelEdit(edit.iItem, edit.text);
        result = 0; // the grid shows what the tray holds, not what was typed
    });
    // A double click edits an identifier only when exactly one row is selected; with none or
    // several there is no single row to edit.
    onNotify(CSampleList::kControlId, ui::NM_DBLCLK, [this](ui::NMHDR&, ui::LRESULT&) {
        const std::vector<int> rows = m_list->SelectedRows();
        if (rows.size() == 1)
            m_list->EditIdentifier(rows.front());
    });
}

bool CTrayPage::Create(ui::CWnd* sheet, const ui::CRect& rectangle, ui::CStatusBar* bar) {
    Attach(new QWidget(sheet->widget())); // the sheet's widget owns it
    // This can already bring an OnSize while the grid has no window yet, which is why OnSize asks
    // IsWindow first. The grid takes its first size from the client area below.
    MoveWindow(rectangle);
    m_list->setStatusBar(bar);
    ViewResourceScope resources;
    ui::CRect client;
    GetClientRect(&client);
    return m_list->Create(this, ui::CRect(10, 5, client.right - 20, client.bottom * 95 / 100));
}

void CTrayPage::OnSize(ui::UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    // At a width of 30 or less the margins would leave the grid no width at all. After a resize
    // the columns are fitted again, which can change the width the grid wants.
    if (m_list->IsWindow() && cx > kGridMargins && cy > 0) {
        m_list->MoveWindow(ui::CRect(10, 5, cx - 20, cy * 95 / 100));
        m_list->FitColumns();
    }
}

CTraySheet::CTraySheet(ViscometerGroup& group) : m_group(group) {
    // Evaluated at each click, not here: m_frame is still null until CreateSheet stores it. A
    // frame that is no TrayWatcher gives null as well.
    const auto watcher = [this] { return m_frame ? dynamic_cast<TrayWatcher*>(m_frame) : nullptr; };
    onCommand(kRun, [this, watcher] {
        m_group.executeTrays(watcher());
        // Shows the group's new answers at once; Pause, Resume and Abort below leave that to the
        // next timer tick, at most about half a second later.
        UpdateButtons();
    });
    onCommand(kWash, [this, watcher] {
        m_group.washTrays(watcher());
        UpdateButtons();
    });
    onCommand(kPause, [this] { m_group.pauseTrays(); });
    onCommand(kResume, [this] { m_group.resumeTrays(); });
    onCommand(kAbort, [this] { m_group.abortTrays(); });
    onCommand(kSaveIds, [this] { m_group.saveConfiguration(); });
    onCommand(kRestoreIds, [this] { m_group.restoreConfiguration(); });
    onNotify(kTabs, ui::TCN_SELCHANGE, [this](ui::NMHDR&, ui::LRESULT&) { SelectPage(m_tabs->GetCurSel()); });
}

CTraySheet::~CTraySheet() {
    // OnDestroy sets the index to -1 after removing the monitor, so this acts only when the sheet
    // goes without having passed through it.
    if (m_monitorIndex >= 0)
        if (InstrumentManager* manager = GetInstrumentManager())
            manager->removeMonitor(m_monitorIndex);
}

CTrayPage* CTraySheet::page(int tray) const {
    return tray >= 0 && tray < pageCount() ? m_pages[std::size_t(tray)].get() : nullptr;
}

// A tray beyond the titles, or one whose title is empty, gets the "not available" text, so a tab
// is not left without a caption for want of a title.
std::wstring CTraySheet::TabTitle(int tray) {
    // Named as the "Select Trays" dialog names them.
    const std::vector<std::wstring> titles = APPCORE::trayTitles(m_group, m_group.getMaxTrayCount());
    const std::wstring title = std::size_t(tray) < titles.size() ? titles[std::size_t(tray)] : std::wstring();
    return title.empty() ? ViewString(kNotAvailableString) : title;
}

bool CTraySheet::CreateSheet(ui::CWnd* view, CChildFrame* frame) {
    ViewResourceScope resources;
    m_frame = frame;
    Attach(new QWidget(view->widget())); // the view's widget owns it
    const int pagesBottom = kTabHeight + kPageHeight;
    // The button area adds 40 per cent of the part above it: 26 + 300 = 326, plus 130, makes 456.
    // Layout later changes the width only; this height stays.
    const int height = pagesBottom + pagesBottom * 40 / 100;
    m_size = ui::CSize(kPageWidth, height);
    MoveWindow(0, 0, kPageWidth, height);
    ShowWindow(ui::SW_SHOW);
    m_tabs = std::make_unique<KV_COMMONGUI::DisableTabCtrl>();
    if (!m_tabs->Create(ui::WS_CHILD | ui::WS_VISIBLE | ui::WS_TABSTOP, ui::CRect(0, 0, kPageWidth, kTabHeight), this,
                        kTabs))
        return false;
    ui::CStatusBar* bar = frame ? frame->getStatusBar() : nullptr;
    for (int tray = 0; tray < m_group.getMaxTrayCount(); ++tray) {
        // MakeList is virtual, so the pages are made here and not in the constructor, where a
        // derived sheet's override would not be reached yet.
        auto page = std::make_unique<CTrayPage>(MakeList(tray));
        // The pages are walked when the refresh is called, so a grid made early in this loop also
        // redraws those added after it.
        page->list().setGroupRefresh([this] {
            for (const auto& each : m_pages)
                each->list().RefreshRows();
        });
        if (!page->Create(this, ui::CRect(0, kTabHeight, kPageWidth, pagesBottom), bar))
            return false;
        // Pages start hidden; SelectPage shows the one for the selected tab.
        page->ShowWindow(ui::SW_HIDE);
        m_tabs->InsertItem(tray, TabTitle(tray));
        m_pages.push_back(std::move(page));
    }
    m_tabs->InitializeTabs();
    // Height 16, normal weight, TrueType precision, variable-pitch Swiss, as the group windows use.
    m_font.CreateFont(16, 0, 0, 0, 400, false, false, false, 0, 4, 0x20, 0, 0x22, L"Sans Serif");
    for (const SheetButton& place : kSheetButtons) {
        auto button = std::make_unique<ui::CButton>();
        button->Create(ViewString(place.caption), ui::WS_CHILD | ui::WS_VISIBLE | ui::WS_TABSTOP | ui::BS_PUSHBUTTON,
                       ButtonRect(place, kPageWidth, height), this, place.id);
        button->SetFont(&m_font);
        m_buttons.push_back(std::move(button));
    }
    // Registered only now because a change notification runs RefreshTabs, which works on the tabs,
    // pages and buttons made above.
    if (InstrumentManager* manager = GetInstrumentManager())
        m_monitorIndex = manager->addMonitor(this);
    for (const auto& page : m_pages)
        page->list().setWantedWidthChanged([this] {
            // Until the view has called Place there is no size to fit into, and a grid's wish
            // simply waits for that first call, which reads wantedWidth itself.
            if (m_viewSize.cx > 0)
                Place(m_viewSize.cx, m_viewSize.cy);
        });
    RefreshTabs();
    SetTimer(kTimerId, 500);
    UpdateButtons();
    return true;
}

void CTraySheet::Place(int cx, int cy) {
    // Stored before anything moves: Layout resizes the grids, and a grid that then wants another
    // width calls Place again with this size.
    m_viewSize = ui::CSize(cx, cy);
    int wanted = 0;
    for (const auto& page : m_pages)
        wanted = std::max(wanted, page->list().wantedWidth() + kGridMargins);
    // The view's width caps the wish and 440 is the floor. A grid wanting 600 asks for 630 with
    // its margins: a view of 800 gives 630, one of 500 gives 500, one of 300 still gives 440.
    const int width = std::max(kPageWidth, std::min(wanted, cx));
    if (width != m_size.cx)
        Layout(width);
    // Goes to the top left when the sheet fills or exceeds the view both ways. Otherwise each
    // direction is centred by itself and an overlong one starts at 0: 630 in a view of 800 starts
    // at 85.
    if (m_size.cx >= cx && m_size.cy >= cy)
        MoveWindow(0, 0, m_size.cx, m_size.cy);
    else
        MoveWindow(std::max(0, (cx - m_size.cx) / 2), std::max(0, (cy - m_size.cy) / 2), m_size.cx, m_size.cy);
}

void CTraySheet::Layout(int width) {
    // Set before the children move, so that a nested Place which arrives at the same width does
    // not lay out again.
    m_size.cx = width;
    const int height = m_size.cy, pagesBottom = kTabHeight + kPageHeight;
    m_tabs->MoveWindow(0, 0, width, kTabHeight);
    for (const auto& page : m_pages)
        page->MoveWindow(0, kTabHeight, width, pagesBottom - kTabHeight);
    for (std::size_t i = 0; i < m_buttons.size() && i < std::size(kSheetButtons); ++i)
        m_buttons[i]->MoveWindow(ButtonRect(kSheetButtons[i], width, height));
}

void CTraySheet::SelectPage(int tray) {
    // Rejects tray numbers outside the pages and trays whose tab is disabled, leaving the present
    // page as it is.
    if (!page(tray) || !m_tabs->IsTabEnabled(tray))
        return;
    for (int i = 0; i < pageCount(); ++i)
        page(i)->ShowWindow(i == tray ? ui::SW_SHOW : ui::SW_HIDE);
    m_active = tray;
    // After a click the tab control already stands on this tab; only a call from the code has to
    // move it.
    if (m_tabs->GetCurSel() != tray)
        m_tabs->SetCurSel(tray);
    if (m_frame)
        if (auto* bar = dynamic_cast<TrayStatusBar*>(m_frame->getTrayStatusBar()))
            bar->selectTray(tray);
}

void CTraySheet::RefreshTabs() {
    if (!IsWindow())
        return;
    if (m_frame)
        m_frame->SetWindowText(m_group.getType() + L" : " + m_group.getPort());
    UpdateButtons();
    if (ui::CStatusBar* bar = m_frame ? m_frame->getStatusBar() : nullptr; bar && bar->IsWindow()) {
        // Pane 0 has id 8002 and pane i belongs to tray i - 1, so eight pages give the ids 8002 to
        // 8010.
        std::vector<ui::UINT> ids{8002};
        for (int i = 1; i <= pageCount(); ++i)
            ids.push_back(ui::UINT(8002 + i));
        // Every group's stored result is a refresh: the panes are made only when the trays change,
        // so that a running tray's pane keeps its sample number. The view's key hint stays in the
        // first.
        const std::wstring hint = bar->GetPaneText(0);
        if (bar->SetIndicatorsIfChanged(ids.data(), int(ids.size()))) {
            bar->SetPaneText(0, hint);
            // The pane ids share their numbers with menu strings: the tray panes start blank.
            for (int i = 1; i <= pageCount(); ++i)
                bar->SetPaneText(i, L" ");
        }
        bar->ShowWindow(ui::SW_SHOW);
    }
    // Keeps the tray selected before; with none selected yet (-1), the loop takes the first one
    // that has an instrument.
    int active = m_active;
    for (int tray = 0; tray < pageCount(); ++tray) {
        const bool present = GroupInstrument(m_group, tray) != nullptr;
        m_tabs->SetItemText(tray, TabTitle(tray));
        // Has to precede SelectPage below, which refuses a disabled tab.
        m_tabs->EnableTab(tray, present);
        if (present) {
            page(tray)->list().RefreshRows();
            if (active < 0)
                active = tray;
        }
    }
    if (active >= 0)
        SelectPage(active);
}

std::unique_ptr<CSampleList> CTraySheet::MakeList(int tray) {
    return std::make_unique<CSampleList>(m_group, tray, m_clipboard);
}

void CTraySheet::EnableButton(int id, bool on) {
    // Does nothing until the whole button row exists, since before that GetDlgItem may find no
    // window for the id.
    if (m_buttons.size() == std::size(kSheetButtons))
        GetDlgItem(id)->EnableWindow(on);
}

void CTraySheet::UpdateButtons() {
    // Asked once and used for four buttons, so they agree within one update even if a tray starts
    // meanwhile.
    const bool run = m_group.trayAvailableToRun();
    const auto enable = [this](int id, bool on) { EnableButton(id, on); };
    enable(kRun, run);
    enable(kPause, m_group.trayAvailableToPause());
    enable(kResume, m_group.trayAvailableToResume());
    enable(kAbort, m_group.trayAvailableToAbort());
    enable(kWash, run);
    enable(kSaveIds, run);
    enable(kRestoreIds, run);
}

ui::LRESULT CTraySheet::CloseQuery(ui::WPARAM reason) {
    if (reason == CChildFrame::kProgramCloses)
        return 0; // the program asks about its trays and aborts them itself
    // The frame reads 0 as leave to close and 1 as a refusal.
    return MayCloseGroupWindow(m_group, kSheetCloseQuestion) ? 0 : 1;
}

void CTraySheet::OnTimer(ui::UINT_PTR id) {
    if (id == kTimerId)
        UpdateButtons();
    else
        CWnd::OnTimer(id);
}

bool CTraySheet::PreTranslateMessage(ui::MSG& msg) {
    if (msg.message == ui::WM_KEYDOWN && msg.wParam == ui::VK_F1) {
        if (ui::CWnd* main = ui::AfxGetMainWnd())
            main->PostMessage(ui::WM_COMMAND, kHelpCommand, 0);
        // F1 counts as handled even without a main window, so it does not reach the grid or the
        // base class.
        return true;
    }
    // Ctrl+Page Up and Down belong to the frame while it has the machine status window to switch
    // to (the tray view's hint promises it); Ctrl+Tab still moves between the trays.
    const bool switchesView = msg.message == ui::WM_KEYDOWN &&
                              (msg.wParam == ui::VK_PRIOR || msg.wParam == ui::VK_NEXT) &&
                              ui::GetKeyState(int(ui::VK_CONTROL)) < 0 && FrameHasOtherViews();
    if (!switchesView && m_tabs && m_tabs->HandleCtrlNavigation(msg))
        return true;
    return CWnd::PreTranslateMessage(msg);
}

bool CTraySheet::FrameHasOtherViews() {
    // A parent that is no view, or a frame of another kind, counts as having no other views; the
    // tab control then keeps Ctrl+Page Up and Down.
    auto* view = dynamic_cast<ui::CView*>(GetParent());
    auto* frame = view ? dynamic_cast<CMultiViewWatcherFrame*>(view->GetParentFrame()) : nullptr;
    return frame && frame->views().size() > 1;
}

void CTraySheet::OnDestroy() {
    // The monitor goes first, so that no instrument change is reported to a sheet whose window is
    // being torn down.
    if (m_monitorIndex >= 0) {
        if (InstrumentManager* manager = GetInstrumentManager())
            manager->removeMonitor(m_monitorIndex);
        m_monitorIndex = -1;
    }
    KillTimer(kTimerId);
    CWnd::OnDestroy();
}

} // namespace LX_41
