// The miniPX's polymer action editors on a scripted MiniLX: each configures its action through real
// key and mouse events, the blank list is built from the last used blank, the unity reference and the
// stored blanks, and every refusal (no blank, an ARV factor of 0, an untrained target temperature)
// keeps the dialog open with the action untouched.

#include "appcore/database/IStateStorage.h"
#include "minilx/actions/CPolyBlnkAction.h"
#include "minilx/actions/CPolyKnownAction.h"
#include "minilx/actions/CPolyvaneAction.h"
#include "minilx/actions/CTrayViscometer.h"
#include "minilx/actions/SolventBlank.h"
#include "minilx/protocol/MiniLXTexts.h"
#include "minilxgui/ModuleResources.h"
#include "minilxgui/dialogs/CImportConcentration.h"
#include "minilxgui/dialogs/KVViscEditor.h"
#include "minilxgui/dialogs/PolyvaneEditor.h"
#include "minilxgui/tests/ViscEditorTestSupport.h"
#include "platform/database/tests/ScratchDirectory.h"
#include "platform/ui/CComboBox.h"
#include "utilities/HVXException.h"

#include <filesystem>
#include <fstream>
#include <mutex>

namespace MINI_LX {
namespace {

namespace ui = platform::ui;
using Poly = PolyvaneEditor;
using Known = CRVCheckStdEditor;
using Solution = CRVSolutionEditor;

// The blank names of the analysis archive, or a failure to list them.
class ListedBlanks : public APPCORE::IStateStorage {
public:
    // Handed out in this order. The expected combo lists rely on it, so reordering the names set
    // in SetUp changes what the tests must expect.
    std::vector<std::wstring> names;
    // Checked before the type, so when it is set every listing throws, whichever type is asked
    // for.
    bool fails = false;

    // Deleting, retrieving and storing do nothing here: names changes only when a test assigns it,
    // and a retrieved state is left as the caller passed it in.
    void deleteState(const std::wstring&) override {}
    // Appends to the caller's list instead of replacing it. A type other than the solvent blanks'
    // leaves the list as it was.
    void retrieveListOfStates(std::vector<std::wstring>& output, const std::wstring& type) const override {
        if (fails)
            BOOST_THROW_EXCEPTION(HVXCMN::HVXArchiveException("database locked"));
        if (type == SolventBlank::kListType)
            output.insert(output.end(), names.begin(), names.end());
    }
    void retrieveState(const std::wstring&, const std::wstring&, std::wstring&) const override {}
    void storeState(const std::wstring&, const std::wstring&, const std::wstring&) override {}
};

// Gives every test a polymer instrument with a tray and an archive of three blanks. Make builds
// the actions on both, so a test sets flags, names or a listing failure before it calls Make.
class PolymerEditorTest : public test::ViscEditorTest {
protected:
    // The polymer flag is set after the base set-up. A test that needs a further flag calls
    // SetFlags again and passes the polymer flag along with it.
    void SetUp() override {
        ViscEditorTest::SetUp();
        SetFlags(C_Viscometer::kFlagAPolymer);
        m_blanks->names = {L"Toluene", L"THF", L"Water"};
        // The module's start-up in another test may have registered the dialog.
        Poly::RegisterConcentrationImport({});
    }
    // The tray's driver, whose sample list the group's sample menu shows.
    std::unique_ptr<C_Viscometer> MakeDriver(const LX_41::ViscometerSetup& setup) override {
        // Two tests cast m_driver back to CTrayViscometer to reach its tray and its sample
        // actions. Another driver type here would make the static cast in one of them undefined.
        return CTrayViscometer::Create(setup);
    }
    // The registration outlives the test. The handler of the solution test captures locals by
    // reference, so it has to be dropped before a later test can press the import button and call
    // into variables that are gone.
    void TearDown() override {
        Poly::RegisterConcentrationImport({});
        ViscEditorTest::TearDown();
    }
    // Reads the rows from top to bottom and leaves out the text in the edit, so a comparison
    // covers the order, the count and any name listed twice.
    static std::vector<std::wstring> Choices(ui::CWnd& dialog) {
        auto* combo = dialog.GetDlgItemAs<ui::CComboBox>(Poly::kBlank);
        std::vector<std::wstring> items;
        for (int k = 0; k < combo->GetCount(); ++k)
            items.push_back(combo->GetLBText(k));
        return items;
    }
    // Replaces the blank combo's text by typing.
    static void TypeBlank(ui::CWnd& dialog, const char* text) {
        // Ctrl+A and Delete empty the edit before the new text goes in. An empty text therefore
        // leaves the combo blank, which is how the refusal test enters no blank at all.
        QWidget* input = Widget(dialog, Poly::kBlank);
        QTest::keyClick(input, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(input, Qt::Key_Delete);
        // Key events carrying the text: QTest knows key codes for ASCII only.
        for (QChar ch : QString::fromUtf8(text)) {
            // The character travels in the event's text and the key code stays unknown, so
            // Cyrillic names go in the same way as Latin ones, one character per press and
            // release.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            // sendEvent delivers before it returns and does not take ownership, so events on the
            // stack are fine here. With postEvent they would have to be on the heap.
            QCoreApplication::sendEvent(input, &press);
            QCoreApplication::sendEvent(input, &release);
        }
    }
    static void Press(ui::CWnd& dialog, int id) {
        // A real mouse event at the middle of the widget, so a disabled control does not react to
        // it as it would to a direct call of its handler.
        QWidget* widget = dialog.GetDlgItem(id)->widget();
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }
    template <class A> std::unique_ptr<A> Make() {
        // The action is synchronised before the caller gets it, so the parameters a test sets come
        // after the synchronisation. The caller owns the action, while the driver is only referred
        // to and must outlive it.
        auto action = std::make_unique<A>(*m_driver, m_blanks);
        action->SyncWithInstrument(true);
        return action;
    }

    // Created with the fixture, so it exists when SetUp fills in the names. The actions get the
    // same object, not a copy of the names.
    std::shared_ptr<ListedBlanks> m_blanks = std::make_shared<ListedBlanks>();
    // Loaded once, in the language in force when the fixture is built. It does not follow a later
    // language override, so it can be compared with a dialog's text only while that language is
    // set.
    const std::wstring m_unity = LoadMiniLXString(CPolyViscAction::kStrUnityReference);
};

TEST_F(PolymerEditorTest, CheckStandardEditorConfiguresTheKnownRVAction) {
    // The multi-temperature flag brings up the target temperature field. The solution test runs
    // without it and expects the field hidden.
    SetFlags(C_Viscometer::kFlagAPolymer | CViscAction::kFlagAMultiTemperature);
    SetTube(true, true);
    auto action = Make<CPolyKnownAction>();
    // Set before the editor opens: the known RV has to appear as 1.2500, and the target of 40 has
    // to come back unchanged because nobody types into its field.
    action->Param<double>(L"KnownRV")->value = 1.25;
    action->Param<double>(L"TargetTemp")->value = 40.0;
    action->Param<std::wstring>(L"BlankLastUsed")->value = m_unity;
    for (const char* language : {"en", "ru"}) {
        platform::resources::setLanguageOverride(language);
        // Cancel makes Edit return false. The two screenshot rounds leave the action as it is, so
        // the English round below still finds 1.25 in the known RV.
        EXPECT_FALSE(Edit(*action, Poly::kTemplate, [&](ui::CWnd& dialog, int) {
            Save(dialog, std::string("minilx_rv_check_editor_") + language + ".png");
            return int(ui::IDCANCEL);
        }));
    }
    // The loop ends in Russian, while m_unity and the texts compared below are English.
    platform::resources::setLanguageOverride("en");
    bool preheat = false;
    ASSERT_TRUE(Edit(*action, Poly::kTemplate, [&](ui::CWnd& dialog, int) {
        EXPECT_EQ(dialog.GetDlgItemText(Known::kKnownRV), L"1.2500");
        EXPECT_TRUE(Focused(dialog, Known::kKnownRV)) << "the caret waits in the known RV";
        EXPECT_EQ(dialog.GetDlgItemText(Known::kKnownLabel), ModuleString(Known::kStrKnownRVLabel));
        EXPECT_EQ(Choices(dialog), (std::vector<std::wstring>{m_unity, L"Toluene", L"THF", L"Water"}))
            << "the unity reference last used is listed once, at the top";
        EXPECT_EQ(dialog.GetDlgItemText(Poly::kBlank), m_unity);
        for (int id : {Solution::kArvFactor, Solution::kMultiply})
            EXPECT_FALSE(Visible(dialog, id)) << id;
        EXPECT_TRUE(Visible(dialog, KVViscEditor::kTargetTemperature));
        EXPECT_FALSE(Enabled(dialog, Poly::kImport)) << "no import dialog registered";

        Type(dialog, Known::kKnownRV, "1.0875");
        Type(dialog, Poly::kConcentration, "0.5");
        Type(dialog, Poly::kDensity, "0.8765");
        TypeBlank(dialog, "Xylene");
        EXPECT_TRUE(Visible(dialog, Poly::kPreheat));
        // Read before the click and negated: this is the state the click leads to, whichever way
        // the box stood when the dialog opened.
        preheat = !dialog.IsDlgButtonChecked(Poly::kPreheat);
        Click(dialog, Poly::kPreheat);
        Click(dialog, ViscEditor::kSkipWash);
        return int(ui::IDOK);
    }));
    EXPECT_TRUE(m_messages.empty());
    EXPECT_DOUBLE_EQ(Value<double>(*action, L"KnownRV"), 1.0875);
    EXPECT_DOUBLE_EQ(Value<double>(*action, L"Concentration"), 0.5);
    EXPECT_DOUBLE_EQ(Value<double>(*action, L"Density"), 0.8765);
    EXPECT_EQ(Value<std::wstring>(*action, L"BlankLastUsed"), L"Xylene") << "a name no blank bears is taken";
    EXPECT_EQ(Value<bool>(*action, L"PreHeat"), preheat);
    EXPECT_TRUE(Value<bool>(*action, L"SkipWash"));
    // The field was visible but not typed into, so OK has to return the 40 set at the start. The
    // tolerance only leaves room for floating-point rounding.
    EXPECT_NEAR(Value<double>(*action, L"TargetTemp"), 40.0, 1e-9);
    EXPECT_TRUE(action->configured());
}

TEST_F(PolymerEditorTest, SolutionEditorConfiguresTheSolutionAndImportsItsConcentration) {
    auto action = Make<CPolyvaneAction>();
    // A stored blank other than the first one: THF has to move from the middle of Toluene, THF,
    // Water to the top, with the unity reference right after it.
    action->Param<std::wstring>(L"BlankLastUsed")->value = L"THF";
    action->Param<std::wstring>(L"ConcentrationImportPath")->value = L"C:/lab/bottles.csv";
    action->Param<double>(L"Concentration")->value = 0.25;
    std::vector<std::wstring> pathsOffered;
    // Read by the handler at each press through its reference, so the test can cancel the first
    // import and accept the second while the same dialog stays open.
    bool cancelImport = true;
    // The handler gets the path the action holds. It returns nothing for a cancelled import, or
    // the concentration as text for the field together with the path to keep.
    Poly::RegisterConcentrationImport([&](ui::CWnd&, const std::wstring& path)
                                          -> std::optional<Poly::ImportedConcentration> {
        pathsOffered.push_back(path);
        if (cancelImport)
            return std::nullopt;
        return Poly::ImportedConcentration{L"1.2500", L"C:/lab/today.dat"};
    });
    for (const char* language : {"en", "ru"}) {
        platform::resources::setLanguageOverride(language);
        EXPECT_FALSE(Edit(*action, Poly::kTemplate, [&](ui::CWnd& dialog, int) {
            Save(dialog, std::string("minilx_rv_solution_editor_") + language + ".png");
            // The factor's label and its two ways, in the editor's language.
            constexpr int kArvLabel = 1127;
            // Both sides are truth values: in English the text must contain ARV, so each side is
            // false; in Russian it must not, so each side is true. The std::string makes the
            // language compare by content and not by pointer.
            for (int id : {kArvLabel, Solution::kMultiply, Solution::kDivide})
                EXPECT_EQ(dialog.GetDlgItemText(id).find(L"ARV") == std::wstring::npos, language != std::string("en"))
                    << language << " " << id;
            return int(ui::IDCANCEL);
        }));
    }
    platform::resources::setLanguageOverride("en");
    ASSERT_TRUE(Edit(*action, Poly::kTemplate, [&](ui::CWnd& dialog, int) {
        EXPECT_EQ(Choices(dialog), (std::vector<std::wstring>{L"THF", m_unity, L"Toluene", L"Water"}))
            << "the stored blank last used is listed once, at the top";
        EXPECT_EQ(dialog.GetDlgItemText(Solution::kArvFactor), L"1.0000");
        EXPECT_TRUE(dialog.IsDlgButtonChecked(Solution::kMultiply));
        EXPECT_FALSE(dialog.IsDlgButtonChecked(Solution::kDivide));
        EXPECT_FALSE(Visible(dialog, Known::kKnownRV));
        EXPECT_FALSE(Visible(dialog, KVViscEditor::kTargetTemperature)) << "one temperature only";

        // The field shows the stored 0.25 with four decimals, and the cancelled import must leave
        // exactly that text in place.
        Press(dialog, Poly::kImport);
        EXPECT_EQ(dialog.GetDlgItemText(Poly::kConcentration), L"0.2500") << "a cancelled import changes nothing";
        cancelImport = false;
        Press(dialog, Poly::kImport);
        EXPECT_EQ(dialog.GetDlgItemText(Poly::kConcentration), L"1.2500");
        // A negative factor is a legal entry. The refusal test shows that 0 is the value turned
        // down.
        Type(dialog, Solution::kArvFactor, "-2.5");
        Click(dialog, Solution::kDivide);
        auto* combo = dialog.GetDlgItemAs<ui::CComboBox>(Poly::kBlank);
        // Rows count from 0: of THF, the unity reference, Toluene and Water, row 2 is Toluene.
        combo->SetCurSel(2);
        return int(ui::IDOK);
    }));
    // The second press gets the old path again because the first import was cancelled and so
    // brought no new one.
    EXPECT_EQ(pathsOffered, (std::vector<std::wstring>{L"C:/lab/bottles.csv", L"C:/lab/bottles.csv"}));
    EXPECT_DOUBLE_EQ(Value<double>(*action, L"Concentration"), 1.25);
    EXPECT_EQ(Value<std::wstring>(*action, L"ConcentrationImportPath"), L"C:/lab/today.dat");
    EXPECT_DOUBLE_EQ(Value<double>(*action, L"ARVFactor"), -2.5);
    EXPECT_FALSE(Value<bool>(*action, L"MultiplyARV"));
    EXPECT_EQ(Value<std::wstring>(*action, L"BlankLastUsed"), L"Toluene");
}

// The module's "Import Concentration" behind the button: a bottle of 0.0125 fills in 1.2500, and its
// file becomes the import path the action keeps.
TEST_F(PolymerEditorTest, ImportingABottlesConcentrationThroughTheModulesDialog) {
    const ScratchDirectory folder("minilx_tests");
    const std::wstring csv = (folder / "bottles.csv").wstring();
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // whole file is on disk before the dialog reads it.
    std::ofstream(folder / "bottles.csv") << "Bottle,Date,Time,Operator,Solvent,Concentration\n"
                                             "3,2024-01-05,10:02,AK,water,0.0050\n"
                                             "7,2024-01-05,10:09,AK,water,0.0125\n";
    // Takes the place of the empty registration made in SetUp, which is why the import button is
    // enabled below. TearDown clears it again.
    Poly::RegisterImportConcentrationDialog();
    auto action = Make<CPolyvaneAction>();
    action->Param<std::wstring>(L"BlankLastUsed")->value = L"THF";
    action->Param<std::wstring>(L"ConcentrationImportPath")->value = L"previous.csv";
    std::wstring offered;
    ASSERT_TRUE(Edit(*action, Poly::kTemplate, [&](ui::CWnd& dialog, int) {
        EXPECT_TRUE(Enabled(dialog, Poly::kImport));
        // Answers the dialog that the press below opens; the press returns after this hook has
        // closed it. A message box is collected rather than shown, so an import error turns up in
        // the check that m_messages is empty.
        ui::ScopedModalHook import([&](ui::ModalRequest& request) {
            if (request.kind == ui::ModalKind::MessageBox) {
                m_messages.push_back(request.text);
                return int(ui::IDOK);
            }
            EXPECT_EQ(request.templateId, CImportConcentration::kTemplate);
            // A later round means OK was refused and the dialog asks again. Cancel ends it there
            // instead of repeating the same entry for ever, and the concentration check then
            // fails.
            if (request.round > 0)
                return int(ui::IDCANCEL);
            // Read before the file name is overwritten, so this is the path the dialog opened
            // with.
            offered = request.window->GetDlgItemText(CImportConcentration::kFile);
            QWidget* index = request.window->GetDlgItem(CImportConcentration::kIndex)->widget();
            index->setFocus();
            // Bottle 7 is the second row. Picking the first row by mistake would fill in 0.5000
            // instead of 1.2500, since 0.0050 goes through the same factor of 100.
            QTest::keyClicks(index, "7");
            request.window->SetDlgItemText(CImportConcentration::kFile, csv);
            return int(ui::IDOK);
        });
        Press(dialog, Poly::kImport);
        EXPECT_EQ(dialog.GetDlgItemText(Poly::kConcentration), L"1.2500");
        return int(ui::IDOK);
    }));
    EXPECT_EQ(offered, L"previous.csv") << "the dialog starts from the path last used";
    EXPECT_TRUE(m_messages.empty());
    EXPECT_DOUBLE_EQ(Value<double>(*action, L"Concentration"), 1.25);
    EXPECT_EQ(Value<std::wstring>(*action, L"ConcentrationImportPath"), csv);
}

TEST_F(PolymerEditorTest, SolventBlankEditorShowsOnlyTheDensity) {
    auto action = Make<CPolyBlnkAction>();
    for (const char* language : {"en", "ru"}) {
        platform::resources::setLanguageOverride(language);
        EXPECT_FALSE(Edit(*action, Poly::kTemplate, [&](ui::CWnd& dialog, int) {
            Save(dialog, std::string("minilx_rv_solvent_editor_") + language + ".png");
            return int(ui::IDCANCEL);
        }));
    }
    platform::resources::setLanguageOverride("en");
    ASSERT_TRUE(Edit(*action, Poly::kTemplate, [&](ui::CWnd& dialog, int) {
        // All three polymer actions open the same template, and the fields an action has no use
        // for are hidden. A blank measures the solvent itself, so it has no concentration,
        // reference blank or factor.
        for (int id : {Poly::kBlank, Poly::kConcentration, Poly::kImport, Known::kKnownRV, Solution::kArvFactor,
                       Solution::kMultiply})
            EXPECT_FALSE(Visible(dialog, id)) << id;
        EXPECT_TRUE(Visible(dialog, Poly::kDensity));
        Type(dialog, Poly::kDensity, "0.867");
        return int(ui::IDOK);
    }));
    EXPECT_DOUBLE_EQ(Value<double>(*action, L"Density"), 0.867);
}

// The unity reference is listed once, in the display language, whatever language it was stored in,
// and is stored by its English name, typed in either language.
TEST_F(PolymerEditorTest, TheUnityReferenceIsShownTranslatedAndStoredInEnglish) {
    // Both names are written out because the cases need the two languages at once, while m_unity
    // holds just one of them.
    const std::wstring english = L"Unity Reference", russian = L"Единичный эталон";
    const struct {
        const char* display;
        std::wstring stored;
        const char* typed; // null: the list's entry stays selected
    } cases[] = {
        {"ru", english, nullptr},
        {"en", russian, nullptr},
        {"ru", L"THF", "Unity Reference"},
        {"en", L"THF", "Единичный эталон"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.display) + (c.typed ? " typed" : ""));
        platform::resources::setLanguageOverride(c.display);
        const std::wstring shown = std::string(c.display) == "ru" ? russian : english;
        auto action = Make<CPolyvaneAction>();
        action->Param<std::wstring>(L"BlankLastUsed")->value = c.stored;
        ASSERT_TRUE(Edit(*action, Poly::kTemplate, [&](ui::CWnd& dialog, int) {
            // With THF last used, the unity reference comes second. When it was itself the last
            // used, in either language, it moves to the top and must not appear a second time in
            // the other language.
            if (c.typed) {
                EXPECT_EQ(Choices(dialog), (std::vector<std::wstring>{L"THF", shown, L"Toluene", L"Water"}));
                // The typed cases use the language that is not on display, so the name has to be
                // recognised by more than a comparison with the visible row.
                TypeBlank(dialog, c.typed);
            } else {
                EXPECT_EQ(Choices(dialog), (std::vector<std::wstring>{shown, L"Toluene", L"THF", L"Water"}));
                EXPECT_EQ(dialog.GetDlgItemText(Poly::kBlank), shown);
            }
            return int(ui::IDOK);
        }));
        EXPECT_EQ(Value<std::wstring>(*action, L"BlankLastUsed"), english);
    }
    // The override stays in force after the test, so it is put back for those that follow.
    platform::resources::setLanguageOverride("en");
}

TEST_F(PolymerEditorTest, ABlankListThatCannotBeReadLeavesTheLastUsedAndTheUnityReference) {
    // Set before the action is made. Toluene is one of the archive's names, but here it can reach
    // the list only as the blank last used, since the listing throws before it returns any name.
    m_blanks->fails = true;
    auto action = Make<CPolyvaneAction>();
    action->Param<std::wstring>(L"BlankLastUsed")->value = L"Toluene";
    ASSERT_TRUE(Edit(*action, Poly::kTemplate, [&](ui::CWnd& dialog, int) {
        EXPECT_EQ(Choices(dialog), (std::vector<std::wstring>{L"Toluene", m_unity}));
        return int(ui::IDOK);
    }));
    EXPECT_TRUE(m_messages.empty()) << "no message for the list";
    EXPECT_EQ(Value<std::wstring>(*action, L"BlankLastUsed"), L"Toluene");
}

// Line 1 of the tray is a blank, not yet measured, so not yet stored: the solution's list offers it
// (once, though the archive holds a blank of that name), after the unity reference and before the
// other stored blanks, and choosing it measures the solution against it.
TEST_F(PolymerEditorTest, TheBlankListOffersTheBlanksOfTheSolutionsTray) {
    // The cast holds because MakeDriver creates a CTrayViscometer.
    LX_41::TrayOfSampleActions& tray = static_cast<CTrayViscometer&>(*m_driver).Tray();
    // DMSO 1 is in the tray alone, Toluene in both the tray and the archive, and the empty ID must
    // not give a row.
    for (const wchar_t* id : {L"DMSO 1", L"Toluene", L""}) {
        auto blank = Make<CPolyBlnkAction>();
        blank->setSampleID(id);
        // Held for the Add alone and taken anew for each blank. The tray owns the action from the
        // move on.
        std::lock_guard lock(tray.Lock());
        tray.Add(std::move(blank));
    }
    // A solution in the same tray is not a blank, so PVC 0.2 must be missing from the list.
    auto other = Make<CPolyvaneAction>();
    other->setSampleID(L"PVC 0.2");
    {
        std::lock_guard lock(tray.Lock());
        tray.Add(std::move(other));
    }
    auto action = Make<CPolyvaneAction>();
    action->Param<std::wstring>(L"BlankLastUsed")->value = m_unity;
    ASSERT_TRUE(Edit(*action, Poly::kTemplate, [&](ui::CWnd& dialog, int) {
        // The last used unity reference comes first, then DMSO 1 and Toluene from the tray, then
        // THF and Water from the archive. The archive's own Toluene is dropped as already listed.
        EXPECT_EQ(Choices(dialog), (std::vector<std::wstring>{m_unity, L"DMSO 1", L"Toluene", L"THF", L"Water"}));
        dialog.GetDlgItemAs<ui::CComboBox>(Poly::kBlank)->SetCurSel(1);
        return int(ui::IDOK);
    }));
    EXPECT_EQ(Value<std::wstring>(*action, L"BlankLastUsed"), L"DMSO 1");
}

TEST_F(PolymerEditorTest, ARefusedEntryLeavesTheActionUnchanged) {
    SetFlags(C_Viscometer::kFlagAPolymer | CViscAction::kFlagAMultiTemperature);
    // Calibrated at 50 but not trained there.
    m_driver->SetTemperatureOffset(m_driver->TemperatureToOffsetIndex(50.0), 0.01);
    // Each case has one bad entry among good ones, so the message and the focus can be put down to
    // that entry. The refusal is the message's resource number, and focus is the control the
    // dialog must return to.
    struct Case {
        const char* name;
        const char* blank;
        const char* arv;
        const char* target;
        unsigned refusal;
        int focus;
    };
    const Case cases[] = {
        {"no blank", "", "1.5", "40", Known::kStrNoBlank, Poly::kBlank},
        {"ARV factor 0", "THF", "0", "40", Solution::kStrZeroArv, Solution::kArvFactor},
        {"untrained target", "THF", "1.5", "50", KVViscEditor::kStrNotTrained, KVViscEditor::kTargetTemperature},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_messages.clear();
        auto action = Make<CPolyvaneAction>();
        action->Param<double>(L"TargetTemp")->value = 40.0;
        action->Param<std::wstring>(L"BlankLastUsed")->value = L"Water";
        // The complete state before editing. Comparing it afterwards also catches a change to a
        // parameter that the test does not name.
        const std::wstring before = action->getState();
        // The first round enters the values and presses OK. The refusal brings a second round,
        // which checks the focus and cancels, so Edit returns false in every case.
        const bool accepted = Edit(*action, Poly::kTemplate, [&](ui::CWnd& dialog, int round) {
            if (round > 0) {
                EXPECT_TRUE(dialog.IsWindow()) << "a refused entry keeps the dialog open";
                // An editable combo takes the focus itself, its edit being its proxy.
                EXPECT_TRUE(Focused(dialog, c.focus) ||
                            dialog.widget()->focusWidget() == dialog.GetDlgItem(c.focus)->widget());
                return int(ui::IDCANCEL);
            }
            Type(dialog, Poly::kConcentration, "0.75");
            Type(dialog, Poly::kDensity, "0.9");
            Type(dialog, Solution::kArvFactor, c.arv);
            Click(dialog, Solution::kDivide);
            // The good entries and the two clicks all differ from the action's state on purpose: a
            // dialog that wrote them before finding the bad one would show up in the state
            // comparison.
            Click(dialog, ViscEditor::kWetTube);
            TypeBlank(dialog, c.blank);
            Type(dialog, KVViscEditor::kTargetTemperature, c.target);
            return int(ui::IDOK);
        });
        EXPECT_FALSE(accepted);
        // Stops here unless there is exactly one message, as the next line reads the first
        // element.
        ASSERT_EQ(m_messages.size(), 1u);
        EXPECT_EQ(m_messages[0], ModuleString(c.refusal));
        EXPECT_EQ(action->getState(), before) << "nothing is written before every entry is taken";
    }
}

TEST_F(PolymerEditorTest, TheSampleListOffersThePolymerActionsEachWithItsEditor) {
    // The cast to a reference throws if the driver is of another type, so the test cannot go on
    // with a wrong one.
    auto& tray = dynamic_cast<CTrayViscometer&>(*m_driver);
    // Index 1 gives the solution, 2 the solvent blank and 3 the known RV. The flags say which of
    // the three telling fields each editor shows.
    const struct {
        int index;
        unsigned description;
        int known, arv, blank; // the fields the editor shows
    } cases[] = {
        {1, CPolyvaneAction::kStrDescription, 0, 1, 1},
        {2, CPolyBlnkAction::kStrDescription, 0, 0, 0},
        {3, CPolyKnownAction::kStrDescription, 1, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        // As the sample menu gets its entries.
        std::unique_ptr<Action> action(tray.createSampleAction(c.index));
        EXPECT_EQ(action->getDescription(), LoadMiniLXString(c.description));
        // Only a view of the same object: the action above keeps the ownership, so both must be
        // used within this pass of the loop.
        auto* viscosity = dynamic_cast<CViscAction*>(action.get());
        ASSERT_NE(viscosity, nullptr);
        EXPECT_TRUE(Edit(*viscosity, Poly::kTemplate, [&](ui::CWnd& dialog, int) {
            EXPECT_EQ(Visible(dialog, Known::kKnownRV), c.known != 0);
            EXPECT_EQ(Visible(dialog, Solution::kArvFactor), c.arv != 0);
            EXPECT_EQ(Visible(dialog, Poly::kBlank), c.blank != 0);
            Type(dialog, Poly::kDensity, "0.95");
            // The solution and known RV editors need a blank. Left empty, it would be refused as
            // in the refusal test and the OK would not close the dialog.
            if (c.blank)
                TypeBlank(dialog, "Toluene");
            return int(ui::IDOK);
        }));
        EXPECT_DOUBLE_EQ(Value<double>(*viscosity, L"Density"), 0.95);
        EXPECT_TRUE(action->configured());
    }
}

// The ordering rule on plain strings, without a dialog: last used, then unity, then the stored
// names in their own order, none of them twice. An empty last used gives no row, and B with A, B,
// C stored gives B, Unity, A, C.
TEST(PolymerEditorChoices, BlankChoicesKeepTheirOrder) {
    const struct {
        std::wstring lastUsed;
        std::vector<std::wstring> stored, expected;
    } cases[] = {
        {L"", {L"A", L"B"}, {L"Unity", L"A", L"B"}},
        {L"Unity", {L"A"}, {L"Unity", L"A"}},
        {L"B", {L"A", L"B", L"C"}, {L"B", L"Unity", L"A", L"C"}},
        {L"typed", {}, {L"typed", L"Unity"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Poly::BlankChoices(c.lastUsed, L"Unity", c.stored), c.expected);
}

} // namespace
} // namespace MINI_LX
