/*
 * Runs the method editor and the board information window inside a real main window, with fake
 * actions, instruments and security behind them. A test builds an action with its parameters,
 * opens a view on it in a new child frame, then presses buttons, sends messages or changes the
 * user's level. Results are read back from two sides: the widgets for what the user sees, and the
 * action's parameters and run count for what was stored. Work that finishes on another thread or
 * through the event queue is awaited by pumping events, and modal questions are answered by a hook
 * that has to be in place before the step that asks.
 */
#include "kincoregui/config/MethodEditorView.h"
#include "kincoregui/maintenance/BaseMaintenanceAction.h"

#include "appcore/frames/CChildFrame.h"
#include "framework/ConfigParameterClipboard.h"
#include "kincoregui/config/MultiTempConfigDataHost.h"
#include "kincoregui/maintenance/MicroBoardsInfo.h"
#include "kincoregui/tests/GuiTestDoubles.h"
#include "kincoregui/tests/GuiUiSupport.h"
#include "platform/system/Resources.h"
#include "platform/system/UserNumbers.h"
#include "platform/ui/ModalHook.h"
#include "platform/ui/TestSupport.h"
#include "tlx60/driver/IMicroBoardsInfoProvider.h"
#include "uictrls/HVXGridCtrl.h"

#include <QAbstractButton>

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <list>
#include <memory>
#include <string>

using namespace guitest;
using namespace KV_COMMONGUI;
namespace ui = platform::ui;

namespace {

// A method's parameters action that offers the bath's temperatures, as the instrument's does.
class FakeMethodAction : public FakeConfigAction, public ORVANTA_CMN::IMultiTemperatureInfoProvider {
public:
    using FakeConfigAction::FakeConfigAction;
    // The bath's list that the copy and paste test relies on: 25, 40 and 100 are in it, 30 is not.
    std::list<double> temperatures{25.0, 40.0, 100.0};
    ORVANTA_CMN::TemperatureUnits getAvailableTemperatures(std::list<double>& out, std::uint8_t) const override {
        out = temperatures;
        return ORVANTA_CMN::TemperatureCelsius;
    }
    // This text and the designator below repeat the group and the name prefix that methodAction()
    // gives its temperature parameters, as in "Test Temps" and "Test Temp 1". Change them
    // together.
    std::wstring multiTempClassification() const override { return L"Test Temps"; }
    std::wstring multiTempDesignator() const override { return L"Test Temp"; }
};

// Builds two ordinary parameters and twenty temperature slots. The name goes into the values, as
// in "A flush" and "B flush", so that a test can tell after a paste which method a value came
// from.
std::shared_ptr<FakeMethodAction> methodAction(const std::wstring& name, std::vector<std::wstring> temperatures) {
    ParameterList parameters{
        std::make_shared<FakeParameter>(L"Setup", L"Flush Time", name + L" flush", ORVANTA_CMN::UserAccessLevel0),
        std::make_shared<FakeParameter>(L"Setup", L"Runs", name + L" runs", ORVANTA_CMN::UserAccessLevel2)};
    // Slots beyond the given temperatures get the free slot text, so two temperatures leave slots
    // 3 to 20 free. The last argument runs from 10 to 29, a different number for each slot.
    for (unsigned i = 0; i < 20; ++i)
        parameters.push_back(std::make_shared<FakeParameter>(
            L"Test Temps", L"Test Temp " + std::to_wstring(i + 1),
            i < temperatures.size() ? temperatures[i] : MultiTempConfigDataHost::freeSlotText(),
            ORVANTA_CMN::UserAccessLevel0, ORVANTA_CMN::UITypeList, std::vector<std::wstring>{}, 10 + i));
    return std::make_shared<FakeMethodAction>(parameters);
}

// A method action whose run waits until the test lets it go.
class GatedMethodAction : public FakeMethodAction {
public:
    using FakeMethodAction::FakeMethodAction;
    // This has to be called on a thread other than the test's: the wait ends when the test calls
    // open(), which it could not do if it were blocked here itself.
    void run(std::shared_ptr<ORVANTA_CMN::IActionWatcher> watcher, const std::wstring& context) override {
        std::unique_lock guard(m_lock);
        // The predicate covers both orders of events. If open() came first, the wait returns at
        // once, and a spurious wake-up goes back to waiting.
        m_changed.wait(guard, [&] { return m_open; });
        // The lock guards the gate alone, so it is released before the base class does the actual
        // run.
        guard.unlock();
        FakeMethodAction::run(std::move(watcher), context);
    }
    void open() {
        std::lock_guard guard(m_lock);
        // The gate is not closed again, so later runs of the same action pass straight through.
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_open = false;
};

// An instrument with three boards in its first bath and none in the others. Each board's texts are
// made from its number, so board 2 reads "Board 2", "A2", "1.12" and "12342".
class BoardKinematic : public FakeKinematic, public ORVANTA_CMN::IMicroBoardsInfoProvider {
public:
    class Board : public ORVANTA_CMN::IMicroBoardInfo {
    public:
        explicit Board(int n) : m_n(n) {}
        std::wstring boardName() const override { return L"Board " + std::to_wstring(m_n); }
        std::wstring revision() const override { return L"A" + std::to_wstring(m_n); }
        std::wstring firmwareVersion() const override { return L"1.1" + std::to_wstring(m_n); }
        std::wstring options() const override { return L"1234" + std::to_wstring(m_n); }

    private:
        int m_n;
    };
    std::shared_ptr<const ORVANTA_CMN::IMicroBoardInfo> getMicroBoardInfo(std::size_t index,
                                                                          std::uint8_t bath) const override {
        // Indexes 0 to 2 of bath 0 give a board; any other index or bath gives an empty pointer,
        // which callers have to expect.
        if (bath == 0 && index < 3)
            return std::make_shared<Board>(int(index));
        return {};
    }
    double getMicroBoardFirmwareVersion(std::size_t, std::uint8_t) const override { return 0; }
    double getMicroBoardFirmwareVersion(const std::wstring&, std::uint8_t) const override { return 0; }
};

// Each test gets its own security, kinematic and instrument on top of the base class's main
// window. The user starts at level 10; tests that need copying or level 2 parameters raise it to
// 50.
class MethodEditorViewTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        kinematic.signature.model = L"T62X";
        // The clipboard is reached through a factory function and not owned by the fixture.
        // Without clearing it, a method copied in one test could enable Paste in the next, where a
        // test expects it disabled until something is copied.
        ConfigParameterClipboardFactory()->clearAll();
    }
    void TearDown() override {
        ConfigParameterClipboardFactory()->clearAll();
        MainWindowTest::TearDown();
    }

    // A child frame of the main window with an editor of the action's method.
    MethodEditorView* open(std::shared_ptr<ORVANTA_CMN::IAction> action, ui::CMDIChildWnd** frameOut = nullptr,
                           KV_COMMONGUI::IInterimViscometerInstrument* on = nullptr) {
        // The steps build on each other: the frame is loaded first because it is the view's
        // parent, and the view has to exist before it is made active and the frame is fitted to
        // it. EXPECT is used because the ASSERT macros need a function that returns void.
        auto* frame = new CChildFrame(-1, 0, true);
        EXPECT_TRUE(frame->LoadFrame(0, ui::WS_OVERLAPPEDWINDOW | ui::FWS_ADDTOTITLE, m_mainFrame));
        ORVANTA_CMN::ItemDescription method(L"Method", L"", L"", L"Method 7", L"Base Oils 7");
        // Without an instrument of its own, a test gets the fixture's. The last text of the method
        // and the window title given here are what the first test looks for in the name field and
        // the frame's title.
        auto* view = new MethodEditorView(on ? *on : instrument, std::move(action), method, 0, L"Method Setup");
        EXPECT_TRUE(view->create(frame));
        frame->setActiveView(view);
        frame->RecalcLayout();
        KV_COMMONGUI::fitFrameToView(*frame, *view); // as the maintenance action opens it
        frame->ActivateFrame();
        if (frameOut)
            *frameOut = frame;
        return view;
    }
    // The board information window as its maintenance action opens it.
    CMicroBoardInfoView* openBoards(FakeInterimInstrument& on, CChildFrame** frameOut) {
        auto* frame = new CChildFrame(-1, 0, true);
        EXPECT_TRUE(frame->LoadFrame(0, ui::WS_OVERLAPPEDWINDOW | ui::FWS_ADDTOTITLE, m_mainFrame));
        auto* view = new CMicroBoardInfoView(on);
        // On failure the function returns before frameOut is written, so callers check the
        // returned view before they use the frame. Unlike in open(), frameOut is required.
        if (!view->create(frame))
            return nullptr;
        frame->setActiveView(view);
        frame->RecalcLayout();
        KV_COMMONGUI::fitFrameToView(*frame, *view);
        frame->ActivateFrame();
        *frameOut = frame;
        return view;
    }
    // Ids follow the editor's button order: IDOK is Close, IDCANCEL is Copy and 3 is Paste. The
    // short pump lets events posted by the click be handled; work on the action's thread may take
    // longer and needs pumpUntil().
    static void press(MethodEditorView* view, int id) {
        view->ConfigSheet().PressButton(id);
        pumpFor(std::chrono::milliseconds(20));
    }

    FakeSecurity security{10};
    // Declared before the instrument, which is constructed from it, and therefore destroyed after
    // it.
    FakeCapableKinematic kinematic;
    FakeInterimInstrument instrument{kinematic};
};

} // namespace

TEST_F(MethodEditorViewTest, ATabPerClassificationAndTheMultiTemperaturePageOnlyWithTemperatures) {
    auto action = methodAction(L"A", {L"25.00", L"40.00"});
    MethodEditorView* view = open(action);
    // ASSERT and not EXPECT, because the lines below index both pages and would read past the end
    // if one were absent.
    ASSERT_EQ(view->pages().size(), 2u);
    EXPECT_EQ(view->tabTitles(), (std::vector<std::wstring>{L"Group Setup", L"Group Test Temps"}));
    EXPECT_NE(dynamic_cast<StandardParameterConfigPage*>(view->pages()[0].get()), nullptr);
    EXPECT_NE(dynamic_cast<MultiTempConfigPage*>(view->pages()[1].get()), nullptr);
    EXPECT_EQ(view->GetDlgItemText(MethodEditorView::kMethodNameId), L"Base Oils 7");
    EXPECT_EQ(view->GetParentFrame()->GetTitle(), L"Method Setup (Fake 1)");
    EXPECT_EQ(view->Button(ui::IDOK).GetWindowText(), L"Close");
    // IDCANCEL carries the text "Copy" here, so pressing it in the tests below copies the method
    // and does not cancel anything.
    EXPECT_EQ(view->Button(ui::IDCANCEL).GetWindowText(), L"Copy");
    EXPECT_EQ(view->Button(3).GetWindowText(), L"Paste");

    // The action keeps its twenty temperature parameters; with an empty list from the instrument
    // their tab is left out altogether and the Setup tab alone remains.
    kinematic.temperatures.clear();
    EXPECT_EQ(open(action)->pages().size(), 1u);

    // An instrument with none of the optional abilities: standard tabs, editing enabled.
    FakeKinematic plain;
    FakeInterimInstrument plainInstrument(plain);
    // An instrument that cannot report temperatures at all differs from one that reports none: the
    // second tab stays, but as a standard page.
    MethodEditorView* simple = open(action, nullptr, &plainInstrument);
    ASSERT_EQ(simple->pages().size(), 2u);
    EXPECT_NE(dynamic_cast<StandardParameterConfigPage*>(simple->pages()[1].get()), nullptr);
    EXPECT_EQ(HVXCMN::gridItem(*simple->pages()[0]->host(), 0, 1)->editType(), HVXCMN::EditBox);
}

TEST_F(MethodEditorViewTest, TheBannerAndTheCopyAndPasteButtonsFollowTheUser) {
    MethodEditorView* view = open(methodAction(L"A", {L"25.00"}));
    ui::CWnd* banner = view->GetDlgItem(CConfigView::kBannerId);
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->IsWindowVisible());
    EXPECT_FALSE(view->Button(ui::IDCANCEL).IsWindowEnabled());
    EXPECT_FALSE(view->Button(3).IsWindowEnabled());

    // Level 50 hides the banner and enables Copy. Paste needs something on the clipboard as well,
    // so it stays disabled.
    security.changeLevel(50);
    pumpFor(std::chrono::milliseconds(20));
    // Refreshing by hand keeps the checks independent of when the view would update itself.
    view->refreshState();
    EXPECT_FALSE(banner->IsWindowVisible());
    EXPECT_TRUE(view->Button(ui::IDCANCEL).IsWindowEnabled());
    EXPECT_FALSE(view->Button(3).IsWindowEnabled()); // nothing copied yet

    security.changeLevel(10);
    pumpFor(std::chrono::milliseconds(20));
    view->refreshState();
    EXPECT_TRUE(banner->IsWindowVisible());
    EXPECT_FALSE(view->Button(ui::IDCANCEL).IsWindowEnabled());
}

TEST_F(MethodEditorViewTest, TheBannerFollowsTheUserFromTheStart) {
    const struct {
        int level;
        // 49 and 50 stand on either side of the limit: the banner shows up to 49 and is gone from
        // 50 on.
        bool banner;
    } cases[] = {{10, true}, {49, true}, {50, false}, {100, false}};
    for (const auto& c : cases) {
        // The level is set before the view exists, without a change notice, so this checks the
        // state the view is created with and not its reaction to a change.
        security.level = c.level;
        MethodEditorView* view = open(methodAction(L"A", {L"25.00"}));
        EXPECT_EQ(view->GetDlgItem(CConfigView::kBannerId)->IsWindowVisible(), c.banner) << c.level;
    }
}

TEST_F(MethodEditorViewTest, CopyAndPasteBetweenMethodsKeepsOnlyTheBathsTemperatures) {
    security.level = 50;
    auto source = methodAction(L"A", {L"25.00", L"30.00", L"40.00", L"100.00"});
    // The target starts with a single temperature, so the values found in its slots 2 and 3 after
    // the paste must come from the source.
    auto target = methodAction(L"B", {L"25.00"});
    MethodEditorView* from = open(source);
    MethodEditorView* to = open(target);
    press(from, ui::IDCANCEL);
    // The copy was made in the other window, so this view has to look at the clipboard again
    // before its Paste button can become enabled.
    to->refreshState();
    ASSERT_TRUE(to->Button(3).IsWindowEnabled());

    // Installed before Paste is pressed, since the question comes up during the press. The wording
    // is compared in full, so a change to the editor's text has to be made here too.
    ui::ScopedModalHook yes([](ui::ModalRequest& request) {
        EXPECT_EQ(request.text, L"This action will permanently change this method. Are you sure you want to continure?");
        return int(ui::IDYES);
    });
    press(to, 3);
    EXPECT_EQ(target->parameter(L"Flush Time")->value(), L"A flush");
    EXPECT_EQ(target->parameter(L"Runs")->value(), L"A runs");
    // 30 is not a temperature of the bath: dropped, the later ones move up, the rest is cleared.
    EXPECT_EQ(target->parameter(L"Test Temp 1")->value(), L"25.00");
    EXPECT_EQ(target->parameter(L"Test Temp 2")->value(), L"40.00");
    EXPECT_EQ(target->parameter(L"Test Temp 3")->value(), L"100.00");
    // A cleared slot holds a number above 1e308 and not an empty text, so it is recognised by its
    // size. With 25, 40 and 100 in the first three slots, the other seventeen have to be cleared.
    for (int i = 4; i <= 20; ++i) {
        double value = 0;
        ASSERT_TRUE(platform::numbers::fromUserText(target->parameter(L"Test Temp " + std::to_wstring(i))->value(), value));
        EXPECT_GT(value, 1e308) << i;
    }
    // The first page saved: the method's action ran once.
    ASSERT_TRUE(pumpUntil([&] { return target->runs == 1 && !to->saving(); }));
}

TEST_F(MethodEditorViewTest, PasteWaitsForRemoteControl) {
    security.level = 50;
    MethodEditorView* view = open(methodAction(L"A", {L"25.00"}));
    // Copying first fills the clipboard, which leaves the lost remote control as the one reason
    // for Paste to be disabled below.
    press(view, ui::IDCANCEL);
    kinematic.remote = false;
    view->refreshState();
    EXPECT_FALSE(view->Button(3).IsWindowEnabled());
    // Losing remote control also locks the cells, although the user's level still allows editing.
    EXPECT_EQ(HVXCMN::gridItem(*view->pages()[0]->host(), 0, 1)->editType(), HVXCMN::NotEditable);
    kinematic.remote = true;
    view->refreshState();
    EXPECT_TRUE(view->Button(3).IsWindowEnabled());
}

TEST_F(MethodEditorViewTest, UnsavedEditsAskBeforeTheWindowCloses) {
    security.level = 50;
    auto action = methodAction(L"A", {L"25.00"});
    ui::CMDIChildWnd* frame = nullptr;
    MethodEditorView* view = open(action, &frame);
    auto& page = *view->pages()[0];
    HVXCMN::GridItemData edited;
    edited.values = {L"edited"};
    // The cell is changed through its item and not by typing, so the grid is then told to update
    // its command state itself.
    HVXCMN::gridItem(*page.host(), 0, 1)->setData(edited, true);
    page.grid().updateCommandState();
    ASSERT_TRUE(page.isDirty());

    int questions = 0;
    int answer = ui::IDNO;
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        ++questions;
        EXPECT_EQ(request.text, L"Closing this window will cause a loss of unsaved data. Do you wish to continue?");
        // The answer is captured by reference, so assigning to it between the steps changes the
        // reply to the next question.
        return answer;
    });
    // The frame's close request: No keeps it, Yes lets it close without undoing.
    EXPECT_EQ(view->SendMessage(ParameterConfigPage::kCloseRequestMessage), 1);
    answer = ui::IDYES;
    // A result of 1 refuses the close and 0 allows it. Sending the message does not itself close
    // the window, which is why the edit can still be inspected afterwards.
    EXPECT_EQ(view->SendMessage(ParameterConfigPage::kCloseRequestMessage), 0);
    EXPECT_TRUE(HVXCMN::gridItem(*page.host(), 0, 1)->isModified());

    // Close: No keeps the view and the edit; Yes undoes the edit and closes.
    answer = ui::IDNO;
    press(view, ui::IDOK);
    EXPECT_EQ(childCount(), 1u);
    // An edit reaches the parameter at once, before any save. That is why closing with Yes has to
    // put the old value back.
    EXPECT_EQ(action->parameter(L"Flush Time")->value(), L"edited");
    answer = ui::IDYES;
    press(view, ui::IDOK);
    // The window goes away through the event queue, so its end is awaited. The test's own pointer
    // keeps the action alive for the check of the restored value.
    ASSERT_TRUE(pumpUntil([&] { return childCount() == 0; }));
    EXPECT_EQ(action->parameter(L"Flush Time")->value(), L"A flush");
    // Two close requests and two presses of Close make four questions, one for each attempt.
    EXPECT_EQ(questions, 4);
}

TEST_F(MethodEditorViewTest, PagesFollowTheUserAndHoldTheWindowWhileSaving) {
    security.level = 50;
    ParameterList parameters{
        std::make_shared<FakeParameter>(L"Setup", L"Runs", L"3", ORVANTA_CMN::UserAccessLevel2)};
    // The gated action keeps the save unfinished for as long as the test needs to look at the
    // window in that state.
    auto action = std::make_shared<GatedMethodAction>(parameters);
    MethodEditorView* view = open(action);
    auto& page = *view->pages()[0];
    // Looks the cell up afresh on every call, so that no pointer is kept across a change of the
    // page's rows.
    auto cell = [&] { return HVXCMN::gridItem(*page.host(), 0, 1); };
    ASSERT_EQ(cell()->editType(), HVXCMN::EditBox);

    security.changeLevel(10);
    // Unlike in the banner test, refreshState() is not called: the page has to follow the change
    // of level by itself.
    ASSERT_TRUE(pumpUntil([&] { return cell()->editType() == HVXCMN::NotEditable; }));

    // A save that runs the action holds the window until the action thread has finished.
    page.host()->saveData(L"");
    // The save has returned while its run still waits at the gate. The checks up to open() are
    // EXPECT on purpose, since leaving the test early would keep the run waiting.
    pumpFor(std::chrono::milliseconds(20));
    EXPECT_TRUE(page.saving());
    EXPECT_TRUE(view->saving());
    EXPECT_FALSE(view->Button(ui::IDOK).IsWindowEnabled());
    EXPECT_EQ(page.SendMessage(ParameterConfigPage::kCloseRequestMessage), 1);
    EXPECT_EQ(view->SendMessage(ParameterConfigPage::kCloseRequestMessage), 1);
    action->open();
    // Page and view are both awaited, because each keeps its own answer to whether it is saving
    // and both refuse to close until then.
    ASSERT_TRUE(pumpUntil([&] { return !page.saving() && !view->saving(); }));
    EXPECT_EQ(page.SendMessage(ParameterConfigPage::kCloseRequestMessage), 0);
    EXPECT_TRUE(view->Button(ui::IDOK).IsWindowEnabled());
    EXPECT_EQ(action->runs, 1);
}

TEST_F(MethodEditorViewTest, ScreenshotsOfTheMethodEditorAndTheConfigurationView) {
    security.level = 50;
    ui::CMDIChildWnd* frame = nullptr;
    open(methodAction(L"A", {L"25.00", L"40.00"}), &frame);
    // A fixed size keeps the picture independent of the size the frame was fitted to.
    frame->MoveWindow(0, 0, 720, 760);
    pumpFor(std::chrono::milliseconds(50));
    const std::filesystem::path folder = ORVANTA_ARTIFACT_DIR;
    std::filesystem::create_directories(folder);
    const auto editorPng = folder / "kincoregui_method_editor.png";
    ASSERT_TRUE(ui::saveWindowImage(*frame, editorPng.string()));
    EXPECT_EQ(ui::layoutFaults(frame->widget()), std::vector<std::string>{});
    // The size limit catches a picture that was written but has next to nothing in it.
    EXPECT_GT(std::filesystem::file_size(editorPng), 1000u);

    BoardKinematic boards;
    FakeInterimInstrument boardInstrument(boards);
    CChildFrame* boardFrame = nullptr;
    CMicroBoardInfoView* view = openBoards(boardInstrument, &boardFrame);
    ASSERT_TRUE(view);
    boardFrame->MoveWindow(0, 0, 720, 700);
    pumpFor(std::chrono::milliseconds(50));
    // The bath without boards gets a tab too: the fake has boards for bath 0, shown as "Bath 1".
    EXPECT_EQ(view->tabTitles(), (std::vector<std::wstring>{L"Bath 1", L"Bath 2"}));
    // The board window has the same button ids as the editor but nothing to copy or paste, so two
    // are hidden and IDOK reads "Done".
    EXPECT_FALSE(view->Button(ui::IDCANCEL).IsWindowVisible());
    EXPECT_FALSE(view->Button(3).IsWindowVisible());
    EXPECT_TRUE(view->Button(ui::IDOK).IsWindowVisible());
    EXPECT_EQ(view->Button(ui::IDOK).GetWindowText(), L"Done");
    auto* tree = view->boardPages()[0]->GetDlgItemAs<ui::CTreeCtrl>(CMicroBoardInfoPage::kTreeId);
    ASSERT_NE(tree, nullptr);
    // Three boards with four texts each, the name, revision, firmware and options, make twelve
    // entries.
    EXPECT_EQ(tree->GetCount(), 12u);
    const auto boardsPng = folder / "kincoregui_config_view.png";
    ASSERT_TRUE(ui::saveWindowImage(*boardFrame, boardsPng.string()));
    EXPECT_EQ(ui::layoutFaults(boardFrame->widget()), std::vector<std::string>{});
    EXPECT_GT(std::filesystem::file_size(boardsPng), 1000u);
}

TEST_F(MethodEditorViewTest, NoTextIsCutInTheUsersLanguage) {
    // French has no texts of its own here and shows the English ones.
    security.level = 50;
    const std::filesystem::path folder = ORVANTA_ARTIFACT_DIR;
    std::filesystem::create_directories(folder);
    for (const char* language : {"ru", "fr"}) {
        SCOPED_TRACE(language);
        // Set before any window of this round is created, so that their texts are loaded in the
        // chosen language.
        platform::resources::setLanguageOverride(language);
        ui::CMDIChildWnd* frame = nullptr;
        open(methodAction(L"A", {L"25.00", L"40.00"}), &frame);
        ASSERT_TRUE(frame);
        pumpFor(std::chrono::milliseconds(50));
        EXPECT_EQ(platform::ui::layoutFaults(frame->widget()), std::vector<std::string>{});
        // An English "Defaults" on a button would mean an untranslated toolbar. French falls back
        // to English, so the check would fail there and is made for Russian alone.
        if (std::string(language) == "ru") {
            for (QAbstractButton* button : frame->widget()->findChildren<QAbstractButton*>())
                EXPECT_NE(button->text(), QStringLiteral("Defaults")) << "the grid's toolbar";
        }
        // The result is not checked: the pictures are for looking at, and the test rests on the
        // layout faults.
        ui::saveWindowImage(*frame, (folder / (std::string("kincoregui_method_editor.") + language + ".png")).string());

        BoardKinematic boards;
        FakeInterimInstrument boardInstrument(boards);
        CChildFrame* boardFrame = nullptr;
        ASSERT_TRUE(openBoards(boardInstrument, &boardFrame));
        pumpFor(std::chrono::milliseconds(50));
        EXPECT_EQ(platform::ui::layoutFaults(boardFrame->widget()), std::vector<std::string>{});
        ui::saveWindowImage(*boardFrame, (folder / (std::string("kincoregui_config_view.") + language + ".png")).string());
        // Both windows are destroyed and the events pumped while the round's instrument still
        // exists; it is a local of the loop body and ends with it.
        boardFrame->DestroyWindow();
        frame->DestroyWindow();
        pumpFor(std::chrono::milliseconds(1));
    }
    platform::resources::setLanguageOverride("");
}
