/*
 * Doubles that let a test drive a group without hardware and then read back what the group did. A
 * test adds TestInstrument objects to a TestGroup, and they write the operations they receive into
 * a log owned by the test, so instruments sharing one log also show their order. When the group's
 * window is built, TestGroup supplies TestView and TestStatusBar objects and keeps plain pointers
 * to them, through which the test sets answers and reads what arrived. The log must outlive the
 * instruments, because their destructors still write to it.
 */
#pragma once

// An instrument, a group, views and a tray status bar for the tests of the groups and their windows.
// The instrument answers the availability questions from sets the test fills and logs every tray
// operation; the group is the core's base with the module's parts filled in.

#include "appcore/frames/CChildFrame.h"
#include "appcore/frames/TrayStatusBar.h"
#include "appcore/instruments/HVXViscometerGroup.h"
#include "appcore/instruments/TrayWatcher.h"
#include "appcore/instruments/ViscometerInstrument.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/CView.h"

#include <QMainWindow>
#include <QWidget>

#include <set>
#include <string>
#include <vector>

namespace grouptest {

// Tray numbers are logged exactly as received, so the log shows whether the caller passed a group
// tray number or the instrument's own. The availability sets hold own numbers, so a group number
// that was not converted finds no entry and the answer is no.
class TestInstrument : public ViscometerInstrument {
public:
    // The log is borrowed, and null turns recording off.
    TestInstrument(std::wstring name, int trayCount, std::vector<std::wstring>* log)
        : m_name(std::move(name)), m_trayCount(trayCount), m_log(log) {}
    // Logged so that a test can check that an instrument is deleted exactly once. The name and the
    // log pointer are still valid here, because members are destroyed after this body.
    ~TestInstrument() override { note(L"deleted"); }

    void abortTray(int tray) override { note(L"abort " + std::to_wstring(tray)); }
    // Only the presence of a watcher is logged, not which one; washTray does not log its watcher
    // at all.
    void executeTray(int tray, TrayWatcher* watcher) override {
        note(L"execute " + std::to_wstring(tray) + (watcher ? L" watched" : L""));
    }
    Action* createActionByName(std::wstring) override { return nullptr; }
    Action* createAction(int) override { return nullptr; }
    Action* createConfigAction(int) override { return nullptr; }
    Action* createSampleAction(int) override { return nullptr; }
    Action* createServiceAction(int) override { return nullptr; }
    std::wstring saveTray() override { return {}; }
    void* getTrayRecord(int) override { return nullptr; }
    int getTrayCount() override { return m_trayCount; }
    std::wstring getTrayName(int tray) override {
        // A tray past the end of the list gets its own number as text, so with no names tray 1
        // reads "1". An empty name in the list is returned as it is, which lets a test tell
        // "unnamed" from "not given".
        return std::size_t(tray) < m_trayNames.size() ? m_trayNames[std::size_t(tray)] : std::to_wstring(tray);
    }
    std::wstring getType() override { return L"TEST"; }
    std::wstring getDisplayName() override { return m_name; }
    std::wstring getName() override { return m_name; }
    std::wstring getSettingsName() override { return {}; }
    void pauseTray(int tray, bool now) override {
        note(L"pause " + std::to_wstring(tray) + (now ? L" now" : L" after sample"));
    }
    // Answers whether a pause is already pending; the pause picker shows such a tray checked, with
    // "Now" off.
    bool getTubeFlag(int tray) override { return m_pausePending.count(tray) > 0; }
    void resumeTray(int tray) override { note(L"resume " + std::to_wstring(tray)); }
    void loadTray(int, std::wstring) override {}
    void setName(std::wstring name) override { m_name = std::move(name); }
    void setSettingsName(std::wstring) override {}
    int connect() override { return 0; }
    bool trayAvailableToAbort(int tray) override { return m_abortable.count(tray) > 0; }
    bool trayAvailableToPause(int tray) override { return m_pausable.count(tray) > 0; }
    bool trayAvailableToResume(int tray) override { return m_resumable.count(tray) > 0; }
    bool trayAvailableToRun(int tray) override { return m_runnable.count(tray) > 0; }
    void washTray(int tray, TrayWatcher*) override { note(L"wash " + std::to_wstring(tray)); }

    // Own tray numbers for which the instrument answers yes.
    std::set<int> m_abortable, m_pausable, m_resumable, m_runnable, m_pausePending;
    std::vector<std::wstring> m_trayNames; // by own tray; its number where none is given

private:
    // Uses the name at the time of the call, so entries written after setName carry the new name.
    void note(const std::wstring& what) {
        if (m_log)
            m_log->push_back(m_name + L": " + what);
    }

    std::wstring m_name;
    int m_trayCount;
    std::vector<std::wstring>* m_log;
};

// A view that answers the close request as told and records what reaches it.
class TestView : public platform::ui::CView, public TrayWatcher {
public:
    explicit TestView(std::wstring name = {}) : m_name(std::move(name)) {
        // A nonzero answer refuses the close. The request is counted before the answer, so refused
        // requests count too.
        onMessage(CChildFrame::kCloseRequestMessage, [this](platform::ui::WPARAM, platform::ui::LPARAM) {
            ++m_closeRequests;
            return platform::ui::LRESULT(m_refuseClose ? 1 : 0);
        });
        onMessage(CChildFrame::kViewActivatedMessage, [this](platform::ui::WPARAM, platform::ui::LPARAM) {
            ++m_activations;
            return platform::ui::LRESULT(0);
        });
    }

    void trayStarted(int tray) override { m_events.push_back(L"started " + std::to_wstring(tray)); }
    void trayFinished(int tray) override { m_events.push_back(L"finished " + std::to_wstring(tray)); }
    void sampleFinished(int tray, int sample) override {
        m_events.push_back(pair(L"sample finished", tray, sample));
    }
    void sampleStarted(int tray, int sample) override {
        m_events.push_back(pair(L"sample started", tray, sample));
    }
    void sampleStatus(int tray, int sample, std::wstring status) override {
        m_events.push_back(pair(L"status", tray, sample) + L" " + status);
    }
    void sampleUpdated(int tray, int sample) override {
        m_events.push_back(pair(L"sample updated", tray, sample));
    }

    std::wstring m_name;
    bool m_refuseClose = false;
    int m_closeRequests = 0;
    int m_activations = 0;
    std::vector<std::wstring> m_events;

private:
    static std::wstring pair(const wchar_t* what, int tray, int sample) {
        return std::wstring(what) + L" " + std::to_wstring(tray) + L"," + std::to_wstring(sample);
    }
};

// A view that is no TrayWatcher: tray progress passes it by.
class PlainView : public platform::ui::CView {};

class TestStatusBar : public TrayStatusBar {
public:
    bool create(platform::ui::CFrameWnd* frame) {
        // The widget is a Qt child of the frame's main window. The id is one above the standard
        // status bar's, so the two differ.
        return createBar(new QWidget(frame->mainWindow()), frame,
                         platform::ui::WS_VISIBLE | platform::ui::CBRS_BOTTOM,
                         platform::ui::AFX_IDW_STATUS_BAR + 1);
    }
    void setSampleStatus(int tray, int sample, std::wstring status) override {
        m_statuses.push_back(std::to_wstring(tray) + L"," + std::to_wstring(sample) + L" " + status);
    }
    std::vector<std::wstring> m_statuses;
};

class TestGroup : public APPCORE::HVXViscometerGroup {
public:
    TestGroup(int maxViscometerCount, int traysPerInstrument)
        : HVXViscometerGroup(L"COM7", maxViscometerCount, traysPerInstrument) {
        // Leaves the group ready for AddInstrument as soon as it is constructed.
        Initialize();
    }
    // Also runs when a test has already called CleanUp itself, so a second call must do no further
    // work.
    ~TestGroup() override { CleanUp(); }

    using HVXViscometerGroup::AddInstrument;
    using HVXViscometerGroup::CleanUp;
    using HVXViscometerGroup::Initialize;

    std::wstring getHelpName() override { return {}; }
    std::wstring getType() override { return L"TEST"; }
    bool usesTrays() override { return true; }
    void searchForInstruments() override {}
    void restoreConfiguration() override {}
    void saveConfiguration() override {}

    // The pointer is not cleared when the window goes, so use it only while that window is open.
    platform::ui::CView* createMainView() override { return m_mainView = new TestView(L"main"); }
    platform::ui::CView* createSecondView() override {
        // Null means a window with one view; m_secondView then keeps its former value.
        return m_withSecondView ? m_secondView = new TestView(L"second") : nullptr;
    }
    platform::ui::CControlBar* createStatusBar(CChildFrame* frame, platform::ui::CView*) override {
        if (!m_withStatusBar)
            return nullptr;
        auto* bar = new TestStatusBar();
        bar->create(frame);
        return m_statusBar = bar;
    }

    // Read while the window is being built, so set these two before calling view().
    bool m_withSecondView = true;
    bool m_withStatusBar = true;
    // The parts of the window built last (owned by the window).
    TestView* m_mainView = nullptr;
    TestView* m_secondView = nullptr;
    TestStatusBar* m_statusBar = nullptr;
};

} // namespace grouptest
