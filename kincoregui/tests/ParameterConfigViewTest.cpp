// The tube configuration window as a user meets it: a page per tube, editable only while the
// instrument is idle on that tube and under remote control, and closing around saves and edits.
#include "kincoregui/methods/ParameterConfigView.h"

#include "appcore/frames/CChildFrame.h"
#include "kincoregui/tests/GuiTestDoubles.h"
#include "kincoregui/tests/GuiUiSupport.h"
#include "kincoregui/GuiResources.h"
#include "platform/system/Resources.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/ModalHook.h"
#include "platform/ui/TestSupport.h"
#include "uictrls/HVXGridCtrl.h"

#include <QGroupBox>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>

using namespace guitest;
using namespace KV_COMMONGUI;
namespace ui = platform::ui;

namespace {

// Lets each tube be busy on its own. The flags are atomic, so they may be read from another thread
// while a test changes them.
class TubeKinematic : public FakeCapableKinematic {
public:
    std::atomic<bool> busyTube[2]{false, false};
    // The bound is tested first, so a tube number of 2 or more never reaches the array and counts
    // as idle.
    bool busy(std::uint8_t tube) const override { return tube < 2 && busyTube[tube]; }
};

class ParameterConfigViewTest : public MainWindowTest {
protected:
    // Returns the view with both pages made, both tubes idle and both pages editable, the state
    // the tests start from. It uses EXPECT because ASSERT can only return from a void function.
    ParameterConfigView* open() {
        // A page is editable until the view's tick first takes its tube's state, which drops any edit
        // made before: the tubes start busy, so that a locked page tells that tick has come.
        kinematic.busyTube[0] = kinematic.busyTube[1] = true;
        auto* child = new CChildFrame(-1, 0, true);
        frame = child;
        EXPECT_TRUE(child->LoadFrame(0, ui::WS_OVERLAPPEDWINDOW | ui::FWS_ADDTOTITLE, m_mainFrame));
        auto* view = new ParameterConfigView(instrument, L"Tube Configuration");
        // The actions are added before the view is created. Their tube numbers count from 0, the
        // page titles from 1: tube 0 gets the page "Tube 1".
        for (unsigned tube = 0; tube < 2; ++tube)
            view->addAction(actions[tube], tube);
        EXPECT_TRUE(view->create(frame, L"Tube"));
        child->setActiveView(view);
        child->ActivateFrame();
        // The user looks at the second tube's page too: its window is made when it is first shown.
        view->SetActivePage(1);
        view->SetActivePage(0);
        // Asks first whether the second page has its window, since && stops there and a page not
        // yet made must not count as ready in either state.
        const auto bothPages = [&](bool editing) {
            return view->pages()[1]->IsWindow() && editable(*view->pages()[0]) == editing &&
                   editable(*view->pages()[1]) == editing;
        };
        EXPECT_TRUE(pumpUntil([&] { return bothPages(false); }));
        kinematic.busyTube[0] = kinematic.busyTube[1] = false;
        EXPECT_TRUE(pumpUntil([&] { return bothPages(true); }));
        return view;
    }
    // One cell stands for the page: row 0, column 1 is the value of Length, the single parameter
    // of each fake action.
    static bool editable(ParameterConfigPage& page) {
        return HVXCMN::gridItem(*page.host(), 0, 1)->editType() != HVXCMN::NotEditable;
    }
    // Does what a user's typing would: the flag true marks the value as an edit. The cell is set
    // directly and not by way of the grid, so the grid's command state is brought up to date by
    // hand.
    static void edit(ParameterConfigPage& page) {
        HVXCMN::GridItemData edited;
        edited.values = {L"edited"};
        HVXCMN::gridItem(*page.host(), 0, 1)->setData(edited, true);
        page.grid().updateCommandState();
    }

    // At level 50 the values can be edited and the banner is hidden; the first test lowers the
    // level to make it appear.
    FakeSecurity security{50};
    TubeKinematic kinematic;
    // Built from the kinematic, so it has to be declared after it.
    FakeInterimInstrument instrument{kinematic};
    // The values differ, "one" and "two", so that a test can tell which action a page was given.
    std::shared_ptr<FakeConfigAction> actions[2]{
        std::make_shared<FakeConfigAction>(ParameterList{std::make_shared<FakeParameter>(L"Tube", L"Length", L"one")}),
        std::make_shared<FakeConfigAction>(ParameterList{std::make_shared<FakeParameter>(L"Tube", L"Length", L"two")})};
    ui::CMDIChildWnd* frame = nullptr;
};

} // namespace

TEST_F(ParameterConfigViewTest, APagePerTubeWithOnlyTheCloseAndHelpButtons) {
    ParameterConfigView* view = open();
    EXPECT_EQ(view->titles(), (std::vector<std::wstring>{L"Tube 1", L"Tube 2"}));
    // The OK button serves as Close here. Cancel and button 3 can still be fetched but must be
    // hidden.
    EXPECT_EQ(view->Button(ui::IDOK).GetWindowText(), L"Close");
    EXPECT_FALSE(view->Button(ui::IDCANCEL).IsWindowVisible());
    EXPECT_FALSE(view->Button(3).IsWindowVisible());
    EXPECT_FALSE(view->GetDlgItem(CConfigView::kBannerId)->IsWindowVisible());
    // No events are pumped between the change and the check, so the view has to show the banner
    // before changeLevel() returns. Back at 50 the page must be editable again just as promptly.
    security.changeLevel(10);
    EXPECT_TRUE(view->GetDlgItem(CConfigView::kBannerId)->IsWindowVisible());
    security.changeLevel(50);
    EXPECT_TRUE(editable(*view->pages()[0]));
    EXPECT_EQ(HVXCMN::gridItem(*view->pages()[1]->host(), 0, 1)->data().values.at(0), L"two");

    // A set size and a short time for pending events let the layout settle before the picture is
    // taken and positions are measured.
    frame->MoveWindow(0, 0, 720, 760);
    pumpFor(std::chrono::milliseconds(50));
    const std::filesystem::path folder = ORVANTA_ARTIFACT_DIR;
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(ui::saveWindowImage(*frame, (folder / "kincoregui_parameter_config_view.png").string()));
    // Comparing with an empty list, rather than testing for emptiness, prints the findings when
    // the check fails.
    EXPECT_EQ(ui::layoutFaults(frame->widget()), std::vector<std::string>{});
    // The grid with its description pane ends above the buttons, and the tabs sit at the top of the
    // frame with no empty band above them.
    ASSERT_NE(view->pages()[0]->GetDlgItem(1), nullptr);
    const QWidget* grid = view->pages()[0]->GetDlgItem(1)->widget();
    // A widget's own position is relative to its parent, and grid, sheet and button may have
    // different parents. Mapping each into the view makes the numbers comparable.
    const QRect gridInView(grid->mapTo(view->widget(), QPoint(0, 0)), grid->size());
    const QWidget* close = view->Button(ui::IDOK).widget();
    EXPECT_LE(gridInView.bottom(), close->mapTo(view->widget(), QPoint(0, 0)).y());
    const QRect sheet(view->ConfigSheet().widget()->mapTo(view->widget(), QPoint(0, 0)),
                      view->ConfigSheet().widget()->size());
    const QWidget* frameBox = view->GetDlgItem(CConfigView::kFrameId)->widget();
    // The gap allowed is measured in text height, not in pixels, so the check holds for any font:
    // with a font 16 pixels high the tabs may start at most 32 pixels below the top of the frame.
    EXPECT_LE(sheet.top() - frameBox->geometry().top(), 2 * frameBox->fontMetrics().height());
    // The title sits on the frame's top edge above the tabs, never drawn through the pages.
    const auto* box = qobject_cast<const QGroupBox*>(frameBox);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->title(), QStringLiteral("Tube Configuration"));
}

TEST(ConfigViewFormTest, EveryFormFramesItsSheetWithAGroupBox) {
    GuiResourceScope resources;
    for (const char* language : {"en", "ru"}) {
        platform::resources::setLanguageOverride(language);
        // The forms are loaded again for each language, because a language can bring a form of its
        // own and the frame must be a group box in each of them.
        for (unsigned id : {149u, 6004u, 178u, 6005u}) {
            const ui::DialogTemplate form = ui::DialogTemplate::load(id);
            const ui::ControlTemplate* frame = form.find(CConfigView::kFrameId);
            // ASSERT, since the frame is read through this pointer next; the id and language in
            // the message tell which form lacks it.
            ASSERT_NE(frame, nullptr) << id << ' ' << language;
            EXPECT_EQ(frame->kind, ui::ControlKind::GroupBox) << id << ' ' << language;
        }
    }
    platform::resources::setLanguageOverride("");
}

TEST_F(ParameterConfigViewTest, ABusyTubeLocksItsPageAndDropsItsEditsUntilItIsIdleAgain) {
    ParameterConfigView* view = open();
    ParameterConfigPage& first = *view->pages()[0];
    edit(first);
    // Without this the later check that the page is clean would also pass for a page that never
    // took the edit.
    ASSERT_TRUE(first.isDirty());

    kinematic.busyTube[0] = true;
    ASSERT_TRUE(pumpUntil([&] { return !editable(first); }));
    // The edit has to be gone as soon as the page is seen locked, so nothing is pumped in between.
    // Dropping means taking back, not saving: Length keeps "one", and the other tube's page stays
    // editable.
    EXPECT_FALSE(first.isDirty());
    EXPECT_EQ(actions[0]->parameter(L"Length")->value(), L"one");
    EXPECT_TRUE(editable(*view->pages()[1]));

    kinematic.busyTube[0] = false;
    ASSERT_TRUE(pumpUntil([&] { return editable(first); }));
}

TEST_F(ParameterConfigViewTest, LocalControlLocksEveryPage) {
    ParameterConfigView* view = open();
    // Both tubes stay idle, so the remote flag is the one cause left for the lock. Unlike a busy
    // tube, it locks both pages.
    kinematic.remote = false;
    ASSERT_TRUE(pumpUntil([&] { return !editable(*view->pages()[0]) && !editable(*view->pages()[1]); }));
}

TEST_F(ParameterConfigViewTest, ASaveDisablesCloseAndRefusesTheFramesCloseUntilItEnds) {
    ParameterConfigView* view = open();
    ParameterConfigPage& first = *view->pages()[0];
    // Signals the begin by hand instead of saving, so the save lasts exactly as long as the test
    // needs.
    first.onActionBegin(L"0");
    ASSERT_TRUE(pumpUntil([&] { return !view->Button(ui::IDOK).IsWindowEnabled(); }));
    // The message answers at once: 1 refuses the close, 0 lets it go on.
    EXPECT_EQ(view->SendMessage(ParameterConfigPage::kCloseRequestMessage), 1);

    // Another page with edits: its question decides.
    edit(*view->pages()[1]);
    // Counts the questions to prove the order: while the first page saves, the request is refused
    // before the second page's edits are asked about.
    int questions = 0;
    ui::ScopedModalHook yes([&](ui::ModalRequest&) {
        ++questions;
        return ui::IDYES;
    });
    EXPECT_EQ(view->SendMessage(ParameterConfigPage::kCloseRequestMessage), 1); // the saving page comes first
    EXPECT_EQ(questions, 0);

    // With the save over, the same request gets as far as the edited page, asks once and, on Yes,
    // answers 0.
    first.onActionFinish(L"0");
    ASSERT_TRUE(pumpUntil([&] { return view->Button(ui::IDOK).IsWindowEnabled() && !first.saving(); }));
    EXPECT_EQ(view->SendMessage(ParameterConfigPage::kCloseRequestMessage), 0);
    EXPECT_EQ(questions, 1);
}

TEST_F(ParameterConfigViewTest, CloseWithEditsAsksAndYesDropsThemAndCloses) {
    ParameterConfigView* view = open();
    edit(*view->pages()[1]);
    // Captured by reference, so the one hook says No to the first press and Yes to the second.
    int answer = ui::IDNO;
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        EXPECT_EQ(request.text, L"Closing this window will cause a loss of unsaved data. Do you wish to continue?");
        return answer;
    });
    view->ConfigSheet().PressButton(ui::IDOK);
    // A window that stays open gives no event to wait for, so pending events get a fixed time in
    // which a wrong close would show.
    pumpFor(std::chrono::milliseconds(20));
    EXPECT_EQ(childCount(), 1u);
    answer = ui::IDYES;
    view->ConfigSheet().PressButton(ui::IDOK);
    // From here on the window is gone and the view must not be used; the action belongs to the
    // fixture and can still be read. Its "two" shows that Yes dropped the edit and did not save
    // it.
    ASSERT_TRUE(pumpUntil([&] { return childCount() == 0; }));
    EXPECT_EQ(actions[1]->parameter(L"Length")->value(), L"two");
}
