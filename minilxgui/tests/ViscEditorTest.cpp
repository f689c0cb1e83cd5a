// The MiniLX's viscosity action editors, opened by the actions' edit on a scripted MiniLX: each editor
// kind configures its action through real key and mouse events, refusals keep the dialog open and the
// action untouched, the drop criteria keep their rules and their security lock. Pictures go to
// build-test/artifacts.

#include "minilx/actions/CCheckViscAction.h"
#include "minilx/actions/CCheckViscLTAction.h"
#include "minilx/actions/CD2532Action.h"
#include "minilx/actions/CMeasureViscAction.h"
#include "minilx/actions/CMeasureViscLTAction.h"
#include "minilxgui/ModuleResources.h"
#include "minilxgui/dialogs/D2532ViscEditor.h"
#include "minilxgui/dialogs/KVViscEditor.h"
#include "minilxgui/tests/ViscEditorTestSupport.h"
#include "platform/ui/CComboBox.h"

namespace MINI_LX {
namespace {

namespace ui = platform::ui;
using Controls = LX_41::DropCriteriaControls;
using Check = CKVCheckStdEditor;
using test::ViscEditorTest;

// With celsius false the dialog works in Fahrenheit while the action keeps TargetTemp in Celsius.
// The stored 40.0 shows as 40 * 9 / 5 + 32 = 104.00, and the typed 104 is written back as (104 -
// 32) * 5 / 9 = 40.
TEST_F(ViscEditorTest, CheckStandardEditorConfiguresItsActionInTheTubesUnit) {
    SetFlags(CViscAction::kFlagAMultiTemperature);
    SetTube(false, true);
    CCheckViscAction action(*m_driver);
    action.SyncWithInstrument(true);
    action.Param<double>(L"TargetTemp")->value = 40.0;
    action.Param<double>(L"KnownKV")->value = 2.5;
    // These rounds take a picture in each language and end in Cancel, so edit returns false and
    // the accepted round below still finds the 40.0 and 2.5 set above.
    for (const char* language : {"en", "ru"}) {
        platform::resources::setLanguageOverride(language);
        EXPECT_FALSE(Edit(action, KVViscEditor::kTemplate, [&](ui::CWnd& dialog, int) {
            Save(dialog, std::string("minilx_kv_check_editor_") + language + ".png");
            return int(ui::IDCANCEL);
        }));
    }
    platform::resources::setLanguageOverride("en");
    const bool accepted = Edit(action, KVViscEditor::kTemplate, [&](ui::CWnd& dialog, int) {
        // The stored 2.5 is formatted with four decimals, the temperature below with two; a change
        // of either format breaks these text comparisons.
        EXPECT_EQ(dialog.GetDlgItemText(Check::kKnownKV), L"2.5000");
        EXPECT_TRUE(Focused(dialog, Check::kKnownKV)) << "the caret waits in the known KV";
        EXPECT_EQ(dialog.GetDlgItemText(KVViscEditor::kTargetTemperature), L"104.00");
        EXPECT_EQ(dialog.GetDlgItemText(KVViscEditor::kTargetUnit), L"°F");
        EXPECT_TRUE(Visible(dialog, Check::kPreheat));
        EXPECT_FALSE(Enabled(dialog, Check::kTolerance)) << "no pause, no tolerance";
        EXPECT_FALSE(Visible(dialog, ViscEditor::kSecurityNote));

        Type(dialog, Check::kKnownKV, "12.25");
        // Pause has to be checked before the tolerance is typed, because the tolerance field stays
        // disabled until then.
        Click(dialog, Check::kPause);
        EXPECT_TRUE(Enabled(dialog, Check::kTolerance));
        Type(dialog, Check::kTolerance, "1.5");
        Click(dialog, Check::kPreheat);
        Click(dialog, ViscEditor::kWetTube);
        // The fixture calibrates and trains 40 degrees Celsius alone, so 104 °F is the entry that
        // passes the checks on OK; another temperature would be refused, as the next test shows
        // with 50 and 60.
        Type(dialog, KVViscEditor::kTargetTemperature, "104");
        Click(dialog, ViscEditor::kUseRsd);
        Type(dialog, ViscEditor::kRsd, "0.5");
        Click(dialog, Controls::kAny);
        return int(ui::IDOK);
    });
    EXPECT_TRUE(accepted);
    EXPECT_TRUE(m_messages.empty());
    EXPECT_DOUBLE_EQ(Value<double>(action, L"KnownKV"), 12.25);
    EXPECT_TRUE(Value<bool>(action, L"PauseForKVTolerance"));
    EXPECT_DOUBLE_EQ(Value<double>(action, L"KVTolerance"), 1.5);
    EXPECT_TRUE(Value<bool>(action, L"PreHeat"));
    EXPECT_TRUE(Value<bool>(action, L"WetTube"));
    // A tolerance is used here because the value has gone through the Fahrenheit conversion, which
    // need not give back exactly 40.0.
    EXPECT_NEAR(Value<double>(action, L"TargetTemp"), 40.0, 1e-9);
    const DropCriteria drop = Value<DropCriteria>(action, L"DropCriteria");
    EXPECT_TRUE(drop.useRsd);
    EXPECT_DOUBLE_EQ(drop.maxRsd, 0.5);
    EXPECT_EQ(drop.mode, DropCriteria::kAny);
    // Checking RSD adds a criterion and does not replace the percent difference, which was on
    // before and was not touched.
    EXPECT_TRUE(drop.usePercentDifference);
}

// The tube is in Celsius here, so the targets typed below are compared as they stand, without
// conversion. An offset makes a temperature calibrated and an entry in the training table makes it
// trained; 50 gets the first but not the second.
TEST_F(ViscEditorTest, ARefusedTargetTemperatureOrACloseLeavesTheActionUnchanged) {
    SetFlags(CViscAction::kFlagAMultiTemperature);
    SetTube(true, true);
    // Calibrated at 50 but not trained there; 60 not even calibrated.
    m_driver->SetTemperatureOffset(m_driver->TemperatureToOffsetIndex(50.0), 0.01);
    CCheckViscAction action(*m_driver);
    action.SyncWithInstrument(true);
    action.Param<double>(L"TargetTemp")->value = 40.0;
    // The whole state is kept as one string, so a change to any field it covers shows up, not just
    // one in the fields typed below.
    const std::wstring before = action.getState();
    struct Case {
        const char* name;
        const char* target;
        unsigned refusal; // 0: no refusal, the close box ends the dialog
    };
    const Case cases[] = {
        {"not calibrated", "60", KVViscEditor::kStrNotCalibrated},
        {"not trained", "50", KVViscEditor::kStrNotTrained},
        {"closed", "40", 0},
    };
    // The action is shared by the three cases, which works because none of them may change it. The
    // messages do add up from one edit to the next, so they are cleared to let each case count its
    // own.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_messages.clear();
        // The script is called again for the same dialog when OK was refused. Round 0 fills in the
        // fields and presses a button; a later round proves that the dialog stayed open, and
        // leaves it with Cancel so that edit can return false.
        const bool accepted = Edit(action, KVViscEditor::kTemplate, [&](ui::CWnd& dialog, int round) {
            if (round > 0) {
                EXPECT_TRUE(dialog.IsWindow()) << "a refused entry keeps the dialog open";
                return int(ui::IDCANCEL);
            }
            // Valid changes go into the other fields along with the target. If the editor wrote
            // field by field and stopped at the bad target, these would already be in the action
            // and the state comparison would fail.
            Type(dialog, Check::kKnownKV, "7.5");
            Click(dialog, Check::kPause);
            Click(dialog, ViscEditor::kWetTube);
            Type(dialog, Controls::kPercent, "1.25");
            Type(dialog, KVViscEditor::kTargetTemperature, c.target);
            // A case with a refusal string presses OK to provoke it; the "closed" case has 0 and
            // cancels at once, with a target of 40 that would have been accepted.
            return int(c.refusal ? ui::IDOK : ui::IDCANCEL);
        });
        EXPECT_FALSE(accepted);
        ASSERT_EQ(m_messages.size(), c.refusal ? 1u : 0u);
        if (c.refusal) {
            EXPECT_EQ(m_messages[0], ModuleString(c.refusal));
        }
        EXPECT_EQ(action.getState(), before) << "nothing is written before every entry is taken";
    }
}

// Percent starts as the one checked criterion. The clicks then give percent + absolute, all three,
// percent + RSD, RSD alone, percent (brought back when RSD goes) and absolute (brought back when
// percent goes), so the order of the clicks matters: each expectation depends on the set left by
// the clicks before it.
TEST_F(ViscEditorTest, DropCriteriaKeepTheirRules) {
    CMeasureViscAction action(*m_driver);
    ASSERT_TRUE(Edit(action, KVViscEditor::kTemplate, [&](ui::CWnd& dialog, int) {
        EXPECT_FALSE(Visible(dialog, KVViscEditor::kTargetTemperature)) << "one temperature only";
        // The only criterion unchecked: percent comes back; percent unchecked alone: absolute.
        Click(dialog, ViscEditor::kUseAbsolute);
        // With more than one criterion checked there is a choice of the greater limit, so its box
        // becomes available.
        Click(dialog, ViscEditor::kUseRsd);
        EXPECT_TRUE(Enabled(dialog, Controls::kUseGreater));
        Click(dialog, Controls::kUseGreater);
        Click(dialog, ViscEditor::kUseAbsolute);
        Click(dialog, ViscEditor::kUsePercent);
        EXPECT_TRUE(dialog.IsDlgButtonChecked(ViscEditor::kUseRsd));
        Click(dialog, ViscEditor::kUseRsd);
        EXPECT_TRUE(dialog.IsDlgButtonChecked(ViscEditor::kUsePercent));
        // One criterion is left, so there is no greater one to choose: the box is cleared as well
        // as disabled, although it was checked while there were several.
        EXPECT_FALSE(dialog.IsDlgButtonChecked(Controls::kUseGreater));
        EXPECT_FALSE(Enabled(dialog, Controls::kUseGreater));
        Click(dialog, ViscEditor::kUsePercent);
        EXPECT_TRUE(dialog.IsDlgButtonChecked(ViscEditor::kUseAbsolute));
        // Each limit's edit follows its own check box: absolute has just been brought back and
        // percent has just been dropped.
        EXPECT_TRUE(Enabled(dialog, Controls::kAbsolute));
        EXPECT_FALSE(Enabled(dialog, Controls::kPercent));

        // The required count raises the maximum; a maximum of 1 lowers it and leaves nothing to compare.
        Type(dialog, ViscEditor::kRequired, "3");
        EXPECT_EQ(dialog.GetDlgItemText(Controls::kMaximum), L"3");
        Type(dialog, Controls::kMaximum, "1");
        EXPECT_EQ(dialog.GetDlgItemText(ViscEditor::kRequired), L"1");
        for (int id : {ViscEditor::kUseAbsolute, Controls::kAny, Controls::kMaximum, ViscEditor::kPercentLabel})
            EXPECT_FALSE(Enabled(dialog, id)) << id;
        // The caret was in the maximum when typing 1 disabled that field, so the focus has to move
        // to a control that can still take keys.
        EXPECT_TRUE(Focused(dialog, ViscEditor::kRequired));
        // A limit out of range does not hold the dialog open as a bad target temperature does: OK
        // goes through without a refusal, and the stored limit is expected to be 0.2.
        Type(dialog, Controls::kAbsolute, "0");
        return int(ui::IDOK);
    }));
    const DropCriteria drop = Value<DropCriteria>(action, L"DropCriteria");
    EXPECT_EQ(drop.requiredDeterminations, 1);
    EXPECT_EQ(drop.maxDeterminations, 1);
    // The criterion boxes were disabled by the maximum of 1 but not cleared, so the choice of
    // absolute is still written.
    EXPECT_TRUE(drop.useAbsoluteDifference);
    EXPECT_FALSE(drop.usePercentDifference);
    EXPECT_DOUBLE_EQ(drop.maxAbsoluteDifference, 0.2) << "a limit out of range reads as its default";
}

// Level 10 is too low to change the drop criteria, so the note appears and their controls are
// locked, while wet tube, skip wash and preheat belong to the action and stay open. The first test
// leaves the level alone and finds the note hidden.
TEST_F(ViscEditorTest, BelowTheTestConfigurationLevelOnlyTheActionsOwnFieldsChange) {
    m_services->level = 10;
    SetTube(true, true);
    CMeasureViscAction action(*m_driver);
    const DropCriteria before = Value<DropCriteria>(action, L"DropCriteria");
    ASSERT_TRUE(Edit(action, KVViscEditor::kTemplate, [&](ui::CWnd& dialog, int) {
        EXPECT_TRUE(Visible(dialog, ViscEditor::kSecurityNote));
        for (int id : {ViscEditor::kRequired, Controls::kMaximum, Controls::kPercent, ViscEditor::kRsd,
                       ViscEditor::kUsePercent, ViscEditor::kUseRsd, Controls::kAlwaysMaximum, Controls::kAny})
            EXPECT_FALSE(Enabled(dialog, id)) << id;
        for (int id : {ViscEditor::kWetTube, ViscEditor::kSkipWash, Check::kPreheat})
            EXPECT_TRUE(Enabled(dialog, id)) << id;
        Click(dialog, ViscEditor::kSkipWash);
        Click(dialog, Check::kPreheat);
        return int(ui::IDOK);
    }));
    // The lock does not turn OK into a cancel: the two boxes clicked above are written, while the
    // drop mode keeps its value from before the edit.
    EXPECT_TRUE(Value<bool>(action, L"SkipWash"));
    EXPECT_TRUE(Value<bool>(action, L"PreHeat"));
    EXPECT_EQ(Value<DropCriteria>(action, L"DropCriteria").mode, before.mode);
}

// The low temperature actions fix wet tube: the box shows the action's value but cannot be
// changed, and OK must write that value back as true although the control is disabled.
TEST_F(ViscEditorTest, LowTemperatureEditorsKeepWetTubeAndWriteTheKnownKV) {
    SetFlags(C_Viscometer::kFlagALowTemperature);
    CCheckViscLTAction check(*m_driver);
    check.SyncWithInstrument(true);
    check.Param<bool>(L"WetTube")->value = true;
    ASSERT_TRUE(Edit(check, KVViscEditor::kTemplate, [&](ui::CWnd& dialog, int) {
        EXPECT_TRUE(dialog.IsDlgButtonChecked(ViscEditor::kWetTube));
        EXPECT_FALSE(Enabled(dialog, ViscEditor::kWetTube));
        EXPECT_FALSE(Enabled(dialog, ViscEditor::kSkipWash));
        EXPECT_FALSE(Visible(dialog, Check::kPause));
        EXPECT_FALSE(Visible(dialog, Check::kPreheat));
        Type(dialog, Check::kKnownKV, "3.125");
        return int(ui::IDOK);
    }));
    EXPECT_DOUBLE_EQ(Value<double>(check, L"KnownKV"), 3.125);
    EXPECT_TRUE(Value<bool>(check, L"WetTube"));
    EXPECT_TRUE(check.configured());

    // The measuring action shares the template with the check, so the known KV control exists in
    // its dialog too and is hidden rather than absent; the lookup by id therefore still finds it.
    CMeasureViscLTAction measure(*m_driver);
    ASSERT_TRUE(Edit(measure, KVViscEditor::kTemplate, [&](ui::CWnd& dialog, int) {
        EXPECT_FALSE(Visible(dialog, Check::kKnownKV));
        Type(dialog, ViscEditor::kRequired, "3");
        return int(ui::IDOK);
    }));
    EXPECT_EQ(Value<DropCriteria>(measure, L"DropCriteria").requiredDeterminations, 3);
}

// Row i of the dialog edits soakTime[i] and unit[i], and the radio of row i stands for stageCount
// i + 1. Two stages thus check the second radio, enable the first two edits and leave the third
// disabled with its 7 kept.
TEST_F(ViscEditorTest, D2532EditorStoresWholeSoakTimesAndRefusesOnesOutOfRange) {
    SetFlags(C_Viscometer::kFlagALowTemperature);
    m_services->level = 10;
    CD2532Action action(*m_driver);
    action.SyncWithInstrument(true);
    D2532Params params;
    params.stageCount = 2;
    params.soakTime[0] = 16;
    params.soakTime[1] = 200;
    params.soakTime[2] = 7;
    params.unit[0] = 2;
    params.unit[1] = 1;
    action.Param<D2532Params>(L"D2532Params")->value = params;
    for (const char* language : {"en", "ru"}) {
        platform::resources::setLanguageOverride(language);
        EXPECT_FALSE(Edit(action, D2532ViscEditor::kTemplate, [&](ui::CWnd& dialog, int) {
            Save(dialog, std::string("minilx_d2532_editor_") + language + ".png");
            return int(ui::IDCANCEL);
        }));
    }
    platform::resources::setLanguageOverride("en");
    const auto& rows = D2532ViscEditor::kRows;
    // Taken after the picture rounds, which were cancelled, so it holds the parameters set above.
    const std::wstring before = action.getState();
    // A pasted entry beyond the firmware's 240 is refused and nothing is written.
    EXPECT_FALSE(Edit(action, D2532ViscEditor::kTemplate, [&](ui::CWnd& dialog, int round) {
        // Reaching a second round means the 250 was refused and the dialog is still open; Cancel
        // then ends it.
        if (round > 0)
            return int(ui::IDCANCEL);
        Click(dialog, ViscEditor::kWetTube);
        dialog.SetDlgItemText(rows[1].edit, L"250");
        return int(ui::IDOK);
    }));
    // The cancelled picture rounds gave no message, so the single one counted here comes from the
    // refused 250.
    EXPECT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(action.getState(), before);

    ASSERT_TRUE(Edit(action, D2532ViscEditor::kTemplate, [&](ui::CWnd& dialog, int) {
        EXPECT_TRUE(dialog.IsDlgButtonChecked(rows[1].radio));
        EXPECT_TRUE(Enabled(dialog, rows[1].edit));
        EXPECT_FALSE(Enabled(dialog, rows[2].edit));
        EXPECT_FALSE(Enabled(dialog, ViscEditor::kWetTube));
        // The refused 250 is gone: a new dialog is filled from the action, which still has 200.
        EXPECT_EQ(dialog.GetDlgItemText(rows[1].edit), L"200");
        EXPECT_TRUE(Visible(dialog, ViscEditor::kSecurityNote));
        // Level 10 locks the drop criteria but not the soak settings, which are the action's own.
        for (int id : {rows[0].edit, rows[1].unit, rows[2].radio})
            EXPECT_TRUE(Enabled(dialog, id)) << "the soak rows stay editable, " << id;
        // Going to three stages enables the third row, and the first radio below goes back to one
        // stage. This shows that rows are switched both ways and that a unit picked in between
        // survives its row being disabled.
        Click(dialog, rows[2].radio);
        EXPECT_TRUE(Enabled(dialog, rows[2].edit));
        Type(dialog, rows[0].edit, "240");
        dialog.GetDlgItemAs<ui::CComboBox>(rows[2].unit)->SetCurSel(1);
        Click(dialog, rows[0].radio);
        EXPECT_FALSE(Enabled(dialog, rows[1].edit));
        return int(ui::IDOK);
    }));
    const D2532Params written = Value<D2532Params>(action, L"D2532Params");
    EXPECT_EQ(written.stageCount, 1);
    EXPECT_EQ(written.soakTime[0], 240) << "kept whole, not cut to a byte";
    EXPECT_EQ(written.soakTime[1], 200) << "rows not in use still write theirs";
    EXPECT_EQ(written.soakTime[2], 7);
    EXPECT_EQ(written.unit[0], 2);
    // The third row was out of use when OK was pressed, yet the unit picked while it was enabled
    // is written.
    EXPECT_EQ(written.unit[2], 1);
}

TEST_F(ViscEditorTest, AKindWithoutEditorOpensNothing) {
    CMeasureViscAction action(*m_driver);
    // The hook must be in place before CreateEditor is called. A window that did open would be
    // reported as a failure and answered with Cancel, so the test would not wait for a user.
    ui::ScopedModalHook hook([](ui::ModalRequest&) -> int {
        ADD_FAILURE() << "no window opens";
        return int(ui::IDCANCEL);
    });
    EXPECT_EQ(ViscEditor::CreateEditor(*m_driver, action, 9), 2);
}

} // namespace
} // namespace MINI_LX
