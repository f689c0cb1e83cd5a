/*
 * Checks how a group spreads instruments over its trays, which trays it offers for an operation,
 * and how it builds and forgets its window. The picker tests share one path: onPicker installs a
 * script, a group operation opens the dialog and runs it, and the test then compares m_offered
 * with the expected choices and m_log with the calls that reached the instruments. The script must
 * therefore be installed before the operation is called. Group trays are numbered from 0 across
 * all positions, while positions passed to add count from 1.
 */
#include "appcore/instruments/HVXViscometerGroup.h"

#include "CoreUiTestSupport.h"
#include "GroupTestDoubles.h"
#include "appcore/dialogs/TrayPicker.h"
#include "appcore/frames/CMultiViewWatcherFrame.h"
#include "appcore/instruments/TrayTitles.h"
#include "platform/system/Resources.h"
#include "platform/ui/TestSupport.h"
#include "platform/ui/CButton.h"
#include "viscocommon/ActionException.h"
#include "viscocommon/InvalidException.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace ui = platform::ui;
using APPCORE::TrayPicker;
using grouptest::TestGroup;
using grouptest::TestInstrument;
using grouptest::TestView;

namespace {

using Log = std::vector<std::wstring>;

// The groups are local to the test bodies and so are destroyed before m_log, which their
// instruments write to while being deleted.
class HVXViscometerGroupTest : public coretest::UiTest {
protected:
    // Adds an instrument of trayCount trays at the position and returns it (the group owns it).
    TestInstrument* add(TestGroup& group, const std::wstring& name, int trayCount, int position) {
        auto* instrument = new TestInstrument(name, trayCount, &m_log);
        group.AddInstrument(instrument, position);
        return instrument;
    }

    // The instruments' names by group tray, "-" for an empty tray.
    static std::vector<std::wstring> trayTable(TestGroup& group) {
        std::vector<std::wstring> names;
        for (int tray = 0; tray < group.getMaxTrayCount(); ++tray) {
            // A free tray within the range gives null, while a number outside the range throws, so
            // the loop stops at getMaxTrayCount.
            ViscometerInstrument* instrument = group.getInstrumentForTray(tray);
            names.push_back(instrument ? instrument->getName() : L"-");
        }
        return names;
    }

    // A picker script: checks what the dialog offers, then acts on it.
    struct PickerState {
        int rows = 0;
        std::map<int, bool> enabled;     // by tray
        std::map<int, bool> checked;     // tray boxes
        std::map<int, bool> nowChecked;  // "Now" buttons
        std::map<int, bool> radiosShown; // "Now" shown
    };

    static PickerState readPicker(ui::CWnd& dialog) {
        PickerState state;
        // The number of rows is not asked for: the loop ends at the first tray without a box. With
        // boxes for trays 0 to 2, rows ends as 3.
        for (int tray = 0; dialog.GetDlgItem(TrayPicker::trayBoxId(tray)); ++tray) {
            ui::CWnd* box = dialog.GetDlgItem(TrayPicker::trayBoxId(tray));
            ui::CWnd* now = dialog.GetDlgItem(TrayPicker::nowButtonId(tray));
            state.rows = tray + 1;
            state.enabled[tray] = box->IsWindowEnabled();
            state.checked[tray] = dialog.IsDlgButtonChecked(TrayPicker::trayBoxId(tray)) == ui::BST_CHECKED;
            state.nowChecked[tray] =
                dialog.IsDlgButtonChecked(TrayPicker::nowButtonId(tray)) == ui::BST_CHECKED;
            // isHidden tells the button's own state, whereas isVisible would also be false while
            // the dialog itself is not on screen.
            state.radiosShown[tray] = now && !now->widget()->isHidden();
        }
        return state;
    }

    // Runs the script on the "Select Trays" dialog and keeps what it offered.
    void onPicker(std::function<int(ui::CWnd&)> script) {
        m_dialogScript = [this, script](ui::ModalRequest& request) {
            EXPECT_EQ(request.templateId, TrayPicker::kTemplateId);
            // Read before the script presses anything, so m_offered holds the dialog's presets and
            // not the script's changes.
            m_offered = readPicker(*request.window);
            // The script's result becomes the dialog's result, IDOK or IDCANCEL.
            return script(*request.window);
        };
    }

    Log m_log;
    // Keeps the last dialog's state until another one opens.
    PickerState m_offered;
};

TEST_F(HVXViscometerGroupTest, InstrumentsArePlacedByPositionOrOnTheFirstFreeBlock) {
    // Four positions of two trays give eight trays; position p covers trays 2(p-1) and 2(p-1)+1,
    // so position 3 covers 4 and 5.
    TestGroup group(4, 2);
    add(group, L"a", 2, 3); // trays 4 and 5
    add(group, L"b", 2, 3); // taken: first free block, trays 0 and 1
    add(group, L"c", 2, 0); // no position: first free block
    add(group, L"d", 2, 5); // beyond the placed positions: first free block
    add(group, L"e", 2, 1); // no block left: kept without trays
    EXPECT_EQ(trayTable(group), (std::vector<std::wstring>{L"b", L"b", L"c", L"c", L"a", L"a", L"d", L"d"}));
    // The instrument without trays is counted as well, so the count can exceed the number of
    // positions.
    EXPECT_EQ(group.getViscometerCount(), 5);
    EXPECT_EQ(group.getMaxTrayCount(), 8);
    // The index counts positions from 0, so index 2 is position 3, where "a" was placed.
    EXPECT_EQ(group.getViscometerInstrument(2)->getName(), L"a");
    EXPECT_THROW(group.getInstrumentForTray(8), InvalidException);
    EXPECT_THROW(group.getInstrumentForTray(-1), InvalidException);
    // Index 4 is out of range although five instruments are held: the limit is the four positions.
    EXPECT_THROW(group.getViscometerInstrument(4), InvalidException);
    EXPECT_THROW(group.getViscometerInstrument(-1), InvalidException);

    TestGroup sparse(4, 2);
    add(sparse, L"a", 2, 1);
    // Index 1 is within the range, so the error is a different type from the one for a bad index.
    EXPECT_THROW(sparse.getViscometerInstrument(1), ActionException); // an empty position
}

TEST_F(HVXViscometerGroupTest, AvailabilityAsksEachInstrumentForItsOwnTray) {
    TestGroup group(2, 2);
    add(group, L"a", 2, 1);
    TestInstrument* b = add(group, L"b", 2, 2); // group trays 2 and 3
    EXPECT_FALSE(group.trayAvailableToRun());
    // Group tray 3 less the two trays of "a" is own tray 1 of "b". If the group passed 3
    // unconverted, the set would not contain it and the check below would fail.
    b->m_runnable = {1}; // group tray 3
    b->m_resumable = {0};
    EXPECT_TRUE(group.trayAvailableToRun());
    EXPECT_TRUE(group.trayAvailableToResume());
    EXPECT_FALSE(group.trayAvailableToPause());
    EXPECT_FALSE(group.trayAvailableToAbort());
}

// A group of three trays: trays 0 and 2 are chosen and run, tray 1 is left alone.
TEST_F(HVXViscometerGroupTest, RunsTheTraysChosenInThePicker) {
    TestGroup group(3, 1);
    // With one tray for each instrument, the number in the name equals the group tray, and own
    // tray 0 is the only one to make runnable.
    for (int position = 1; position <= 3; ++position)
        add(group, L"i" + std::to_wstring(position - 1), 1, position)->m_runnable = {0};
    onPicker([](ui::CWnd& dialog) {
        dialog.PressButton(TrayPicker::trayBoxId(0));
        dialog.PressButton(TrayPicker::trayBoxId(2));
        return ui::IDOK;
    });
    grouptest::TestView watcher;
    group.executeTrays(&watcher);

    EXPECT_EQ(m_offered.rows, 3);
    EXPECT_EQ(m_offered.enabled, (std::map<int, bool>{{0, true}, {1, true}, {2, true}}));
    EXPECT_EQ(m_offered.checked, (std::map<int, bool>{{0, false}, {1, false}, {2, false}}));
    // Running has no "Now" choice, so these buttons stay hidden; the pause picker shows them.
    EXPECT_EQ(m_offered.radiosShown, (std::map<int, bool>{{0, false}, {1, false}, {2, false}}));
    // The execute call carries the group number, 2 for "i2", although availability was asked with
    // own tray 0.
    EXPECT_EQ(m_log, (Log{L"i0: execute 0 watched", L"i2: execute 2 watched"}));
}

// A tray reads the same in its tab and in "Select Trays"; where two trays of a group would read
// alike, each tells its instrument.
TEST_F(HVXViscometerGroupTest, TraysAreNamedSoThatEachTellsItsInstrument) {
    using Names = std::vector<std::wstring>;
    const struct {
        const char* name;
        std::vector<Names> instruments; // each instrument's tray names, in group order
        Names titles;
    } cases[] = {
        // Told by the instrument's name, as the error monitor bar's buttons read.
        {"two instruments with one pair of tube names",
         {{L"Left Tube", L"Right Tube"}, {L"Left Tube", L"Right Tube"}},
         {L"i1: Left Tube", L"i1: Right Tube", L"i2: Left Tube", L"i2: Right Tube"}},
        {"names that tell the instruments apart", {{L"1-1", L"1-2"}, {L"2-1", L"2-2"}}, {L"1-1", L"1-2", L"2-1", L"2-2"}},
        {"unnamed trays", {{L"", L""}, {L"", L""}}, {L"1", L"2", L"3", L"4"}},
        {"a place without an instrument", {{L"Left Tube", L"Right Tube"}, {}}, {L"Left Tube", L"Right Tube", L"", L""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestGroup group(2, 2);
        int position = 1;
        for (const Names& names : c.instruments) {
            // An empty list adds no instrument, but the position still advances, so that place
            // stays free and its titles are expected to be empty.
            if (!names.empty())
                add(group, L"i" + std::to_wstring(position), 2, position)->m_trayNames = names;
            ++position;
        }
        // Unnamed trays are titled by group number from 1, so the second instrument's trays read
        // "3" and "4".
        EXPECT_EQ(APPCORE::trayTitles(group, group.getMaxTrayCount()), c.titles);
    }
    // Names that do not tell the instruments apart give way to their places in the group, from 1.
    for (const std::wstring& name : {std::wstring(L"TLX7.1"), std::wstring()}) {
        TestGroup group(2, 2);
        add(group, name, 2, 1)->m_trayNames = {L"Left Tube", L"Right Tube"};
        add(group, name, 2, 2)->m_trayNames = {L"Left Tube", L"Right Tube"};
        // Prefixing the shared name would leave two trays with the same title, so the place is
        // used: "1: Left Tube" and "2: Left Tube".
        EXPECT_EQ(APPCORE::trayTitles(group, group.getMaxTrayCount()),
                  (Names{L"1: Left Tube", L"1: Right Tube", L"2: Left Tube", L"2: Right Tube"}));
    }
}

TEST_F(HVXViscometerGroupTest, SelectTraysNamesTheTraysAsTheirTabsDo) {
    // A place of the group without an instrument reads as its tab does, not as a tray to choose.
    const struct {
        const char* name;
        std::vector<std::vector<std::wstring>> instruments; // each instrument's tray names, by place
        // The expected box texts by group tray. Tray names are the same in both languages, and
        // only the text for a missing instrument is translated. "Right & Rear" is there because Qt
        // button labels take a lone ampersand as a shortcut mark, and it must still be shown.
        std::vector<QString> en, ru;
    } cases[] = {
        {"TwoInstruments",
         {{L"Left Tube", L"Right Tube"}, {L"Left Tube", L"Right & Rear"}},
         {"a: Left Tube", "a: Right Tube", "b: Left Tube", "b: Right & Rear"},
         {"a: Left Tube", "a: Right Tube", "b: Left Tube", "b: Right & Rear"}},
        {"APlaceWithoutInstrument", {{L"1-1", L"1-2"}}, {"1-1", "1-2", "N/A", "N/A"}, {"1-1", "1-2", "Н/Д", "Н/Д"}},
    };
    const std::filesystem::path folder = ORVANTA_ARTIFACT_DIR;
    std::filesystem::create_directories(folder);
    for (const auto& c : cases) {
        TestGroup group(2, 2);
        // Place 0 becomes instrument "a" at position 1 and place 1 becomes "b" at position 2.
        for (std::size_t place = 0; place < c.instruments.size(); ++place)
            add(group, std::wstring(1, wchar_t(L'a' + place)), 2, int(place) + 1)->m_trayNames = c.instruments[place];
        for (const char* language : {"en", "ru"}) {
            SCOPED_TRACE(std::string(c.name) + " " + language);
            platform::resources::setLanguageOverride(language);
            std::vector<QString> shown;
            onPicker([&](ui::CWnd& dialog) {
                for (int tray = 0; tray < 4; ++tray)
                    shown.push_back(ui::shownText(dialog.GetDlgItem(TrayPicker::trayBoxId(tray))->widget()));
                // Laid out as shown by the picture first.
                EXPECT_TRUE(ui::saveWindowImage(
                    dialog, (folder / (std::string("TrayPicker.") + c.name + "." + language + ".png")).string()));
                EXPECT_EQ(ui::layoutFaults(dialog.widget()), std::vector<std::string>{});
                // Cancelling means no tray is run, so the null watcher passed below plays no part.
                return int(ui::IDCANCEL);
            });
            group.executeTrays(nullptr);
            EXPECT_EQ(shown, std::string(language) == "en" ? c.en : c.ru);
        }
    }
    // The override outlasts the loop, whose last language is "ru", so it is set back to English
    // here.
    platform::resources::setLanguageOverride("en");
}

TEST_F(HVXViscometerGroupTest, PickerOffersEveryTrayOfALargeGroupAndSelectAllTakesOnlyTheAvailable) {
    TestGroup group(4, 3); // twelve trays, more than the classic dialog's eight rows
    // Own trays 0 and 2 can run, which leaves group trays 1, 4, 7 and 10 unavailable.
    for (int position = 1; position <= 4; ++position)
        add(group, L"i" + std::to_wstring(position), 3, position)->m_runnable = {0, 2};
    onPicker([](ui::CWnd& dialog) {
        // Tray 10 is own tray 1 of the fourth instrument: 3 * 3 + 1. Pressing a disabled box
        // throws instead of doing nothing.
        EXPECT_THROW(dialog.PressButton(TrayPicker::trayBoxId(10)), std::logic_error); // not available
        dialog.PressButton(TrayPicker::kSelectAllId);
        return ui::IDOK;
    });
    group.washTrays(nullptr);

    EXPECT_EQ(m_offered.rows, 12);
    // Wash receives group numbers: own tray 2 of "i2" is 3 + 2 = 5. The availability set for
    // running also makes a tray available to wash.
    EXPECT_EQ(m_log, (Log{L"i1: wash 0", L"i1: wash 2", L"i2: wash 3", L"i2: wash 5", L"i3: wash 6",
                          L"i3: wash 8", L"i4: wash 9", L"i4: wash 11"}));
}

TEST_F(HVXViscometerGroupTest, EachPickerOffersTheTraysItsRuleAllows) {
    struct Case {
        const char* name;
        std::function<void(TestGroup&)> operation;
        std::function<void(TestInstrument&)> availability; // for own tray 1 of both instruments
        std::vector<bool> offered;                         // group trays 0 ... 3
        // Abort and wash pass the group number, so own tray 1 of "b" is logged as 3; resume passes
        // the own number, so it is logged as 1.
        Log done;                                          // after Select All and OK
    };
    const Case cases[] = {
        {"abort",
         [](TestGroup& g) { g.abortTrays(); },
         [](TestInstrument& i) { i.m_abortable = {1}; },
         {false, true, false, true},
         {L"a: abort 1", L"b: abort 3"}},
        {"resume",
         [](TestGroup& g) { g.resumeTrays(); },
         [](TestInstrument& i) { i.m_resumable = {1}; },
         {false, true, false, true},
         {L"a: resume 1", L"b: resume 1"}},
        {"wash when resumable",
         [](TestGroup& g) { g.washTrays(nullptr); },
         [](TestInstrument& i) { i.m_resumable = {1}; },
         {false, true, false, true},
         {L"a: wash 1", L"b: wash 3"}},
        {"run not when only resumable",
         [](TestGroup& g) { g.executeTrays(nullptr); },
         [](TestInstrument& i) { i.m_resumable = {1}; },
         {false, false, false, false},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestGroup group(2, 2);
        c.availability(*add(group, L"a", 2, 1));
        c.availability(*add(group, L"b", 2, 2));
        // The previous case's group was destroyed at the end of its round and its instruments
        // logged their deletion, so the log is emptied before the operation.
        m_log.clear();
        onPicker([](ui::CWnd& dialog) {
            dialog.PressButton(TrayPicker::kSelectAllId);
            return ui::IDOK;
        });
        c.operation(group);
        std::vector<bool> offered;
        // The map is ordered by tray, so the position in the vector equals the group tray.
        for (const auto& [tray, enabled] : m_offered.enabled)
            offered.push_back(enabled);
        EXPECT_EQ(offered, c.offered);
        EXPECT_EQ(m_log, c.done);
    }
}

TEST_F(HVXViscometerGroupTest, PausePickerPreselectsPendingPausesAndPassesNowOrAfter) {
    TestGroup group(1, 3);
    TestInstrument* a = add(group, L"a", 3, 1);
    a->m_pausable = {0, 1};
    // Tray 1 already waits to pause after its sample, tray 0 can still be paused, and tray 2
    // cannot be paused at all.
    a->m_pausePending = {1};
    onPicker([](ui::CWnd& dialog) {
        dialog.PressButton(TrayPicker::trayBoxId(0)); // "Now" is preset for it
        return ui::IDOK;
    });
    group.pauseTrays();

    EXPECT_EQ(m_offered.enabled, (std::map<int, bool>{{0, true}, {1, true}, {2, false}}));
    EXPECT_EQ(m_offered.checked, (std::map<int, bool>{{0, false}, {1, true}, {2, false}}));
    // "Now" is preset except where a pause is pending. Tray 2 has the preset too, but its box is
    // neither enabled nor checked, so it is not paused.
    EXPECT_EQ(m_offered.nowChecked, (std::map<int, bool>{{0, true}, {1, false}, {2, true}}));
    EXPECT_EQ(m_offered.radiosShown, (std::map<int, bool>{{0, true}, {1, true}, {2, true}}));
    // The script never touches tray 1; its pending pause is preselected and is passed on again,
    // still as after the sample.
    EXPECT_EQ(m_log, (Log{L"a: pause 0 now", L"a: pause 1 after sample"}));
}

TEST_F(HVXViscometerGroupTest, PickerDismissedWithoutOkChangesNothing) {
    TestGroup group(1, 2);
    add(group, L"a", 2, 1)->m_abortable = {0, 1};
    onPicker([](ui::CWnd& dialog) {
        dialog.PressButton(TrayPicker::kSelectAllId);
        return ui::IDCANCEL;
    });
    group.abortTrays();
    // Shows that the dialog did open; without this, an empty log would prove nothing.
    EXPECT_EQ(m_offered.rows, 2);
    // Checked while the group is alive, because destroying it writes to the log.
    EXPECT_TRUE(m_log.empty());
}

TEST_F(HVXViscometerGroupTest, CleanUpAbortsWhatCanBeAbortedAndEmptiesTheTable) {
    // Held by pointer so that the group can be destroyed in the middle of the test and the log
    // read afterwards.
    auto group = std::make_unique<TestGroup>(2, 2);
    TestInstrument* a = add(*group, L"a", 2, 1);
    add(*group, L"b", 2, 2)->m_abortable = {1};
    a->m_abortable = {0};
    group->CleanUp();
    // CleanUp passes own numbers: tray 1 of "b" is logged as 1, where abortTrays would log 3.
    EXPECT_EQ(m_log, (Log{L"a: abort 0", L"b: abort 1"}));
    // After CleanUp even tray 0 is out of range, so this throws instead of giving null.
    EXPECT_THROW(group->getInstrumentForTray(0), InvalidException);
    EXPECT_FALSE(group->trayAvailableToAbort());

    m_log.clear();
    // The destructor calls CleanUp again. The instruments would still answer that they can be
    // aborted, yet only deletions may appear in the log, since the table is already empty.
    group.reset(); // the instruments go with their group, once each
    EXPECT_EQ(m_log, (Log{L"a: deleted", L"b: deleted"}));
}

TEST_F(HVXViscometerGroupTest, ViewBuildsTheWindowOnceAndHideAsksItsActiveView) {
    TestGroup group(1, 2);
    add(group, L"a", 2, 1);
    // False means the window was not open before and has just been built; a later call that finds
    // it open returns true.
    EXPECT_FALSE(group.view(3, true));
    auto* frame = dynamic_cast<CMultiViewWatcherFrame*>(group.getFrame());
    // Stops the test here, because the following lines use the frame.
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->getGroupIndex(), 3);
    EXPECT_EQ(frame->views(), (std::list<ui::CView*>{group.m_mainView, group.m_secondView}));
    EXPECT_EQ(frame->getActiveView(), group.m_mainView);
    EXPECT_EQ(group.m_mainView->m_activations, 1);
    EXPECT_EQ(group.m_mainView->GetDlgCtrlID(), ui::AFX_IDW_PANE_FIRST);
    EXPECT_EQ(group.m_secondView->GetDlgCtrlID(), ui::AFX_IDW_PANE_FIRST + 1);
    EXPECT_EQ(frame->getTrayStatusBar(), group.m_statusBar);
    EXPECT_EQ(m_mainFrame->MDIGetActive(), frame);

    // Tray progress reaches the views and the status bar.
    frame->sampleStatus(1, 4, L"Measuring");
    EXPECT_EQ(group.m_statusBar->m_statuses, std::vector<std::wstring>{L"1,4 Measuring"});
    // The view's event matches the status bar's entry: tray 1, sample 4, then the text.
    EXPECT_EQ(group.m_secondView->m_events, std::vector<std::wstring>{L"status 1,4 Measuring"});

    TestView* mainView = group.m_mainView;
    EXPECT_TRUE(group.view(3, true));
    EXPECT_EQ(group.getFrame(), frame);
    EXPECT_EQ(group.m_mainView, mainView); // nothing new was built

    // The second view would still accept, so the refusal comes from the active main view alone,
    // and the window must stay as it was.
    mainView->m_refuseClose = true;
    EXPECT_FALSE(group.hide());
    EXPECT_EQ(group.getFrame(), frame);
    EXPECT_TRUE(frame->IsWindow());

    mainView->m_refuseClose = false;
    // Taken before hide, because the frame pointer must not be used once the window has deleted
    // itself.
    const auto lifetime = frame->lifetime();
    EXPECT_TRUE(group.hide());
    EXPECT_EQ(group.getFrame(), nullptr);
    EXPECT_TRUE(lifetime.expired()); // the window deleted itself
    EXPECT_TRUE(group.hide());       // nothing open: nothing refuses
}

TEST_F(HVXViscometerGroupTest, WindowClosedElsewhereIsForgotten) {
    TestGroup group(1, 1);
    // Both optional parts are left out, so this also covers a window with a single view and no
    // status bar.
    group.m_withSecondView = false;
    group.m_withStatusBar = false;
    group.view(0, true);
    ASSERT_NE(group.getFrame(), nullptr);
    // Closes the window without going through hide, so the group has to notice the loss by itself.
    group.getFrame()->DestroyWindow(); // as when the main window goes
    coretest::deleteClosedWidgets();
    EXPECT_EQ(group.getFrame(), nullptr);
    // False again shows that the group built a new window and did not count the old one as open.
    EXPECT_FALSE(group.view(0, true)); // built anew
    EXPECT_NE(group.getFrame(), nullptr);
}

TEST_F(HVXViscometerGroupTest, WithoutAnMdiMainWindowNoWindowIsBuilt) {
    TestGroup group(1, 1);
    m_application.m_pMainWnd = nullptr;
    EXPECT_FALSE(group.view(0, true));
    EXPECT_EQ(group.getFrame(), nullptr);
    // Put back before the body ends, so the fixture has its main window again.
    m_application.m_pMainWnd = m_mainFrame;
}

} // namespace
