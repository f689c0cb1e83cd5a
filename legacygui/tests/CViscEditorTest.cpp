// The viscosity action editor opened by the measure and check-standard actions' edit: it shows the
// action's parameters, OK writes them checked, Cancel and a refused value write nothing, and the
// run-agreement settings follow the user's level. Pictures go to build-test/artifacts.

#include "legacygui/tests/ConfigViewTest.h"

#include "legacy/actions/CActionSecuritiesArray.h"
#include "legacy/actions/CCheckViscAction.h"
#include "legacy/actions/CMeasureViscAction.h"
#include "legacygui/dialogs/CViscEditor.h"
#include "platform/system/Resources.h"
#include "platform/ui/CSpinButtonCtrl.h"
#include "platform/ui/TestSupport.h"

namespace LX_41 {
namespace {

namespace ui = platform::ui;
using namespace test;
using Controls = DropCriteriaControls;

// Fixture that runs an action's edit() with a script in place of the user. SetUp registers the
// editor and gives a check-standard action known parameters; edit() installs a modal hook, and the
// script reads and changes the controls of the dialog and returns the button that ends the round.
// Tests then compare the action's parameters or state with what OK or Cancel should have left. The
// editor and the language are registered globally, so TearDown has to undo both.
class CViscEditorTest : public ConfigViewTest {
protected:
    void SetUp() override {
        // The base comes first because the lines below already use its driver.
        ConfigViewTest::SetUp();
        RegisterViscEditor();
        {
            std::lock_guard lock(m_driver->Data());
            // With two solvents the solvent buttons can be used. The measurement test turns this
            // off again to see them greyed.
            m_driver->Data().dualSolvent = 1;
        }
        // Changing the run-agreement criteria needs level 50 here. One test goes down to 10 to
        // find them locked.
        m_driver->GetActionSecurities(0)->SetLevel(CViscAction::kCriteriaActionName, 50);
        m_check = std::make_unique<CCheckViscAction>(*m_driver);
        // usePercent is not set and keeps its default, which is on. Together with useAbsolute that
        // makes two limits, so the greater-of-both choice is available when the editor opens.
        CViscAction::Parameters p;
        p.criteria.requiredDeterminations = 3;
        p.criteria.maxDeterminations = 6;
        p.criteria.mode = DropCriteria::kAny;
        p.criteria.maxPercentDifference = 0.5;
        p.criteria.useAbsolute = 1;
        p.criteria.maxAbsoluteDifference = 0.3;
        p.criteria.useGreater = 1;
        p.solvent = 2;
        p.knownViscosity = 2.5;
        m_check->SetParameters(p);
    }
    void TearDown() override {
        CViscAction::RegisterEditor({});
        // The action was built on the driver, so it is destroyed before the base takes its own
        // things down.
        m_check.reset();
        platform::resources::setLanguageOverride("");
        ConfigViewTest::TearDown();
    }
    // Runs the action's edit with the script answering the editor; message boxes are counted.
    bool edit(CViscAction& action, std::function<int(ui::ModalRequest&)> script) {
        // The hook sees message boxes as well as the editor. Boxes are confirmed and counted here
        // and do not reach the script, so a script deals with the editor alone. The int casts give
        // both returns of the lambda one type. The hook ends with this function, after edit() has
        // returned.
        ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
            if (request.kind == ui::ModalKind::MessageBox) {
                ++m_messages;
                return int(ui::IDOK);
            }
            EXPECT_EQ(request.templateId, CViscEditor::kTemplate);
            return script(request);
        });
        return action.edit();
    }
    static bool visible(ui::CWnd& dialog, int id) { return dialog.GetDlgItem(id)->IsWindowVisible(); }
    static bool enabled(ui::CWnd& dialog, int id) { return dialog.GetDlgItem(id)->IsWindowEnabled(); }

    std::unique_ptr<CCheckViscAction> m_check;
    int m_messages = 0;
};

TEST_F(CViscEditorTest, ShowsTheActionsParametersAndOkWritesThemChecked) {
    // Each language is closed with Cancel, so edit() returns false and the parameters are still
    // intact for the checks below. English comes last and stays in force for the rest of the test.
    for (const char* language : {"ru", "en"}) {
        platform::resources::setLanguageOverride(language);
        EXPECT_FALSE(edit(*m_check, [&](ui::ModalRequest& request) {
            saveImage(*request.window, std::string("lx41_visc_editor_") + language + ".png");
            EXPECT_EQ(ui::layoutFaults(request.window->widget()), std::vector<std::string>{});
            return int(ui::IDCANCEL);
        }));
    }
    const bool accepted = edit(*m_check, [](ui::ModalRequest& request) {
        ui::CWnd& dialog = *request.window;
        // The viscosity is shown with four decimals, the limits with two.
        EXPECT_EQ(dialog.GetDlgItemText(CViscEditor::kKnownViscosity), L"2.5000");
        EXPECT_EQ(dialog.GetDlgItemText(Controls::kRequired), L"3");
        EXPECT_EQ(dialog.GetDlgItemText(Controls::kMaximum), L"6");
        EXPECT_EQ(dialog.GetDlgItemText(Controls::kPercent), L"0.50");
        EXPECT_EQ(dialog.GetDlgItemText(Controls::kAbsolute), L"0.30");
        EXPECT_TRUE(dialog.IsDlgButtonChecked(Controls::kAny));
        EXPECT_TRUE(dialog.IsDlgButtonChecked(Controls::kUseGreater));
        EXPECT_TRUE(enabled(dialog, Controls::kUseGreater)) << "both limits are on";
        // Solvent 2 is button B. Further down solvent 1 is A and 3 is both.
        EXPECT_TRUE(dialog.IsDlgButtonChecked(CViscEditor::kSolventB));
        EXPECT_FALSE(dialog.IsDlgButtonChecked(CViscEditor::kWetTube));
        EXPECT_FALSE(visible(dialog, CViscEditor::kSecurityNote));

        // Clearing the percent limit leaves the absolute one alone on; one limit is always on.
        dialog.CheckDlgButton(Controls::kUseAbsolute, false);
        click(dialog, Controls::kUseAbsolute);
        dialog.CheckDlgButton(Controls::kUsePercent, false);
        click(dialog, Controls::kUsePercent);
        EXPECT_TRUE(dialog.IsDlgButtonChecked(Controls::kUseAbsolute));
        EXPECT_TRUE(enabled(dialog, Controls::kAbsolute));
        EXPECT_FALSE(enabled(dialog, Controls::kPercent));
        EXPECT_FALSE(enabled(dialog, Controls::kUseGreater));

        dialog.SetDlgItemText(CViscEditor::kKnownViscosity, L"12.25");
        dialog.SetDlgItemText(Controls::kAbsolute, L"150"); // out of range: the default
        dialog.CheckDlgButton(CViscEditor::kWetTube, true);
        dialog.CheckRadioButton(CViscEditor::kSolventA, CViscEditor::kSolventBoth, CViscEditor::kSolventBoth);
        dialog.CheckRadioButton(Controls::kAlwaysMaximum, Controls::kAny, Controls::kSuccessive);
        return int(ui::IDOK);
    });
    EXPECT_TRUE(accepted);
    EXPECT_TRUE(m_check->configured());
    const CViscAction::Parameters p = m_check->GetParameters();
    EXPECT_DOUBLE_EQ(p.knownViscosity, 12.25);
    EXPECT_TRUE(p.wetTube);
    // Two solvent buttons are not checked together: using both is a choice of its own, stored as
    // 3.
    EXPECT_EQ(p.solvent, 3);
    EXPECT_EQ(p.criteria.requiredDeterminations, 3);
    EXPECT_EQ(p.criteria.maxDeterminations, 6);
    EXPECT_EQ(p.criteria.mode, DropCriteria::kSuccessive);
    EXPECT_EQ(p.criteria.usePercent, 0);
    EXPECT_EQ(p.criteria.useAbsolute, 1);
    EXPECT_DOUBLE_EQ(p.criteria.maxAbsoluteDifference, Controls::kDefaultAbsolute);
    // The limit of 150 was replaced by the default without a message. A bad viscosity is treated
    // differently: it is refused with a box, as the next test shows.
    EXPECT_EQ(m_messages, 0);
}

TEST_F(CViscEditorTest, CancelAndARefusedValueLeaveTheActionUnchanged) {
    // The whole state is compared as one string, so a change to a single saved parameter would
    // show.
    const std::wstring before = m_check->getState();
    struct Case {
        const char* name;
        const wchar_t* known;
        int firstAnswer;
        int messages;
    };
    // Known viscosity entered, the first answer, and the message boxes expected. A number must
    // make up the whole text, so "3.5x" is refused. The value -0.00001 would round to zero at four
    // decimals but is refused as negative all the same.
    const Case cases[] = {
        {"cancel after changes", L"7.5", ui::IDCANCEL, 0},
        {"text that is no number", L"abc", ui::IDOK, 1},
        {"number with trailing text", L"3.5x", ui::IDOK, 1},
        {"negative", L"-0.00001", ui::IDOK, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_messages = 0;
        int rounds = 0;
        const bool accepted = edit(*m_check, [&](ui::ModalRequest& request) {
            ++rounds;
            // A later round means that OK was refused and the dialog is waiting again. Cancel ends
            // it; answering OK once more would have the same text refused again.
            if (request.round > 0) {
                EXPECT_TRUE(request.window->IsWindow()) << "a refused value keeps the dialog open";
                return int(ui::IDCANCEL);
            }
            request.window->SetDlgItemText(CViscEditor::kKnownViscosity, c.known);
            // These two changes are valid in themselves. They must be lost together with the
            // refused viscosity, so OK may not write part of the dialog.
            request.window->CheckDlgButton(CViscEditor::kWetTube, true);
            request.window->SetDlgItemText(Controls::kPercent, L"1.25");
            return c.firstAnswer;
        });
        EXPECT_FALSE(accepted);
        EXPECT_EQ(m_messages, c.messages);
        // A refusal adds one round: one message means two rounds, while a plain Cancel ends in the
        // first.
        EXPECT_EQ(rounds, c.messages + 1);
        EXPECT_EQ(m_check->getState(), before);
    }
}

TEST_F(CViscEditorTest, BelowTheTestConfigurationLevelOnlyKnownViscosityWetTubeAndSolventChange) {
    // Below the level of 50 set for the criteria in SetUp. OK is still accepted, for the
    // parameters that stay open.
    m_services->level = 10;
    const DropCriteria before = m_check->GetParameters().criteria;
    EXPECT_TRUE(edit(*m_check, [](ui::ModalRequest& request) {
        ui::CWnd& dialog = *request.window;
        EXPECT_TRUE(visible(dialog, CViscEditor::kSecurityNote));
        for (int id : {Controls::kRequired, Controls::kRequiredSpin, Controls::kMaximumSpin, Controls::kPercent,
                       Controls::kAbsolute, Controls::kUsePercent, Controls::kUseAbsolute, Controls::kUseGreater,
                       Controls::kAlwaysMaximum, Controls::kSuccessive, Controls::kAny})
            EXPECT_FALSE(enabled(dialog, id)) << id;
        for (int id : {CViscEditor::kKnownViscosity, CViscEditor::kWetTube, CViscEditor::kSolventA})
            EXPECT_TRUE(enabled(dialog, id)) << id;
        // Whatever reaches the disabled controls is not applied.
        dialog.CheckRadioButton(Controls::kAlwaysMaximum, Controls::kAny, Controls::kAlwaysMaximum);
        dialog.SetDlgItemText(Controls::kPercent, L"9.00");
        dialog.SetDlgItemText(CViscEditor::kKnownViscosity, L"4.0");
        dialog.CheckRadioButton(CViscEditor::kSolventA, CViscEditor::kSolventBoth, CViscEditor::kSolventA);
        return int(ui::IDOK);
    }));
    const CViscAction::Parameters p = m_check->GetParameters();
    EXPECT_DOUBLE_EQ(p.knownViscosity, 4.0);
    EXPECT_EQ(p.solvent, 1);
    // The mode is still kAny and the percent limit still 0.5, although the dialog held other
    // values when OK was pressed.
    EXPECT_EQ(p.criteria.mode, before.mode);
    EXPECT_DOUBLE_EQ(p.criteria.maxPercentDifference, before.maxPercentDifference);
}

TEST_F(CViscEditorTest, AMeasurementHidesTheKnownViscosityAndKeepsItAtZero) {
    CMeasureViscAction measure(*m_driver);
    {
        std::lock_guard lock(m_driver->Data());
        // Changed after the action was made but before its edit, and the editor goes by the new
        // value.
        m_driver->Data().dualSolvent = 0;
    }
    EXPECT_TRUE(edit(measure, [](ui::ModalRequest& request) {
        ui::CWnd& dialog = *request.window;
        for (int id : {CViscEditor::kKnownViscosity, CViscEditor::kKnownLabel, CViscEditor::kKnownUnit})
            EXPECT_FALSE(visible(dialog, id)) << id;
        EXPECT_FALSE(enabled(dialog, CViscEditor::kSolventA)) << "one solvent only";
        // Puts a number in the hidden edit to show that OK does not take it over for a
        // measurement: the known viscosity stays 0.
        dialog.SetDlgItemText(CViscEditor::kKnownViscosity, L"5");
        // One determination: nothing to compare, and the maximum follows.
        dialog.GetDlgItemAs<ui::CSpinButtonCtrl>(Controls::kRequiredSpin)->SetPos(1);
        EXPECT_FALSE(enabled(dialog, Controls::kMaximum));
        EXPECT_FALSE(enabled(dialog, Controls::kPercent));
        return int(ui::IDOK);
    }));
    const CViscAction::Parameters p = measure.GetParameters();
    EXPECT_DOUBLE_EQ(p.knownViscosity, 0.0);
    EXPECT_EQ(p.criteria.requiredDeterminations, 1);
    // The maximum was greyed and not touched by the script. It is stored as 1 because it may not
    // differ from a required count of 1.
    EXPECT_EQ(p.criteria.maxDeterminations, 1);
}

} // namespace
} // namespace LX_41
