/*
 * Holds the views of one window, shows one of them at a time and fans tray events out to them.
 * addView fills m_views, whose order decides where switchView goes; PreTranslateMessage turns the
 * keys into switchView calls. The tray events all pass through forEachWatchingView, which picks
 * out the views that are TrayWatchers. OnDestroy runs the leaving callback while the views still
 * exist, and the destructor deletes them.
 */
#include "appcore/frames/CMultiViewWatcherFrame.h"

#include "appcore/frames/TrayStatusBar.h"
#include "platform/ui/CView.h"
#include "platform/ui/Keyboard.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace ui = platform::ui;

CMultiViewWatcherFrame::CMultiViewWatcherFrame(int groupIndex, int userValue, bool autoDelete)
    : CChildFrame(groupIndex, userValue, autoDelete) {}

CMultiViewWatcherFrame::~CMultiViewWatcherFrame() {
    // Cleared first, as it may point to one of the views deleted below.
    m_activeView = nullptr;
    for (ui::CView* view : m_views)
        delete view;
}

void CMultiViewWatcherFrame::OnDestroy() {
    // The function is taken out of the member before the call, so it runs once at most and may
    // itself set a new one. It comes before the base call, which forgets the active view.
    if (auto whenGoing = std::exchange(m_whenGoing, nullptr))
        whenGoing();
    CChildFrame::OnDestroy();
}

void CMultiViewWatcherFrame::addView(ui::CView* view) {
    if (view)
        m_views.push_back(view);
}

void CMultiViewWatcherFrame::switchView(bool previous) {
    if (m_views.size() < 2)
        return;
    auto active = std::find(m_views.begin(), m_views.end(), m_activeView);
    if (active == m_views.end())
        return;
    auto target = active;
    if (previous) {
        // Both directions wrap: with views 1, 2, 3, previous from 1 gives 3 and next from 3 gives
        // 1.
        target = target == m_views.begin() ? std::prev(m_views.end()) : std::prev(target);
    } else {
        ++target;
        if (target == m_views.end())
            target = m_views.begin();
    }
    ui::CView* oldView = *active;
    ui::CView* newView = *target;
    // The shown view is the one with the first pane's id: that is the one the frame lays out.
    oldView->SetDlgCtrlID(newView->GetDlgCtrlID());
    // Must follow the line above, which still reads the new view's former id to give it to the old
    // view.
    newView->SetDlgCtrlID(ui::AFX_IDW_PANE_FIRST);
    newView->ShowWindow(ui::SW_SHOW);
    oldView->ShowWindow(ui::SW_HIDE);
    setActiveView(newView);
    // Last, because the layout goes by the ids exchanged above.
    RecalcLayout();
}

bool CMultiViewWatcherFrame::PreTranslateMessage(ui::MSG& msg) {
    // A negative key state means that Ctrl is down. With a single view the keys are still
    // consumed, though switchView then does nothing.
    if (msg.message == ui::WM_KEYDOWN && ui::GetKeyState(int(ui::VK_CONTROL)) < 0 && !m_views.empty()) {
        if (msg.wParam == ui::VK_PRIOR) {
            switchView(true);
            return true;
        }
        if (msg.wParam == ui::VK_NEXT) {
            switchView(false);
            return true;
        }
    }
    return CChildFrame::PreTranslateMessage(msg);
}

// A list keeps its other iterators valid on removal, so the called view may go, but its successor
// must stay.
template <class Call> void CMultiViewWatcherFrame::forEachWatchingView(Call call) {
    // The successor is taken before each call, as a view may be taken out while it is called.
    for (auto it = m_views.begin(); it != m_views.end();) {
        ui::CView* view = *it++;
        if (auto* watcher = dynamic_cast<TrayWatcher*>(view))
            call(*watcher);
    }
}

void CMultiViewWatcherFrame::trayStarted(int tray) {
    forEachWatchingView([&](TrayWatcher& watcher) { watcher.trayStarted(tray); });
}

void CMultiViewWatcherFrame::trayFinished(int tray) {
    forEachWatchingView([&](TrayWatcher& watcher) { watcher.trayFinished(tray); });
}

void CMultiViewWatcherFrame::sampleFinished(int tray, int sample) {
    forEachWatchingView([&](TrayWatcher& watcher) { watcher.sampleFinished(tray, sample); });
}

void CMultiViewWatcherFrame::sampleStarted(int tray, int sample) {
    forEachWatchingView([&](TrayWatcher& watcher) { watcher.sampleStarted(tray, sample); });
}

void CMultiViewWatcherFrame::sampleStatus(int tray, int sample, std::wstring status) {
    forEachWatchingView([&](TrayWatcher& watcher) { watcher.sampleStatus(tray, sample, status); });
    // A missing bar or one of another type gives null here and is skipped.
    if (auto* bar = dynamic_cast<TrayStatusBar*>(getTrayStatusBar()))
        bar->setSampleStatus(tray, sample, status);
}

void CMultiViewWatcherFrame::sampleUpdated(int tray, int sample) {
    forEachWatchingView([&](TrayWatcher& watcher) { watcher.sampleUpdated(tray, sample); });
}
