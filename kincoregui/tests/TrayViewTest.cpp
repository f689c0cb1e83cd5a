/*
 * Opens the tray manager's window over fake instruments and trays, works it with button presses,
 * mouse clicks and keys, and checks what reaches the fakes and what the widgets show. A test
 * usually builds the window first, then sets a script for the next modal dialog and presses the
 * button that opens it, so the dialog is answered while the press is still running. The fake
 * manager keeps the trays it hands out: a test reads the commands a tray received and sets its
 * state through plain flags. The later fixtures fill the first page's sample list and send input
 * to its tree widget, pumping the Qt event loop before they look, because editors, focus and menus
 * settle there. The language override, the help hook and the current folder belong to the whole
 * process, so tests that change them put them back.
 */
#include "kincoregui/tray/TrayView.h"

#include "TrayTestDoubles.h"
#include "TrayUiTestSupport.h"

#include "appcore/dialogs/TrayPicker.h"
#include "appcore/frames/CChildFrame.h"
#include "appcore/instruments/HVXViscometerGroup.h"
#include "appcore/instruments/InstrumentManager.h"
#include "appcore/instruments/TrayRunDetails.h"
#include "appcore/instruments/UnwashedTubes.h"
#include "appcore/instruments/ViscometerArrayMonitor.h"
#include "kincore/IKinematicSampleAccess.h"
#include "kincore/IWaitingResults.h"
#include "kincore/KVSample.h"
#include "kincoregui/instrument/ITestActionManager.h"
#include "kincoregui/tests/GuiTestDoubles.h"
#include "kincoregui/tests/GuiUiSupport.h"
#include "kincoregui/tray/TrayPage.h"
#include "platform/system/Paths.h"
#include "platform/system/Resources.h"
#include "platform/ui/ShowHelp.h"
#include "platform/ui/CStatusBar.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/TestSupport.h"
#include "viscocommon/ExceptionInfo.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPoint>
#include <QRect>
#include <QStyle>
#include <QTabBar>
#include <QTest>
#include <QToolTip>
#include <QTreeWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <filesystem>
#include <functional>
#include <utility>

namespace ui = platform::ui;
using APPCORE::TrayPicker;
using KV_COMMONGUI::TraySheet;

namespace {

// Hands out fake trays and keeps them for the test.
class FakeManager : public KV_COMMONGUI::ITestActionManager {
public:
    // Ignores which instrument and tray are asked for and adds one entry per call. An empty
    // instrument position makes no call, so an index into trays is not a group tray number.
    std::shared_ptr<KV_COMMON::ITestActionTray> createTestActionTray(KV_COMMON::IKinematicInstrument&,
                                                                     std::uint8_t) override {
        // Shared with the caller, so a test can still read the tray's recorded calls whatever the
        // view does with its own reference.
        trays.push_back(std::make_shared<traytest::FakeTray>(14));
        return trays.back();
    }
    KV_COMMON::ITestActionFactory& getTestActionFactory() override { return m_factory.factory; }
    std::vector<std::shared_ptr<traytest::FakeTray>> trays;

private:
    // getTestActionFactory() hands out a reference into this member, so the manager has to live as
    // long as anything that keeps that reference.
    traytest::TrayFactory m_factory;
};

// The least a viscometer group needs to be opened in a window: searching and configuration do
// nothing, and the main view, second view and status bar are left null because the tests create
// the TrayView themselves.
class TrayGroup : public APPCORE::HVXViscometerGroup {
public:
    // Called from this constructor and not from the base's, so a virtual call made during it
    // reaches the overrides below; the members are already built by then.
    TrayGroup(int instruments, int trays) : HVXViscometerGroup(L"COM9", instruments, trays) { Initialize(); }
    // Has to run here: once the base destructor is reached, the overrides and members of this
    // class are gone.
    ~TrayGroup() override { CleanUp(); }
    using HVXViscometerGroup::AddInstrument;
    std::wstring getHelpName() override { return help; }
    std::wstring getType() override { return L"KV"; }
    // Empty stands for a group without help; the help test fills it in halfway to compare both
    // cases in one window.
    std::wstring help;
    bool usesTrays() override { return true; }
    void searchForInstruments() override {}
    void restoreConfiguration() override {}
    void saveConfiguration() override {}
    ui::CView* createMainView() override { return nullptr; }
    ui::CView* createSecondView() override { return nullptr; }
    ui::CControlBar* createStatusBar(CChildFrame*, ui::CView*) override { return nullptr; }
};

// Fixture with a main window, a fake manager and a modal hook. The hook passes each request to the
// script or the answer set at that moment, so a test may change m_dialogScript and m_messageAnswer
// between two commands.
class TrayViewTest : public guitest::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        m_hook = std::make_unique<ui::ScopedModalHook>([this](ui::ModalRequest& request) {
            // Message boxes never reach the dialog script: their text is recorded and they get
            // m_messageAnswer, whatever buttons they offer. Other requests are cancelled when no
            // script is set.
            if (request.kind == ui::ModalKind::MessageBox) {
                m_messages.push_back(request.text);
                return m_messageAnswer;
            }
            return m_dialogScript ? m_dialogScript(request) : int(ui::IDCANCEL);
        });
    }
    void TearDown() override {
        // Removed before the windows are torn down. The scripts often hold references to a test's
        // local variables, which are gone by now, so a dialog opened during the teardown must not
        // reach them.
        m_hook.reset();
        MainWindowTest::TearDown();
    }

    using MakeInstrument = std::function<guitest::FakeInterimInstrument*(KV_COMMON::IKinematicInstrument&)>;
    // A group window of two instruments of two trays at positions 1 and 3 (group trays 0, 1, 4, 5).
    KV_COMMONGUI::TrayView* open(const MakeInstrument& make = {}) {
        // Room for three instruments of two trays gives six tabs. Position 2 stays empty, so group
        // trays 2 and 3 have a tab but no tray behind it.
        m_group = std::make_unique<TrayGroup>(3, 2);
        for (int position : {1, 3})
            m_group->AddInstrument(make ? make(m_kinematic) : new guitest::FakeInterimInstrument(m_kinematic), position);
        auto* frame = new CChildFrame(-1, 0, true);
        m_frame = frame;
        EXPECT_TRUE(frame->LoadFrame(0, ui::WS_OVERLAPPEDWINDOW | ui::FWS_ADDTOTITLE, m_mainFrame));
        // Built only after the instruments were added, so that its pages and trays can be made
        // from the full group.
        auto* view = new KV_COMMONGUI::TrayView(*m_group, m_manager);
        EXPECT_TRUE(view->Create(frame));
        frame->setActiveView(view);
        frame->ActivateFrame();
        // A fixed size gives the layout checks and the saved pictures the same room in each run.
        frame->MoveWindow(0, 0, 720, 560);
        return view;
    }
    // Picks the trays in the "Select Trays" dialog that the command opens.
    void pick(std::vector<int> trays, bool afterSample = false) {
        // The trays are captured by value because the script runs only when a command opens the
        // dialog, after pick() has returned. It stays in force for later dialogs until another
        // script replaces it.
        m_dialogScript = [trays, afterSample](ui::ModalRequest& request) {
            // Catches a command that opens some other dialog, where the box ids pressed below
            // would mean nothing.
            EXPECT_EQ(request.templateId, TrayPicker::kTemplateId);
            for (int t : trays) {
                request.window->PressButton(TrayPicker::trayBoxId(t));
                if (afterSample)
                    request.window->PressButton(TrayPicker::afterButtonId(t));
            }
            return int(ui::IDOK);
        };
    }
    // Takes the index of creation, not the group tray: in the window made by open(), calls(0) and
    // calls(1) are group trays 0 and 1, while calls(2) and calls(3) are group trays 4 and 5. The
    // result is a copy, so later commands do not change it.
    std::vector<std::wstring> calls(int tray) { return m_manager->trays[static_cast<std::size_t>(tray)]->calls; }

    // Declared before m_group and therefore destroyed after it: the group's instruments are
    // constructed on this object.
    traytest::TrayInstrument m_kinematic;
    CChildFrame* m_frame = nullptr;
    std::shared_ptr<FakeManager> m_manager = std::make_shared<FakeManager>();
    // The view is built on this group, so the window has to be gone before the group is released
    // or replaced.
    std::unique_ptr<TrayGroup> m_group;
    std::unique_ptr<ui::ScopedModalHook> m_hook;
    // Answers the requests that are not message boxes. The value it returns is the dialog's
    // result, or the chosen command for a popup menu.
    std::function<int(ui::ModalRequest&)> m_dialogScript;
    std::vector<std::wstring> m_messages;
    int m_messageAnswer = ui::IDOK;
};

TEST_F(TrayViewTest, PagesFollowTheGroupsTrays) {
    KV_COMMONGUI::TrayView* view = open();
    TraySheet& sheet = view->sheet();
    ASSERT_EQ(sheet.pageCount(), 6);
    // Two instruments of two trays each: the absent middle pair has pages but asks the manager for
    // no trays.
    EXPECT_EQ(m_manager->trays.size(), 4u);
    std::vector<std::wstring> titles;
    std::vector<bool> enabled;
    for (int i = 0; i < 6; ++i) {
        titles.push_back(sheet.page(i)->tabTitle());
        enabled.push_back(sheet.isTabEnabled(i));
    }
    // A title is the group tray counted from 1, and the empty position keeps its numbers: trays 4
    // and 5 read "5" and "6", not "3" and "4".
    EXPECT_EQ(titles, (std::vector<std::wstring>{L"1", L"2", L"N/A", L"N/A", L"5", L"6"}));
    EXPECT_EQ(enabled, (std::vector<bool>{true, true, false, false, true, true}));
    EXPECT_EQ(sheet.activePage(), 0);
    // An index outside 0 to 5 gives null, whereas an absent tray inside the range, such as 2,
    // gives an object that says it cannot run. Callers have to tell the two apart.
    EXPECT_EQ(view->getTrayAvailability(-1), nullptr);
    EXPECT_EQ(view->getTrayAvailability(6), nullptr);
    EXPECT_FALSE(view->getTrayAvailability(2)->availableToRun());
    EXPECT_TRUE(view->getTrayAvailability(4)->availableToRun());
}

// Any group's stored result is a notice of the instrument manager: the status bar's key hint and a
// running tray's sample number stay.
TEST_F(TrayViewTest, ANoticeKeepsTheStatusPanes) {
    TraySheet& sheet = open()->sheet();
    ui::CStatusBar& bar = *m_frame->getStatusBar();
    // Pane 0 holds the key hint and one pane for each page follows, so with six pages there are
    // seven panes and pane 1 belongs to tray 0.
    ASSERT_EQ(bar.GetCount(), sheet.pageCount() + 1);
    bar.SetPaneText(0, L"hint");
    bar.SetPaneText(1, L"2");
    // The sheet is called directly, as a monitor would be. If it rebuilt or cleared its panes on a
    // notice, both texts set above would be lost.
    sheet.onArrayChanged(nullptr);
    EXPECT_EQ(bar.GetPaneText(0), L"hint");
    EXPECT_EQ(bar.GetPaneText(1), L"2");
}

TEST_F(TrayViewTest, RunsPausesResumesAndAbortsTheChosenTrays) {
    KV_COMMONGUI::TrayView* view = open();
    TraySheet& sheet = view->sheet();
    // Looks the button up at each call, so it tells the state of the moment and not the one at the
    // start of the test.
    auto enabled = [&](int id) { return sheet.GetDlgItem(id)->IsWindowEnabled(); };
    EXPECT_TRUE(enabled(TraySheet::kRunId));
    EXPECT_FALSE(enabled(TraySheet::kAbortId));

    // The script has to be in place before the press, since the dialog opens and closes within it.
    // Trays 0 and 4 are chosen, and their commands show up in calls(0) and calls(2).
    pick({0, 4});
    sheet.PressButton(TraySheet::kRunId);
    EXPECT_EQ(calls(0), std::vector<std::wstring>{L"start"});
    EXPECT_TRUE(calls(1).empty());
    EXPECT_EQ(calls(2), std::vector<std::wstring>{L"start"});
    // No updateButtons() is needed here: running the trays through the sheet refreshes its buttons
    // as well.
    EXPECT_TRUE(enabled(TraySheet::kAbortId));
    EXPECT_TRUE(enabled(TraySheet::kPauseId));

    pick({0}); // "Now" is chosen for a tray that may be paused
    sheet.PressButton(TraySheet::kPauseId);
    pick({4}, true);
    sheet.PressButton(TraySheet::kPauseId);
    EXPECT_EQ(calls(0).back(), L"pause now");
    EXPECT_EQ(calls(2).back(), L"pause after");

    // Set behind the sheet's back, so the sheet has to be told to look again before Resume can be
    // enabled.
    m_manager->trays[0]->isPaused = true;
    sheet.updateButtons();
    EXPECT_TRUE(enabled(TraySheet::kResumeId));
    pick({0});
    sheet.PressButton(TraySheet::kResumeId);
    EXPECT_EQ(calls(0).back(), L"resume");

    pick({4});
    sheet.PressButton(TraySheet::kAbortId);
    EXPECT_EQ(calls(2).back(), L"abort");
    // Tray 0 was not picked this time, so its last command is still the earlier one: Abort reaches
    // the chosen tray alone.
    EXPECT_EQ(calls(0).back(), L"resume");
}

TEST_F(TrayViewTest, ClosingAsksOnlyWhileATrayRuns) {
    KV_COMMONGUI::TrayView* view = open();
    // Nothing runs: no question, and every tray is still told to abort.
    EXPECT_EQ(view->SendMessage(CChildFrame::kCloseRequestMessage), 0);
    EXPECT_TRUE(m_messages.empty());
    EXPECT_EQ(calls(3), std::vector<std::wstring>{L"abort"});

    // Raises the flag without a Run command, so calls(1) still holds just the abort of the first
    // round when it is checked below.
    m_manager->trays[1]->isRunning = true;
    m_messageAnswer = ui::IDCANCEL;
    // The view answers 1 to keep the window open and 0 to let it close. Cancel has to refuse the
    // close and must also send no abort.
    EXPECT_EQ(view->SendMessage(CChildFrame::kCloseRequestMessage), 1);
    EXPECT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(calls(1), std::vector<std::wstring>{L"abort"}); // only the first, question-free round
}

// OK ends the runs: an aborted run stores nothing of its own, so each leaves its record for the
// Errors table.
TEST_F(TrayViewTest, OkLeavesTheRecordOfEachRunItAborts) {
    // Collects the error records that the instrument manager passes on. Each is copied, so the
    // checks below do not depend on how long the record pointed to lives.
    struct Records : ViscometerArrayMonitor {
        void onError(ExceptionInfo* record) override { stored.push_back(*record); }
        void onArrayChanged(ViscometerGroupArray*) override {}
        std::vector<ExceptionInfo> stored;
    } records;
    // Removed however the test ends: the instrument manager outlives it.
    struct Watch {
        // Has to stay above handle, whose initialiser registers this very object.
        Records& records;
        int handle = GetInstrumentManager()->addMonitor(&records);
        ~Watch() { stop(); }
        // The exchange makes a second call harmless to others: after the explicit stop() below,
        // the destructor passes -1 and not a handle already given back.
        void stop() { GetInstrumentManager()->removeMonitor(std::exchange(handle, -1)); }
    } watch{records};
    KV_COMMONGUI::TrayView* view = open();
    // Group tray 4 is the first tray of the instrument at position 3, the second one added; the
    // cast reaches the fake's own fields.
    auto* second = dynamic_cast<guitest::FakeInterimInstrument*>(m_group->getInstrumentForTray(4));
    ASSERT_TRUE(second);
    // The instrument counts its own trays from 0, with -1 for none running: its tray 1 is group
    // tray 4 + 1 = 5.
    second->running = 1; // group tray 5
    // The same tray seen from the manager's side, as the fourth one created. The instrument and
    // the fake tray keep separate flags, so the test sets both.
    m_manager->trays[3]->isRunning = true;
    m_messageAnswer = ui::IDOK;
    EXPECT_EQ(view->SendMessage(CChildFrame::kCloseRequestMessage), 0);
    // Stops listening before the checks, so that nothing reported later, such as while the window
    // goes, can add to the records counted here.
    watch.stop();
    EXPECT_EQ(second->running, -1) << "the run was not aborted";
    // An assertion that ends the test, because the lines below read the first record.
    ASSERT_EQ(records.stored.size(), 1u);
    // The program goes on: the record says the window was closed.
    EXPECT_EQ(records.stored[0].reason, L"Tray 6 (COM9, Fake 1) aborted: its group window was closed");
    // The record counts the instrument's own trays from 1, so its tray 1 becomes 2, while the text
    // above counts the group's trays from 1 and says 6 for the same tube.
    EXPECT_EQ(records.stored[0].tray, 2);
    EXPECT_EQ(records.stored[0].source, second);
    EXPECT_TRUE(records.stored[0].archived);
}

// The user's Abort of a tray whose tube is washed after its stored sample leaves the tube marked
// unwashed; a Run of that tray asks first (No leaves it, Yes runs it), the other trays run unasked.
TEST_F(TrayViewTest, AnAbortInTheWashAfterASampleMakesTheNextRunAskFirst) {
    // An instrument that can also tell how far a run had come when it was cut, which is what
    // decides whether the tube is marked as unwashed.
    struct WashingInstrument : guitest::FakeInterimInstrument, TrayRunDetails {
        using FakeInterimInstrument::FakeInterimInstrument;
        // The running tray washes its tube after sample 4 (D4).
        void describeTrayRun(int tray, ExceptionInfo& record, TrayRunCut& cut) override {
            // For a tray that is not running, the record and the cut stay as the caller passed
            // them.
            if (tray != running)
                return;
            record.sample = 4;
            record.sampleID = L"D4";
            cut.kind = TrayRunCut::Kind::wash;
        }
    };
    TraySheet& sheet = open([](KV_COMMON::IKinematicInstrument& kinematic) {
                           return new WashingInstrument(kinematic);
                       })->sheet();
    auto* first = dynamic_cast<WashingInstrument*>(m_group->getInstrumentForTray(0));
    ASSERT_TRUE(first);
    first->displayName = L"Washing 1"; // a mark of its own in the program's data folder
    first->trayNames = {L"Left", L"Right"};
    // Clears the marks of both tubes before and after the test. They are kept outside the window
    // and the group, so one left by an earlier run would make the first Run ask. The destructor
    // does the same when an ASSERT ends the test early. The object is made only after the
    // instrument has its own display name.
    struct Clean {
        WashingInstrument& instrument;
        Clean(WashingInstrument& given) : instrument(given) { wipe(); }
        ~Clean() { wipe(); }
        void wipe() {
            for (int tray : {0, 1})
                APPCORE::clearTubeUnwashed(instrument, tray);
        }
    } clean(*first);

    pick({0});
    sheet.PressButton(TraySheet::kRunId);
    ASSERT_EQ(calls(0), std::vector<std::wstring>{L"start"});
    EXPECT_TRUE(m_messages.empty()) << "a washed tube runs unasked";
    // Run reached just the fake tray. This makes the instrument report its tray 0 as running, so
    // that describeTrayRun() answers for it when Abort is pressed.
    first->running = 0;
    pick({0});
    sheet.PressButton(TraySheet::kAbortId);
    ASSERT_EQ(calls(0).back(), L"abort");
    // Ends the run on the instrument's side by hand, so that none counts as running when the tray
    // is started again below.
    first->running = -1;
    // The mark holds the sample as number and identifier: sample 4 with "D4" gives "4 (D4)", the
    // same words the question uses.
    EXPECT_EQ(APPCORE::unwashedTubeSample(*first, 0), std::optional<std::wstring>(L"4 (D4)"));
    // The mark belongs to one tube and not to the instrument, so the neighbouring tray can run
    // unasked below.
    EXPECT_EQ(APPCORE::unwashedTubeSample(*first, 1), std::nullopt);

    const std::wstring question = L"The tube of tray Left was not washed after sample 4 (D4): its wash was cut off. "
                                  L"A sample run now is measured in the unwashed tube.\n\nRun the tray all the same?";
    // The order matters: No comes first and has to leave the mark, or the Yes round would get no
    // question. Yes comes last, since a run may change the mark.
    const struct {
        const char* name;
        int answer;
        bool runs;
    } answers[] = {{"No", ui::IDNO, false}, {"Yes", ui::IDYES, true}};
    for (const auto& a : answers) {
        SCOPED_TRACE(a.name);
        for (const auto& tray : m_manager->trays)
            tray->calls.clear();
        // Emptied for each round, so that the comparison below proves exactly one question for two
        // chosen trays.
        m_messages.clear();
        m_messageAnswer = a.answer;
        pick({0, 1});
        sheet.PressButton(TraySheet::kRunId);
        EXPECT_EQ(m_messages, std::vector<std::wstring>{question});
        EXPECT_EQ(calls(0), a.runs ? std::vector<std::wstring>{L"start"} : std::vector<std::wstring>{});
        EXPECT_EQ(calls(1), std::vector<std::wstring>{L"start"}) << "the washed tube's tray";
        // The trays started in this round must not count as running in the next, where they have
        // to be available to Run again.
        for (const auto& tray : m_manager->trays)
            tray->isRunning = false;
    }
}

// When the whole program closes, the program asks about its trays and aborts them itself, storing
// their records: the view neither asks nor aborts.
TEST_F(TrayViewTest, ClosingTheProgramLeavesTheRunningTraysToIt) {
    KV_COMMONGUI::TrayView* view = open();
    m_manager->trays[1]->isRunning = true;
    // The same request as for closing one window, told apart by its parameter alone. The answer 0
    // lets the close go on even though a tray runs.
    EXPECT_EQ(view->SendMessage(CChildFrame::kCloseRequestMessage, CChildFrame::kProgramCloses), 0);
    EXPECT_TRUE(m_messages.empty());
    // The idle trays are checked too: closing just the group window sends abort to every tray, and
    // here none may get it.
    for (int tray = 0; tray < 4; ++tray)
        EXPECT_TRUE(calls(tray).empty()) << tray;
}

// Two instruments with tubes of one pair of names, in a group with room for a third: each tab tells
// its instrument, and "Select Trays" lists the trays as the tabs name them, the absent ones too.
TEST_F(TrayViewTest, TabsAndTheTrayPickerTellTheInstrumentsApart) {
    const std::filesystem::path folder = ORVANTA_ARTIFACT_DIR;
    std::filesystem::create_directories(folder);
    for (const char* language : {"en", "ru"}) {
        SCOPED_TRACE(language);
        // Set before the window is built, so that its texts are made in this language from the
        // start.
        platform::resources::setLanguageOverride(language);
        m_group = std::make_unique<TrayGroup>(3, 2);
        // Positions 1 and 2 are taken, so the empty place is the last one and the absent trays are
        // the last two tabs, not the middle pair as in open().
        for (int position : {1, 2}) {
            auto* instrument = new guitest::FakeInterimInstrument(m_kinematic);
            instrument->trayNames = {L"Left Tube", L"Right Tube"};
            instrument->name = L"TLX7.1 - " + std::to_wstring(position - 1); // as its monitor bar button reads
            m_group->AddInstrument(instrument, position);
        }
        auto* frame = new CChildFrame(-1, 0, true);
        ASSERT_TRUE(frame->LoadFrame(0, ui::WS_OVERLAPPEDWINDOW | ui::FWS_ADDTOTITLE, m_mainFrame));
        auto* view = new KV_COMMONGUI::TrayView(*m_group, m_manager);
        ASSERT_TRUE(view->Create(frame));
        frame->setActiveView(view);
        frame->ActivateFrame();
        frame->MoveWindow(0, 0, 720, 560);
        // Lets the layout settle, since the tab rectangles and the picture are read next.
        guitest::pumpFor(std::chrono::milliseconds(20));
        // Only the word for an absent tray is translated. The instrument and tube names come from
        // the instrument and are the same in both languages.
        const std::wstring absent = std::string(language) == "ru" ? L"Н/Д" : L"N/A";
        const std::vector<std::wstring> expected{L"TLX7.1 - 0: Left Tube", L"TLX7.1 - 0: Right Tube",
                                                 L"TLX7.1 - 1: Left Tube", L"TLX7.1 - 1: Right Tube",
                                                 absent,                   absent};
        auto* tabs = view->sheet().widget()->findChild<QTabBar*>();
        ASSERT_NE(tabs, nullptr);
        std::vector<std::wstring> tabTexts;
        for (int i = 0; i < tabs->count(); ++i) {
            tabTexts.push_back(tabs->tabText(i).toStdWString());
            // Whole on the bar, none behind a scroll arrow.
            EXPECT_TRUE(tabs->rect().contains(tabs->tabRect(i))) << i;
        }
        EXPECT_EQ(tabTexts, expected);
        EXPECT_EQ(ui::layoutFaults(frame->widget()), std::vector<std::string>{});
        ASSERT_TRUE(ui::saveWindowImage(*frame, (folder / (std::string("tray_view_two_instruments.") + language + ".png")).string()));

        std::vector<std::wstring> rows;
        // Runs inside the press of Run below and reads the dialog's rows while it is open. It
        // captures this round's variables by reference and is replaced in the next round before
        // another dialog opens.
        m_dialogScript = [&](ui::ModalRequest& request) {
            for (int tray = 0; tray < 6; ++tray)
                rows.push_back(ui::shownText(request.window->GetDlgItem(TrayPicker::trayBoxId(tray))->widget()).toStdWString());
            // Laid out as shown by the picture first.
            EXPECT_TRUE(ui::saveWindowImage(*request.window, (folder / (std::string("tray_picker_two_instruments.") + language + ".png")).string()));
            EXPECT_EQ(ui::layoutFaults(request.window->widget()), std::vector<std::string>{});
            // Cancelled, so reading the list starts no tray.
            return int(ui::IDCANCEL);
        };
        view->sheet().PressButton(TraySheet::kRunId);
        EXPECT_EQ(rows, expected);
        // The window goes before the group it was built on. The next round then starts with
        // neither, under the other language.
        frame->DestroyWindow();
        m_group.reset();
    }
    platform::resources::setLanguageOverride("en");
}

TEST_F(TrayViewTest, HelpComesFromTheProgramsFolder) {
    KV_COMMONGUI::TrayView* view = open();
    std::vector<std::wstring> topics;
    // The hook writes into a local vector, so it has to be taken away again before the test ends.
    ui::setHelpHook([&](const std::wstring& topic) { topics.push_back(topic); });
    const std::filesystem::path previous = std::filesystem::current_path();
    // With the current folder moved elsewhere, a help path resolved against it would no longer
    // begin with the program's folder.
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    EXPECT_EQ(view->SendMessage(ui::WM_COMMANDHELP), 1); // a group without help shows none
    m_group->help = L"KV";
    EXPECT_EQ(view->SendMessage(ui::WM_COMMANDHELP), 1);
    std::filesystem::current_path(previous);
    ui::setHelpHook({});
    // Two help requests but one topic: the first came while the group's help name was empty.
    ASSERT_EQ(topics.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this tests that the
    // topic begins with the program's folder.
    EXPECT_EQ(topics[0].rfind(platform::paths::programFolder().wstring(), 0), 0u);
    EXPECT_EQ(m_application.m_pszHelpFilePath, L""); // restored
}

TEST_F(TrayViewTest, KeysScrollAViewSmallerThanTheTrayManager) {
    KV_COMMONGUI::TrayView* view = open();
    view->GetParentFrame()->MoveWindow(0, 0, 260, 200);
    guitest::pumpFor(std::chrono::milliseconds(50));
    const ui::CSize total = view->GetTotalSize();
    EXPECT_EQ(total, view->sheet().size());
    ui::CRect client;
    view->GetClientRect(&client);
    // Both directions must overflow, or the view would have nothing to scroll and the positions
    // expected below could not be reached.
    ASSERT_GT(total.cx, client.Width());
    ASSERT_GT(total.cy, client.Height());
    // A page step is a tenth of the sheet's height and a line step a tenth of that, at least 1. A
    // sheet 500 high gives a page of 50 and a line of 5.
    const int page = total.cy / 10;
    const int line = std::max(1, page / 10);
    // The keys act one after another from the top left corner, so each position builds on the one
    // before. With a page of 50 and a line of 5 the heights run 5, 55, 50, 0. Left at the end
    // starts from 0 and has to stay there.
    const struct {
        Qt::Key key;
        ui::CPoint expected;
    } cases[] = {{Qt::Key_Down, {0, line}},           {Qt::Key_PageDown, {0, line + page}}, {Qt::Key_Up, {0, page}},
                 {Qt::Key_PageUp, {0, 0}},            {Qt::Key_Right, {std::max(1, total.cx / 100), 0}},
                 {Qt::Key_Home, {0, 0}},              {Qt::Key_Left, {0, 0}}};
    for (const auto& c : cases) {
        QTest::keyClick(view->widget(), c.key);
        EXPECT_EQ(view->GetScrollPosition(), c.expected) << c.key;
        ui::CRect sheet;
        view->sheet().GetWindowRect(&sheet);
        view->ScreenToClient(&sheet);
        // The sheet moves against the scroll position: scrolled down by 5, its top lies 5 above
        // the client area.
        EXPECT_EQ(sheet.left, -c.expected.x) << c.key;
        EXPECT_EQ(sheet.top, -c.expected.y) << c.key;
    }
    // End goes to the right edge; with Ctrl held the keys do not scroll.
    QTest::keyClick(view->widget(), Qt::Key_End);
    // Kept to compare with the position after Ctrl+Home: plain Home would go back to 0, so an
    // unchanged value shows that the key was ignored.
    const ui::CPoint end = view->GetScrollPosition();
    EXPECT_GT(end.x, 0);
    EXPECT_LE(end.x, total.cx - client.Width() + 40);
    QTest::keyClick(view->widget(), Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(view->GetScrollPosition(), end);
}

TEST_F(TrayViewTest, Screenshot) {
    KV_COMMONGUI::TrayView* view = open();
    auto& commands = view->sheet().page(0)->sampleList().commands();
    const auto methods = commands.methods();
    for (int row = 0; row < 3; ++row) {
        // The last method in the list is the fake one, which needs no real test definition.
        commands.setSampleMethod(methods.size() - 1, row);
        commands.setSampleID(row, L"OIL-" + std::to_wstring(row + 1));
    }
    // The commands change the tray's actions; the rows show the change once they are refreshed.
    view->sheet().page(0)->sampleList().refreshSamples();
    guitest::pumpFor(std::chrono::milliseconds(50));
    const std::filesystem::path folder = ORVANTA_ARTIFACT_DIR;
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(ui::saveWindowImage(*view->GetParentFrame(), (folder / "tray_view.png").string()));
    EXPECT_EQ(ui::layoutFaults(view->GetParentFrame()->widget()), std::vector<std::string>{});
    // The list lies inside the sheet above the buttons.
    QWidget* sheet = view->sheet().widget();
    QWidget* list = view->sheet().page(0)->sampleList().widget();
    // The list and the buttons have different parents or offsets, so both are mapped into the
    // sheet's coordinates before they are compared.
    const QRect listInSheet(list->mapTo(sheet, QPoint(0, 0)), list->size());
    EXPECT_TRUE(sheet->rect().contains(listInSheet));
    for (int id : {KV_COMMONGUI::TraySheet::kRunId, KV_COMMONGUI::TraySheet::kAbortId}) {
        QWidget* button = view->sheet().GetDlgItem(id)->widget();
        const QRect buttonInSheet(button->mapTo(sheet, QPoint(0, 0)), button->size());
        EXPECT_GE(buttonInSheet.top(), listInSheet.bottom()) << id;
        EXPECT_TRUE(sheet->rect().contains(buttonInSheet)) << id;
        // A button narrower than its size hint would cut off its label.
        EXPECT_GE(button->width(), button->sizeHint().width()) << id;
    }
}

} // namespace

namespace {

// The first page's sample list with the fake method on rows 0 to 3 ("OIL-1" ... "OIL-4").
class SampleListTest : public TrayViewTest {
protected:
    // Opens the window on the first call and returns the same list afterwards. Until then m_view
    // is null and the manager has no trays, so a test has to come through here, directly or by
    // tree(), id() or selectOnly(), before it uses either.
    KV_COMMONGUI::SampleList& list() {
        if (!m_view) {
            m_view = open();
            auto& commands = m_view->sheet().page(0)->sampleList().commands();
            const std::size_t fake = commands.methods().size() - 1;
            for (int row = 0; row < 4; ++row) {
                commands.setSampleMethod(fake, row);
                commands.setSampleID(row, L"OIL-" + std::to_wstring(row + 1));
            }
            m_view->sheet().page(0)->sampleList().refreshSamples();
            guitest::pumpFor(std::chrono::milliseconds(20));
        }
        return m_view->sheet().page(0)->sampleList();
    }
    QTreeWidget* tree() { return qobject_cast<QTreeWidget*>(list().widget()); }
    // In the coordinates of the tree's viewport, so clicks go to the viewport, or are mapped from
    // it when they are sent to the window.
    QPoint rowCentre(int row) { return tree()->visualItemRect(tree()->topLevelItem(row)).center(); }
    // Reads the identifier from the tray's action and not from the row's text, so a check on it
    // proves that the text was stored.
    std::wstring id(int row) { return list().commands().action(row)->getID(); }
    // The last argument of SetItemState is the mask of states to change: the loop over all rows
    // takes away the selection and leaves the focus alone, then each row given gets both. An empty
    // list leaves nothing selected.
    void selectOnly(std::vector<int> rows) {
        for (int row = 0; row < list().GetItemCount(); ++row)
            list().SetItemState(row, 0, ui::LVIS_SELECTED);
        for (int row : rows)
            list().SetItemState(row, ui::LVIS_SELECTED | ui::LVIS_FOCUSED, ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
    }

    KV_COMMONGUI::TrayView* m_view = nullptr;
};

} // namespace

// A test whose result rows wait to be stored (the TLX62's answer KV_COMMON::IWaitingResults) has its
// line say so, through its run and after it, until they are stored: with its result from the moment
// its results are all stored (one waiting) on, as it washes the tube. The line reads whole at the
// list's own width in every language, over a further line where it needs one.
TEST_F(SampleListTest, ALineShowsTheResultAndItsWaitWhileTheResultWaitsToBeStored) {
    // One action with the three faces the list may ask for: its status, the reason its results
    // wait, and the measured sample. The test changes the public fields directly between
    // refreshes.
    class WaitingTest : public guitest::FakeConfigAction,
                        public KV_COMMON::IWaitingResults,
                        public KV_COMMON::IKinematicSampleAccess {
    public:
        WaitingTest() {
            m_description.displayName = L"Diesel Fuels";
            // Constant 0.01 times an efflux time of 234.5 gives 2.345, the value in the expected
            // line.
            m_sample->tubeConstantC(0.01);
            m_sample->effluxTime(234.5);
        }
        const ORVANTA_CMN::ActionDescription& description() const override { return m_description; }
        ORVANTA_CMN::ActionStatus status() const override { return state; }
        // Reports itself as disabled as soon as its results are stored, even while its status is
        // still running. That pair is how the list can recognise the wash after the result.
        bool disabled() const override { return stored; }
        // Adds the reason behind a dash, or returns the text unchanged when nothing waits.
        std::wstring waitingLine(const std::wstring& text) override { return why.empty() ? text : text + L" \u2014 " + why; }
        std::wstring whyResultsWait() override { return why; }
        bool resultsInMemoryOnly() override { return false; }
        void reportResultsHeld() override {}
        std::shared_ptr<const KV_COMMON::IKinematicSample> getKVSampleInfo() override { return m_sample; }

        std::atomic<ORVANTA_CMN::ActionStatus> state{ORVANTA_CMN::ActionRunning};
        std::atomic<bool> stored{false};
        std::wstring why;

    private:
        ORVANTA_CMN::ActionDescription m_description;
        std::shared_ptr<KV_COMMON::KVSample> m_sample = std::make_shared<KV_COMMON::KVSample>();
    };
    KV_COMMONGUI::SampleList& shown = list(); // opens the view, which makes its trays
    const auto test = std::make_shared<WaitingTest>();
    ASSERT_TRUE(m_manager->trays[0]->insertAction(test, 5, false));
    const std::wstring full = L"waits to be stored: the disk of the database is full";
    const std::wstring kv = L"KV =    2.345 mm\u00b2/s";
    // While the test runs, the value shows only if the results are stored and one of them waits.
    // Running and stored with no wait gives the name again, and a completed test shows its value
    // either way.
    const struct {
        ORVANTA_CMN::ActionStatus status;
        bool stored;
        bool waits;
        std::wstring line;
    } cases[] = {
        {ORVANTA_CMN::ActionRunning, false, true, L"Diesel Fuels \u2014 " + full}, // a stage waits, the next runs
        {ORVANTA_CMN::ActionRunning, true, true, kv + L" \u2014 " + full},          // the wash after it
        {ORVANTA_CMN::ActionCompleted, true, true, kv + L" \u2014 " + full},
        {ORVANTA_CMN::ActionRunning, true, false, L"Diesel Fuels"},
        {ORVANTA_CMN::ActionCompleted, true, false, kv},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromStdWString(c.line).toStdString());
        test->state = c.status;
        test->stored = c.stored;
        test->why = c.waits ? full : std::wstring();
        // The fields were changed without any notice to the list, so it has to read the action
        // again.
        shown.refreshSamples();
        EXPECT_EQ(shown.GetItemText(5, 1), c.line);
    }

    const struct {
        const char* language;
        std::wstring why;
    } languages[] = {
        {"en", full},
        {"ru", L"\u043e\u0436\u0438\u0434\u0430\u0435\u0442 \u0441\u043e\u0445\u0440\u0430\u043d\u0435\u043d\u0438\u044f: "
               L"\u0434\u0438\u0441\u043a \u0431\u0430\u0437\u044b \u0434\u0430\u043d\u043d\u044b\u0445 "
               L"\u0437\u0430\u043f\u043e\u043b\u043d\u0435\u043d"},
        {"fr", L"attend d'\u00eatre enregistr\u00e9 : le disque de la base de donn\u00e9es est plein"},
    };
    // The longest case is kept for the layout checks: the value and the reason in one line.
    test->state = ORVANTA_CMN::ActionRunning;
    test->stored = true;
    for (const auto& l : languages) {
        SCOPED_TRACE(l.language);
        platform::resources::setLanguageOverride(l.language);
        test->why = l.why;
        shown.refreshSamples();
        guitest::pumpFor(std::chrono::milliseconds(20));
        QTreeWidgetItem* item = tree()->topLevelItem(5);
        const QString line = item->text(1);
        // Only the ending is compared, as the part before the reason may differ with the language.
        ASSERT_TRUE(line.endsWith(QString::fromStdWString(l.why)));
        // The columns together are exactly as wide as the visible area, so the line has all the
        // room there is before it wraps.
        EXPECT_EQ(tree()->header()->length(), tree()->viewport()->width()) << "the line leaves room unused";
        // Qt's item views keep this margin on each side of an item's text: the style's focus frame
        // margin and one pixel more.
        const int margin = tree()->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree()) + 1;
        // Measures the height the wrapped text needs. The width is the column less both margins,
        // for example 300 - 2 * 3 = 294, and the height of 100000 is just a bound that no line
        // reaches.
        const QRect needed = tree()->fontMetrics().boundingRect(
            QRect(0, 0, tree()->columnWidth(1) - 2 * margin, 100000), Qt::TextWordWrap, line);
        EXPECT_GE(tree()->visualItemRect(item).height(), needed.height());
        // Rows 4 and 6 lie on either side of the tall one, so a height that spread to a neighbour
        // would make them differ.
        EXPECT_EQ(tree()->visualItemRect(tree()->topLevelItem(4)).height(),
                  tree()->visualItemRect(tree()->topLevelItem(6)).height()) << "the other lines keep their height";
        const std::filesystem::path folder = ORVANTA_ARTIFACT_DIR;
        std::filesystem::create_directories(folder);
        ASSERT_TRUE(ui::saveWindowImage(*m_view->GetParentFrame(),
                                        (folder / (std::string("tray_line_waits.") + l.language + ".png")).string()));
    }
    platform::resources::setLanguageOverride("en");
}

TEST_F(SampleListTest, ClicksOnADisabledRowOnlyBeep) {
    // Row 2 is the disabled one; row 1 stays enabled and serves as the comparison in the table.
    dynamic_cast<kvtest::FakeKVTestAction&>(*list().commands().action(2)).Disable();
    const struct {
        int row;
        bool doubleClick;
        bool allowed;
    } cases[] = {{1, false, true}, {2, false, false}, {1, true, true}, {2, true, false}};
    for (const auto& c : cases) {
        if (list().IsEditingLabel())
            list().EndEditLabelNow(true);
        // Row 0 is never clicked here, so a refused click shows as a selection still on row 0.
        selectOnly({0});
        // The count keeps growing through the program's run, so only the difference over this case
        // tells whether it beeped.
        const unsigned beeps = ui::beepCount();
        // A double click is a click followed by the second press.
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, rowCentre(c.row));
        if (c.doubleClick)
            QTest::mouseDClick(tree()->viewport(), Qt::LeftButton, {}, rowCentre(c.row));
        guitest::pumpFor(std::chrono::milliseconds(20));
        EXPECT_EQ(ui::beepCount() > beeps, !c.allowed) << c.row << c.doubleClick;
        if (!c.allowed) {
            EXPECT_EQ(list().selectedRows(), std::vector<int>{0}) << c.row << c.doubleClick;
        } else if (!c.doubleClick) {
            EXPECT_EQ(list().selectedRows(), std::vector<int>{c.row});
        }
        // The editor opens for one combination alone: a double click on the enabled row.
        EXPECT_EQ(list().IsEditingLabel(), c.allowed && c.doubleClick) << c.row;
        if (c.allowed && c.doubleClick) {
            EXPECT_NE(tree()->indexWidget(tree()->model()->index(c.row, 0)), nullptr);
        }
    }
}

TEST_F(SampleListTest, TabDownAndUpStoreTheTextAndMoveTheEditor) {
    // Up in row 0 has no row to go to, so the text is stored and the editor opens on row 0 again.
    const struct {
        Qt::Key key;
        int from;
        int to;
    } cases[] = {{Qt::Key_Tab, 1, 2}, {Qt::Key_Down, 1, 2}, {Qt::Key_Up, 1, 0}, {Qt::Key_Up, 0, 0}};
    for (const auto& c : cases) {
        if (list().IsEditingLabel())
            list().EndEditLabelNow(true);
        guitest::pumpFor(std::chrono::milliseconds(20));
        selectOnly({c.from});
        ASSERT_TRUE(list().EditLabel(c.from));
        auto* editor = qobject_cast<QLineEdit*>(tree()->indexWidget(tree()->model()->index(c.from, 0)));
        ASSERT_NE(editor, nullptr);
        editor->setText(QStringLiteral("NEW"));
        QTest::keyClick(editor, c.key);
        guitest::pumpFor(std::chrono::milliseconds(50));
        EXPECT_EQ(id(c.from), L"NEW") << c.key;
        EXPECT_TRUE(list().IsEditingLabel()) << c.key;
        EXPECT_NE(tree()->indexWidget(tree()->model()->index(c.to, 0)), nullptr) << c.key << " " << c.to;
    }
    // Delete and Insert in the editor leave the tray alone.
    const std::wstring before = id(1);
    selectOnly({1});
    ASSERT_TRUE(list().EditLabel(1));
    for (Qt::Key key : {Qt::Key_Delete, Qt::Key_Insert})
        QTest::keyClick(tree()->indexWidget(tree()->model()->index(1, 0)), key);
    EXPECT_EQ(m_manager->trays[0]->ids()[1], before);
    EXPECT_EQ(m_manager->trays[0]->ids()[2], id(2));
}

TEST_F(SampleListTest, ATypedIdentifierShowsInItsRowAtOnce) {
    // The last case types nothing and expects "NEW-2", left by the case before it: Return on an
    // untouched editor must keep the identifier.
    const struct {
        Qt::Key key;
        const char* typed; // replaces the identifier, which the editor opens with, all selected
        std::wstring id;
    } cases[] = {{Qt::Key_Return, "NEW-1", L"NEW-1"}, {Qt::Key_Tab, "NEW-2", L"NEW-2"}, {Qt::Key_Return, "", L"NEW-2"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        if (list().IsEditingLabel())
            list().EndEditLabelNow(true);
        guitest::pumpFor(std::chrono::milliseconds(20));
        selectOnly({1});
        // A double click is a click followed by the second press.
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, rowCentre(1));
        QTest::mouseDClick(tree()->viewport(), Qt::LeftButton, {}, rowCentre(1));
        auto* editor = qobject_cast<QLineEdit*>(tree()->indexWidget(tree()->model()->index(1, 0)));
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->text().toStdWString(), id(1));
        if (*c.typed)
            QTest::keyClicks(editor, c.typed);
        QTest::keyClick(editor, c.key);
        // Waits for the stored identifier and the shown text together. Rows are numbered from 1,
        // so row 1 reads "  (2)  NEW-1" in the first case.
        ASSERT_TRUE(QTest::qWaitFor([&] { return id(1) == c.id && list().GetItemText(1, 0) == L"  (2)  " + c.id; },
                                    5000))
            << "row shows " << QString::fromStdWString(list().GetItemText(1, 0)).toStdString();
    }
}

// A comma typed into an identifier is dropped (the exports' sample filters list identifiers separated
// by commas), and the editor says so where the user types, in the user's language.
class SampleIdRefusalTest : public SampleListTest, public testing::WithParamInterface<std::pair<const char*, const char*>> {
};

TEST_P(SampleIdRefusalTest, ACommaTypedIntoAnIdentifierIsRefusedWithTheReason) {
    const auto [language, why] = GetParam();
    // Set before the first call that opens the window, so that the view is made in the language
    // under test.
    platform::resources::setLanguageOverride(language);
    // There is one tooltip for the whole program; one left showing by another test would spoil the
    // check that none is visible yet.
    QToolTip::hideText();
    selectOnly({1});
    ASSERT_TRUE(list().EditLabel(1));
    auto* editor = qobject_cast<QLineEdit*>(tree()->indexWidget(tree()->model()->index(1, 0)));
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "PS-A 0");
    EXPECT_FALSE(QToolTip::isVisible()) << "nothing was refused yet";
    // The comma is dropped and the 2 after it is kept, which makes "PS-A 02": a refused character
    // must not stop the typing.
    QTest::keyClicks(editor, ",2");
    EXPECT_EQ(editor->text(), QStringLiteral("PS-A 02"));
    EXPECT_TRUE(QToolTip::isVisible());
    // Compares just the beginning, so the tip may go on after the reason.
    EXPECT_TRUE(QToolTip::text().startsWith(QString::fromUtf8(why))) << QToolTip::text().toStdString();
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return id(1) == L"PS-A 02"; }, 5000));
    QToolTip::hideText();
    platform::resources::setLanguageOverride("en");
}

INSTANTIATE_TEST_SUITE_P(Languages, SampleIdRefusalTest,
                         testing::Values(std::make_pair("en", "A sample ID cannot hold a comma"),
                                         std::make_pair("ru", "Идентификатор пробы не может содержать запятую")));

TEST_F(SampleListTest, ARightClickOnARowOpensTheActionMenu) {
    const QRect last = tree()->visualItemRect(tree()->topLevelItem(list().GetItemCount() - 1));
    const struct {
        QPoint at; // in the rows' area
        int row;
    } cases[] = {{rowCentre(0), 0}, {rowCentre(3), 3}};
    int menus = 0;
    m_dialogScript = [&](ui::ModalRequest& request) {
        if (request.kind == ui::ModalKind::PopupMenu)
            ++menus;
        // Zero stands for no command chosen, so the menu closes without changing a row.
        return 0;
    };
    QWindow* window = tree()->window()->windowHandle();
    ASSERT_NE(window, nullptr);
    for (const auto& c : cases) {
        // Neither row 0 nor row 3 is selected at first, so finding the clicked row in the
        // selection proves that the click put it there.
        selectOnly({2});
        menus = 0;
        // Through the window, as the system delivers a right click (it makes the context menu event).
        QTest::mouseClick(window, Qt::RightButton, {}, tree()->viewport()->mapTo(tree()->window(), c.at));
        guitest::pumpFor(std::chrono::milliseconds(20));
        EXPECT_EQ(menus, 1) << c.at.y();
        const std::vector<int> selected = list().selectedRows();
        EXPECT_NE(std::find(selected.begin(), selected.end(), c.row), selected.end()) << c.at.y();
    }
    // Below the last row every row is selected and no menu opens.
    if (last.bottom() + 10 < tree()->viewport()->height()) {
        // Reached only when at least ten pixels are free below the last row; in a full list there
        // is no such place to click.
        menus = 0;
        QTest::mouseClick(window, Qt::RightButton, {},
                          tree()->viewport()->mapTo(tree()->window(), QPoint(20, last.bottom() + 10)));
        guitest::pumpFor(std::chrono::milliseconds(20));
        EXPECT_EQ(menus, 0);
        EXPECT_EQ(int(list().selectedRows().size()), list().GetItemCount());
    }
}

TEST_F(SampleListTest, RowsAreMarkedWhileConfiguredAndKeepTheirSelection) {
    selectOnly({1, 2});
    list().SetItemState(2, ui::LVIS_FOCUSED, ui::LVIS_FOCUSED);
    std::vector<KV_COMMONGUI::SampleList::RowImage> images;
    std::vector<bool> firstRowSelected;
    const std::size_t methods = list().commands().methods().size();
    // Called first for the menu, where it picks the entry after the last method, then once for the
    // dialog of each selected row. With two methods that entry is the first method command plus 2.
    m_dialogScript = [&](ui::ModalRequest& request) {
        if (request.kind == ui::ModalKind::PopupMenu)
            return int(KV_COMMONGUI::SampleList::kFirstMethodCommand + methods); // Configure
        for (int row = 1; row <= 2; ++row)
            if (list().GetItemData(row) & KV_COMMONGUI::SampleList::kConfiguringMark)
                images.push_back(list().rowImage(row));
        // The focus coming back to the list while the row is configured changes no selection.
        list().SendMessage(ui::WM_SETFOCUS);
        firstRowSelected.push_back(list().GetItemState(0, ui::LVIS_SELECTED) != 0);
        return int(ui::IDCANCEL);
    };
    // Returns once the menu and both dialogs are done, so the script's findings can be checked
    // straight away.
    list().showActionMenu(1, 0, 0);
    // Two images over two dialogs fit one marked row at a time, the one being configured.
    EXPECT_EQ(images, (std::vector{KV_COMMONGUI::SampleList::ConfiguringImage,
                                   KV_COMMONGUI::SampleList::ConfiguringImage}));
    EXPECT_EQ(firstRowSelected, (std::vector<bool>{false, false}));
    for (int row = 1; row <= 2; ++row) {
        // Cancelling the dialog has to clear the mark as well, or the row would go on showing the
        // image.
        EXPECT_EQ(list().GetItemData(row) & KV_COMMONGUI::SampleList::kConfiguringMark, 0u);
        EXPECT_EQ(list().rowImage(row), KV_COMMONGUI::SampleList::NoImage);
    }
    // Outside the walk the row that had the focus is selected again when the list gets it back, unless
    // a row was chosen meanwhile. Losing the focus takes the focused state off the row.
    for (const bool chosen : {false, true}) {
        selectOnly({2});
        list().SetItemState(2, ui::LVIS_FOCUSED, ui::LVIS_FOCUSED);
        // The message is sent directly, so the outcome does not depend on which window the desktop
        // has active.
        list().SendMessage(ui::WM_KILLFOCUS);
        EXPECT_EQ(list().GetNextItem(-1, ui::LVNI_FOCUSED), -1);
        // Leaves nothing selected, so a row selected after the focus returns was either restored
        // by the list or chosen in between.
        list().SetItemState(2, 0, ui::LVIS_SELECTED);
        if (chosen)
            selectOnly({3});
        list().SendMessage(ui::WM_SETFOCUS);
        EXPECT_EQ(list().selectedRows(), std::vector<int>{chosen ? 3 : 2}) << chosen;
        EXPECT_EQ(list().GetNextItem(-1, ui::LVNI_FOCUSED), chosen ? 3 : 2) << chosen;
    }
}

// A click that activates the window reaches the list before the focus does: F2 then edits the row
// clicked, and the row that had the focus before stays out of the selection.
TEST_F(SampleListTest, AClickThatActivatesTheWindowChoosesTheRowF2Edits) {
    QWidget* top = tree()->window();
    QWidget elsewhere; // another window that takes the activation
    // Returns nothing because ASSERT_TRUE requires it; the assertion leaves just this lambda and
    // not the test.
    const auto activate = [](QWidget* window) {
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    };
    const auto click = [&](int row) {
        // Sent to the top window and not to the viewport, so Qt routes the press and handles the
        // focus as for a real click.
        QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, tree()->viewport()->mapTo(top, rowCentre(row)));
        guitest::pumpFor(std::chrono::milliseconds(5));
    };
    activate(top);
    click(0);
    activate(&elsewhere);
    // The other window is active at this point, so the list gets the click first and the focus
    // only with the activation below.
    click(2);
    activate(top);
    EXPECT_EQ(list().selectedRows(), std::vector<int>{2});
    const std::wstring first = id(0);
    // Sent to the window, so it reaches whatever widget has the focus, and the row edited is the
    // one the list considers focused.
    QTest::keyClick(top->windowHandle(), Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(tree()->indexWidget(tree()->model()->index(2, 0)));
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "NEW");
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return id(2) == L"NEW"; }, 5000));
    EXPECT_EQ(id(0), first);
}

// F5 opens the action menu at the row it acts on (its top left corner, the menu right aligned).
TEST_F(SampleListTest, F5OpensTheActionMenuAtTheFocusedRow) {
    QWidget* top = tree()->window();
    top->show();
    top->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(top));
    // Empty until a menu opens, which tells no menu from one at the point (0, 0).
    std::optional<QPoint> shownAt;
    m_dialogScript = [&](ui::ModalRequest& request) {
        if (request.kind == ui::ModalKind::PopupMenu) {
            shownAt = QPoint(request.x, request.y);
            EXPECT_TRUE(request.flags & ui::TPM_RIGHTALIGN);
        }
        return 0;
    };
    for (int row : {0, 3}) {
        shownAt.reset();
        QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, tree()->viewport()->mapTo(top, rowCentre(row)));
        QTest::keyClick(top->windowHandle(), Qt::Key_F5);
        guitest::pumpFor(std::chrono::milliseconds(5));
        ASSERT_TRUE(shownAt) << row;
        const QRect rect = tree()->visualItemRect(tree()->topLevelItem(row));
        // The menu's position is in screen coordinates, so the row's corner is mapped from the
        // viewport to the screen.
        EXPECT_EQ(*shownAt, tree()->viewport()->mapToGlobal(rect.topLeft())) << row;
    }
}

// A typist quicker than the program: every key of a step is waiting before the first is handled. The
// keys act in the order typed, each on the row the keys before it left focused: Return stores the
// identifier before F5 opens the menu, a digit chooses the method in that menu, Down in the list moves
// on only after the method was set, and Down in the editor opens the next row's editor for what is
// typed on. They do so whether the window is active again as soon as the menu has closed, as on a
// quick desktop, or only once the keys typed on have come (a loaded one hands the focus back late).
class SampleListTypingTest : public SampleListTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SampleListTypingTest, KeysTypedAheadActInTheOrderTyped) {
    const bool activeAtOnce = GetParam();
    QWidget* top = tree()->window();
    top->show();
    top->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(top));
    // Row 4 is the first one that list() leaves without a method, so the steps begin on untouched
    // rows.
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, tree()->viewport()->mapTo(top, rowCentre(4)));
    guitest::pumpFor(std::chrono::milliseconds(5));
    ASSERT_EQ(list().selectedRows(), std::vector<int>{4});
    const auto methods = list().commands().methods();
    // Exactly two methods, or 1 - null below would not be the index of the other one.
    ASSERT_EQ(methods.size(), 2u);
    const std::size_t null = KV_COMMONGUI::isNullMethod(methods[0]) ? 0 : 1;
    // In the menu a digit chooses the method of that index. With the null method at 0, "F5 1"
    // chooses the fake one and "F5 0" none.
    const std::string chooseFake = "F5 " + std::to_string(1 - null), chooseNone = "F5 " + std::to_string(null);
    // The texts are taken from rows the steps leave alone: row 8 has no method and row 0 has the
    // fake one.
    const std::wstring none = list().GetItemText(8, 1), measure = list().GetItemText(0, 1);
    const auto rows = [&] {
        std::vector<std::wstring> texts;
        for (int row = 4; row < 8; ++row)
            texts.push_back(list().GetItemText(row, 0) + L" " + list().GetItemText(row, 1));
        return texts;
    };
    // Each step goes on from the rows and the focus the last one left. In the second, rows 6 and 7
    // get only identifiers, yet are expected to show the measuring method too. In the third, three
    // times Up leads from row 7 to row 4, where choosing no method also empties the identifier,
    // and Down ends on row 5.
    const struct {
        std::string keys;
        std::vector<std::wstring> rows; // 4 to 7
        int focused;
    } steps[] = {
        {"F2 NEW-A Return " + chooseFake + " Down F2 NEW-B Return " + chooseFake + " Down",
         {L"  (5)  NEW-A " + measure, L"  (6)  NEW-B " + measure, L"  (7)   " + none, L"  (8)   " + none}, 6},
        {"F2 NEW-C Down NEW-D Return",
         {L"  (5)  NEW-A " + measure, L"  (6)  NEW-B " + measure, L"  (7)  NEW-C " + measure,
          L"  (8)  NEW-D " + measure}, 7},
        {"Up Up Up " + chooseNone + " Down",
         {L"  (5)   " + none, L"  (6)  NEW-B " + measure, L"  (7)  NEW-C " + measure, L"  (8)  NEW-D " + measure}, 5},
    };
    ui::ScopedModalHook menusShown({}); // the menu opens for real and takes the keys typed into it
    // Exists only in the quick desktop's case and holds until the test ends. In the other case the
    // window is activated by hand after the keys.
    std::optional<ui::ActiveAfterMenus> desktop;
    if (activeAtOnce)
        desktop.emplace();
    for (const auto& step : steps) {
        SCOPED_TRACE(step.keys);
        ui::postKeys(top->windowHandle(), step.keys);
        // Stops as soon as the rows are right and no editor is open, and after 100 rounds at the
        // latest, so a lost key fails the checks below and does not hang the test.
        for (int round = 0; round < 100 && (rows() != step.rows || list().IsEditingLabel()); ++round)
            QCoreApplication::processEvents();
        QCoreApplication::processEvents(); // nothing else is left to happen
        if (!activeAtOnce) {
            // Stands for the focus handed back late. It comes after the keys were handled and
            // before the checks, so it must not disturb the rows or the selection.
            top->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(top));
        }
        EXPECT_EQ(rows(), step.rows);
        EXPECT_FALSE(list().IsEditingLabel());
        EXPECT_EQ(list().selectedRows(), std::vector<int>{step.focused});
    }
}

INSTANTIATE_TEST_SUITE_P(Desktops, SampleListTypingTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // Gives the two runs readable names in the test list in place of
                             // their index.
                             return info.param ? "ActiveAtOnce" : "ActiveLate";
                         });
