// Choosing a tube and one of its methods, and renaming a user-definable method, as a user meets them.
#include "kincoregui/methods/RenameMethodView.h"
#include "kincoregui/maintenance/BaseMaintenanceAction.h"
#include "kincoregui/methods/SelectMethodDialog.h"

#include "appcore/frames/CChildFrame.h"
#include "kincore/IMethodUserInfoProvider.h"
#include "kincore/MethodIDAssociations.h"
#include "kincoregui/tests/GuiTestDoubles.h"
#include "kincoregui/tests/GuiUiSupport.h"
#include "platform/system/Resources.h"
#include "platform/ui/CComboBox.h"
#include "platform/ui/CEdit.h"
#include "platform/ui/ModalHook.h"
#include "platform/ui/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>

using namespace guitest;
using namespace KV_COMMONGUI;
namespace ui = platform::ui;

namespace {

ORVANTA_CMN::ItemDescription methodItem(const wchar_t* key, const wchar_t* label) {
    return ORVANTA_CMN::ItemDescription(L"Method", L"", L"", key, label);
}

// An instrument that lists methods per tube and keeps the user names of its methods.
class MethodKinematic : public FakeCapableKinematic, public KV_COMMON::IMethodUserInfoProvider {
public:
    std::vector<std::vector<ORVANTA_CMN::ItemDescription>> methods;
    // Guards userInfo, which a RenameAction writes while the GUI thread may be reading it. It is
    // mutable so that the const getter can lock it.
    mutable std::mutex mutex;
    std::map<std::pair<std::uint8_t, std::uint16_t>, KV_COMMON::MethodUserInfo> userInfo;
    mutable std::wstring lastClassification;

    std::wstring tubeID(std::uint8_t tube) const override { return L"Tube" + std::to_wstring(tube + 1); }
    // Gives the tube's whole list whatever the classification; a test checks the requested filter
    // through lastClassification instead.
    void configParameters(std::vector<ORVANTA_CMN::ItemDescription>& out, const std::wstring& classification,
                          ORVANTA_CMN::UserAccessLevel, std::uint8_t tube) const override {
        lastClassification = classification;
        if (tube < methods.size())
            out.insert(out.end(), methods[tube].begin(), methods[tube].end());
    }
    // Returns a copy made under the lock. A method without an entry gives a default
    // MethodUserInfo.
    KV_COMMON::MethodUserInfo getMethodUserInfo(std::uint8_t tube, std::uint16_t id) const override {
        std::lock_guard lock(mutex);
        auto it = userInfo.find({tube, id});
        return it == userInfo.end() ? KV_COMMON::MethodUserInfo{} : it->second;
    }
};

// The method-name action: what it runs is what the instrument then reports. It may be held back.
class RenameAction : public FakeConfigAction {
public:
    // The parameter names must be those that run() looks up. The instrument is held by reference
    // and has to outlive the action.
    RenameAction(MethodKinematic& instrument, std::uint8_t tube, std::uint16_t id)
        : FakeConfigAction({std::make_shared<FakeParameter>(L"", L"Method Name", L""),
                            std::make_shared<FakeParameter>(L"", L"Method Description", L"")}),
          m_instrument(instrument), m_tube(tube), m_id(id) {}
    // Waits while the action is held, lets the base class run, then copies both parameter values
    // into the instrument's entry for this tube and method. It must not run on the thread that is
    // to call hold(false), which would then never get there.
    void run(std::shared_ptr<ORVANTA_CMN::IActionWatcher> watcher, const std::wstring& context) override {
        {
            // The predicate lets a run pass at once when the gate is already open. The inner block
            // releases the lock before the run itself, so hold() is not blocked by it.
            std::unique_lock lock(m_gateMutex);
            m_gate.wait(lock, [this] { return m_open; });
        }
        FakeConfigAction::run(std::move(watcher), context);
        std::lock_guard lock(m_instrument.mutex);
        m_instrument.userInfo[{m_tube, m_id}] = {parameter(L"Method Name")->value(),
                                                 parameter(L"Method Description")->value()};
    }
    void hold(bool held) {
        {
            // The flag changes under the gate's mutex, so a run that is just about to wait cannot
            // miss it. Closing the gate does not stop a run already past it.
            std::lock_guard lock(m_gateMutex);
            m_open = !held;
        }
        m_gate.notify_all();
    }

private:
    MethodKinematic& m_instrument;
    std::uint8_t m_tube;
    std::uint16_t m_id;
    std::mutex m_gateMutex;
    std::condition_variable m_gate;
    bool m_open = true;
};

// Tube 0 offers two methods and tube 1 another one, so a change of tube shows in the method list.
class SelectMethodDialogTest : public ::testing::Test {
protected:
    SelectMethodDialogTest() {
        kinematic.methods = {{methodItem(L"BaseOils", L"Base Oils"), methodItem(L"UserKV1", L"User 1")},
                             {methodItem(L"UserKV2", L"User 2")}};
    }
    FakeSecurity security{50};
    MethodKinematic kinematic;
    FakeInterimInstrument instrument{kinematic};
};

} // namespace

TEST_F(SelectMethodDialogTest, TubesInBathOrderAndTheChosenTubesMethod) {
    SelectMethodDialog dialog(instrument, L"Remove Null Method");
    std::vector<std::wstring> tubes, firstMethods, secondMethods;
    // The hook acts as the user inside DoModal, and its return value is the button pressed.
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        auto* tubeList = request.window->GetDlgItemAs<ui::CComboBox>(SelectMethodDialog::kTubeListId);
        auto* methodList = request.window->GetDlgItemAs<ui::CComboBox>(SelectMethodDialog::kMethodListId);
        auto texts = [](ui::CComboBox* list) {
            std::vector<std::wstring> out;
            for (int i = 0; i < list->GetCount(); ++i)
                out.push_back(list->GetLBText(i));
            return out;
        };
        tubes = texts(tubeList);
        firstMethods = texts(methodList);
        tubeList->SetCurSel(1);
        // Setting the selection in code sends no notification, so the test sends the one a user's
        // choice would cause. Without it the dialog would not learn that the tube changed.
        request.window->SendMessage(ui::WM_COMMAND, ui::MAKEWPARAM(SelectMethodDialog::kTubeListId, ui::CBN_SELCHANGE),
                                    ui::LPARAM(tubeList->GetSafeHwnd()));
        secondMethods = texts(methodList);
        return ui::IDOK;
    });
    ASSERT_EQ(dialog.DoModal(), ui::IDOK);
    EXPECT_EQ(dialog.classification(), L"Method\tRemove Null Method");
    EXPECT_EQ(kinematic.lastClassification, L"Method\tRemove Null Method");
    EXPECT_EQ(tubes, (std::vector<std::wstring>{L"Tube1", L"Tube2"}));
    EXPECT_EQ(firstMethods, (std::vector<std::wstring>{L"Base Oils", L"User 1"}));
    EXPECT_EQ(secondMethods, (std::vector<std::wstring>{L"User 2"}));
    EXPECT_EQ(dialog.getSelectedTrayIndex(), 1);
    EXPECT_EQ(dialog.getSelectedMethodDescription().key, L"UserKV2");
}

TEST_F(SelectMethodDialogTest, TheFilterFollowsOneTab) {
    // An empty filter leaves plain "Method" with no tab at the end, one that starts with a tab
    // gets no second one, and one of two parts keeps the tab between them. The dialog need not be
    // shown for this.
    for (auto [filter, classification] : {std::pair{L"", L"Method"}, {L"\tUser Definable Methods", L"Method\tUser Definable Methods"},
                                          {L"Remove Null Method\tUser Definable Methods",
                                           L"Method\tRemove Null Method\tUser Definable Methods"}})
        EXPECT_EQ(SelectMethodDialog(instrument, filter).classification(), classification);
}

TEST_F(SelectMethodDialogTest, ATubeWithoutMethodsCannotBeConfirmed) {
    kinematic.methods[1].clear();
    SelectMethodDialog dialog(instrument, L"");
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        auto* tubeList = request.window->GetDlgItemAs<ui::CComboBox>(SelectMethodDialog::kTubeListId);
        tubeList->SetCurSel(1);
        request.window->SendMessage(ui::WM_COMMAND, ui::MAKEWPARAM(SelectMethodDialog::kTubeListId, ui::CBN_SELCHANGE),
                                    ui::LPARAM(tubeList->GetSafeHwnd()));
        // The first round presses OK, which the dialog has to refuse because tube 1 is empty; the
        // hook is then called again and cancels. Were OK accepted, DoModal would return IDOK and
        // the test would fail.
        return request.round == 0 ? ui::IDOK : ui::IDCANCEL;
    });
    EXPECT_EQ(dialog.DoModal(), ui::IDCANCEL);
    // The description is still that of tube 0's first method, although the empty tube was the last
    // one chosen.
    EXPECT_EQ(dialog.getSelectedMethodDescription().key, L"BaseOils");
}

namespace {

class RenameMethodViewTest : public MainWindowTest {
protected:
    // The frame window has to exist before the view is created in it, and the view before the
    // frame is laid out and fitted to it. Failures are reported with EXPECT because the ASSERT
    // macros need a function that returns void. TearDown destroys the child if the test has not.
    RenameMethodView* open() {
        auto* child = new CChildFrame(-1, 0, true);
        frame = child;
        EXPECT_TRUE(child->LoadFrame(0, ui::WS_OVERLAPPEDWINDOW | ui::FWS_ADDTOTITLE, m_mainFrame));
        // The method and tube have to match those given to the action, or the view would read one
        // entry and the action write another.
        auto* view = new RenameMethodView(instrument, action, methodItem(L"UserKV1", L"User 1"), 1);
        EXPECT_TRUE(view->create(child));
        child->setActiveView(view);
        child->RecalcLayout();
        KV_COMMONGUI::fitFrameToView(*child, *view); // as the maintenance action opens it
        child->ActivateFrame();
        return view;
    }
    static bool enabled(RenameMethodView* view, int id) { return view->GetDlgItem(id)->IsWindowEnabled(); }

    FakeSecurity security{50};
    MethodKinematic kinematic;
    FakeInterimInstrument instrument{kinematic};
    const std::uint16_t id = KV_COMMON::MethodIDAssociations::getMethodID(L"UserKV1");
    // Members are initialized in the order declared, so kinematic and id must stay above the
    // action that uses them.
    std::shared_ptr<RenameAction> action = std::make_shared<RenameAction>(kinematic, 1, id);
    ui::CMDIChildWnd* frame = nullptr;
};

} // namespace

TEST_F(RenameMethodViewTest, RenameAndRestoreNeedTheManagersLevelAndRemoteControl) {
    struct Case {
        int level;
        bool remote;
        bool renameAndRestore;
        bool banner;
    };
    RenameMethodView* view = open();
    // Level 50 is enough and 49 is not, which also brings up the banner. The last case has the
    // level but no remote control: the buttons are off without a banner. One view goes through all
    // cases, so changes of state are checked too.
    for (Case c : {Case{50, true, true, false}, Case{100, true, true, false}, Case{10, true, false, true},
                   Case{49, true, false, true}, Case{50, false, false, false}}) {
        SCOPED_TRACE(testing::Message() << c.level << (c.remote ? " remote" : " local"));
        security.level = c.level;
        kinematic.remote = c.remote;
        // Calling the timer handler directly makes the view take up the new level and remote state
        // without a wait.
        view->OnTimer(RenameMethodView::kTimerId);
        EXPECT_EQ(enabled(view, RenameMethodView::kRenameId), c.renameAndRestore);
        EXPECT_EQ(enabled(view, RenameMethodView::kRestoreId), c.renameAndRestore);
        EXPECT_TRUE(enabled(view, RenameMethodView::kCloseId));
        EXPECT_EQ(view->GetDlgItem(RenameMethodView::kBannerId)->IsWindowVisible(), c.banner);
    }
}

TEST_F(RenameMethodViewTest, NoTextIsCutInTheUsersLanguageWithTheBannerShown) {
    // French has no texts of its own here and shows the English ones.
    security.level = 10;
    for (const char* language : {"ru", "fr"}) {
        SCOPED_TRACE(language);
        platform::resources::setLanguageOverride(language);
        RenameMethodView* view = open();
        view->OnTimer(RenameMethodView::kTimerId);
        pumpFor(std::chrono::milliseconds(50));
        EXPECT_EQ(platform::ui::layoutFaults(frame->widget()), std::vector<std::string>{});
        // Closes this round's frame and lets deferred deletions run before open() replaces the
        // pointer for the next language.
        frame->DestroyWindow();
        pumpFor(std::chrono::milliseconds(1));
    }
    platform::resources::setLanguageOverride("");
}

TEST_F(RenameMethodViewTest, RenameSendsTheTextsAndShowsWhatTheInstrumentThenReports) {
    // Entered before the view opens, so that the first texts it shows are the instrument's.
    kinematic.userInfo[{1, id}] = {L"Old", L"Old text"};
    RenameMethodView* view = open();
    EXPECT_EQ(view->GetDlgItemText(RenameMethodView::kNameId), L"Old");
    EXPECT_EQ(view->GetDlgItemAs<ui::CEdit>(RenameMethodView::kNameId)->GetLimitText(), 30);
    EXPECT_EQ(view->GetDlgItemAs<ui::CEdit>(RenameMethodView::kDescriptionId)->GetLimitText(), 255);
    EXPECT_EQ(frame->GetWindowText(), L"Rename Test Method (Fake 1) [UserKV1]");

    // Held before the button is pressed; otherwise the action could finish before the checks of
    // the running state.
    action->hold(true);
    view->SetDlgItemText(RenameMethodView::kNameId, L"Lube 40");
    view->SetDlgItemText(RenameMethodView::kDescriptionId, L"Lubricants at 40 C");
    view->PressButton(RenameMethodView::kRenameId);
    // While the action runs nothing can be pressed and the frame may not close.
    EXPECT_FALSE(enabled(view, RenameMethodView::kRenameId));
    EXPECT_FALSE(enabled(view, RenameMethodView::kCloseId));
    // The answer 1 refuses the close; the same request gives 0 once the action has ended.
    EXPECT_EQ(view->SendMessage(RenameMethodView::kCloseRequestMessage), 1);
    action->hold(false);
    // The GUI thread has to go on running events while the action finishes on another thread, so
    // the test pumps instead of sleeping.
    ASSERT_TRUE(pumpUntil([&] { return !view->running(); }));
    EXPECT_EQ(view->GetDlgItemText(RenameMethodView::kDescriptionId), L"Lubricants at 40 C");
    EXPECT_EQ(action->lastRunContext, L"1");
    EXPECT_EQ(view->SendMessage(RenameMethodView::kCloseRequestMessage), 0);
    view->OnTimer(RenameMethodView::kTimerId);
    EXPECT_TRUE(enabled(view, RenameMethodView::kCloseId));

    frame->MoveWindow(0, 0, 680, 420);
    pumpFor(std::chrono::milliseconds(50));
    const std::filesystem::path folder = ORVANTA_ARTIFACT_DIR;
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(ui::saveWindowImage(*frame, (folder / "kincoregui_rename_method.png").string()));
    EXPECT_EQ(ui::layoutFaults(frame->widget()), std::vector<std::string>{});
}

TEST_F(RenameMethodViewTest, RestoreAsksFirstAndNoChangesNothing) {
    kinematic.userInfo[{1, id}] = {L"Mine", L"My text"};
    RenameMethodView* view = open();
    int answer = ui::IDNO;
    ui::UINT flags = 0;
    // The answer is captured by reference, so the same hook says No to the first press and Yes to
    // the second.
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        flags = request.flags;
        return answer;
    });
    view->PressButton(RenameMethodView::kRestoreId);
    EXPECT_EQ(flags, 0x114u);
    // Gives an action started by mistake time to run, so that the count of 0 below means
    // something.
    pumpFor(std::chrono::milliseconds(20));
    EXPECT_EQ(action->runs, 0);
    answer = ui::IDYES;
    view->PressButton(RenameMethodView::kRestoreId);
    // Waits for both, because a counted run does not yet mean that the view has taken up the
    // result.
    ASSERT_TRUE(pumpUntil([&] { return action->runs == 1 && !view->running(); }));
    EXPECT_EQ(view->GetDlgItemText(RenameMethodView::kNameId), L"");
}
