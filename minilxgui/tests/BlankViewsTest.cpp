// The solvent blank windows on a simulated MiniLX over a State table in memory: the list and the
// shown blank, one deleted, all of a kind deleted with failures counted and said, a blank created
// and a name in use refused; pictures in English and Russian.

#include "minilx/actions/tests/MemoryStateStorage.h"
#include "minilxgui/ModuleResources.h"
#include "minilxgui/blanks/CSolventBlankVw.h"
#include "minilxgui/tests/TrayTestSupport.h"
#include "platform/system/Resources.h"
#include "platform/system/tests/UserLocaleScope.h"
#include "platform/ui/CListBox.h"
#include "platform/ui/ModalHook.h"
#include "platform/ui/TestSupport.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace MINI_LX {
namespace {

namespace ui = platform::ui;

// The tests read the first field back as the viscosity, the second as the efflux and the fifth as
// the density.
const std::wstring kMeasured = L"0.891234,89.120000,0.010000,0.500000,0.997000,2";
// Zeros in fields two to four and a closing 0 match the text the create window saves for a
// user-defined blank.
const std::wstring kUserDefined = L"0.653000,0.000000,0.000000,0.000000,0.789000,0";

std::wstring id(const std::wstring& name) { return name + L".miniPX Solvent Blank"; }

// The test framework makes a new fixture object for each test, so every test starts with its own
// table of two blanks, one measured and one user defined.
class BlankViewsTest : public test::MiniLXViewTest {
protected:
    void SetUp() override {
        MiniLXViewTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so without this check
        // the lines below would still run on a half-built fixture.
        if (HasFatalFailure())
            return;
        // At this level the delete buttons are enabled; another test lowers it to 10 and finds
        // them disabled.
        m_services->level = 50;
        m_states->rows[id(L"Toluene")] = {L"Blank", kMeasured};
        m_states->rows[id(L"Water (hand)")] = {L"Blank", kUserDefined};
        SetBlankStorage(m_states);
    }
    void TearDown() override {
        // The base teardown comes first, so the blank storage is still in place while it runs.
        MiniLXViewTest::TearDown();
        SetBlankStorage(nullptr);
    }
    // The views read the stored blanks: they open as soon as the driver is made.
    bool WaitsUntilReady() const override { return false; }
    // A failed ASSERT here ends only this helper: the failure is recorded, but the calling test
    // goes on.
    static void click(ui::CWnd& window, int id) {
        ui::CWnd* button = window.GetDlgItem(id);
        ASSERT_TRUE(button && button->widget());
        QTest::mouseClick(button->widget(), Qt::LeftButton);
    }
    static bool shown(ui::CWnd& window, int id) { return window.GetDlgItem(id)->IsWindowVisible(); }
    static bool enabled(ui::CWnd& window, int id) { return window.GetDlgItem(id)->IsWindowEnabled(); }
    // Selects by keystrokes rather than by setting the row, so the view reacts as it would to a
    // user. With the two seeded blanks, "Water (hand)" is row 1: Home, then one Down.
    static void select(CSolventBlankInfoVw& view, const std::wstring& name) {
        auto* list = view.GetDlgItemAs<ui::CListBox>(CSolventBlankInfoVw::kList);
        const int row = list->FindStringExact(-1, name);
        ASSERT_GE(row, 0);
        QWidget* widget = list->widget();
        // The keyboard moves the selection as a user does: Home, then down to the row.
        widget->setFocus();
        QTest::keyClick(widget, Qt::Key_Home);
        for (int i = 0; i < row; ++i)
            QTest::keyClick(widget, Qt::Key_Down);
        ASSERT_EQ(list->GetCurSel(), row);
    }
    static std::vector<std::wstring> listed(CSolventBlankInfoVw& view) {
        auto* list = view.GetDlgItemAs<ui::CListBox>(CSolventBlankInfoVw::kList);
        std::vector<std::wstring> names;
        for (int i = 0; i < list->GetCount(); ++i)
            names.push_back(list->GetText(i));
        return names;
    }
    // Keystrokes pass through the edit's own filtering, which SetDlgItemText is not used to test.
    // They add to the text already there, so a caller empties the field first when it wants to
    // replace it.
    static void type(ui::CWnd& view, int id, const QString& text) {
        QWidget* edit = view.GetDlgItem(id)->widget();
        edit->setFocus();
        QTest::keyClicks(edit, text);
    }

    // Shared with the blank storage, so a test can change rows or mark a key as failing while a
    // view is open.
    std::shared_ptr<test::MemoryStates> m_states = std::make_shared<test::MemoryStates>();
};

TEST_F(BlankViewsTest, ShowsAMeasuredBlankAsStoredAndAUserDefinedOneWithItsNote) {
    auto* view = open<CSolventBlankInfoVw, CSolventBlankInfoSvc>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(listed(*view), (std::vector<std::wstring>{L"Toluene", L"Water (hand)"}));
    // The first is shown at once, its fields as stored.
    EXPECT_EQ(view->GetDlgItemText(CSolventBlankInfoVw::kViscosity), L"0.891234");
    EXPECT_EQ(view->GetDlgItemText(CSolventBlankInfoVw::kEfflux), L"89.120000");
    EXPECT_EQ(view->GetDlgItemText(CSolventBlankInfoVw::kDensity), L"0.997000");
    EXPECT_TRUE(shown(*view, CSolventBlankInfoVw::kConstantC));
    EXPECT_FALSE(shown(*view, CSolventBlankInfoVw::kUserDefinedNote));
    EXPECT_TRUE(enabled(*view, CSolventBlankInfoVw::kDeleteOne));
    EXPECT_TRUE(enabled(*view, CSolventBlankInfoVw::kDeleteAll));
    EXPECT_NE(view->GetParentFrame()->GetTitle().find(L"View Solvent Blank Information ("), std::wstring::npos);

    select(*view, L"Water (hand)");
    EXPECT_EQ(view->GetDlgItemText(CSolventBlankInfoVw::kViscosity), L"0.653000");
    EXPECT_FALSE(shown(*view, CSolventBlankInfoVw::kConstantC));
    EXPECT_FALSE(shown(*view, CSolventBlankInfoVw::kEffluxLabel));
    EXPECT_TRUE(shown(*view, CSolventBlankInfoVw::kUserDefinedNote));

    // A blank that cannot be read is said, and nothing of it is shown.
    m_states->failing.insert(id(L"Toluene"));
    std::vector<std::wstring> texts;
    // The comma expression records the text and then yields IDOK as the pressed button, so no box
    // waits for a user.
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) { return texts.push_back(request.text), ui::IDOK; });
    select(*view, L"Toluene");
    EXPECT_EQ(texts, std::vector<std::wstring>{ModuleString(CSolventBlankInfoVw::kStrReadFailed)});
    EXPECT_EQ(view->GetDlgItemText(CSolventBlankInfoVw::kViscosity), L"");
}

TEST_F(BlankViewsTest, BelowTheManagerLevelTheViewOpensWithoutItsDeleteButtons) {
    // Set before the view opens. The stored fields must still be shown, as the level takes away
    // only the deletion.
    m_services->level = 10;
    auto* view = open<CSolventBlankInfoVw, CSolventBlankInfoSvc>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetDlgItemText(CSolventBlankInfoVw::kDensity), L"0.997000");
    EXPECT_FALSE(enabled(*view, CSolventBlankInfoVw::kDeleteOne));
    EXPECT_FALSE(enabled(*view, CSolventBlankInfoVw::kDeleteAll));
}

TEST_F(BlankViewsTest, DeletesTheShownBlankOnYesAndSaysAFailedDeletion) {
    auto* view = open<CSolventBlankInfoVw, CSolventBlankInfoSvc>();
    ASSERT_NE(view, nullptr);
    std::vector<std::wstring> texts;
    int answer = ui::IDNO;
    // The hook captures the answer by reference, so the test changes No to Yes below without
    // installing another hook.
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) { return texts.push_back(request.text), answer; });
    click(*view, CSolventBlankInfoVw::kDeleteOne);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find(L"\"Toluene\""), std::wstring::npos);
    EXPECT_EQ(m_states->rows.count(id(L"Toluene")), 1u); // No keeps it

    answer = ui::IDYES;
    m_states->failing.insert(id(L"Toluene"));
    click(*view, CSolventBlankInfoVw::kDeleteOne);
    // Three texts by now: the question answered No, the question answered Yes, and the failure
    // message at index 2.
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[2], ModuleString(CSolventBlankInfoVw::kStrDeleteFailed));
    EXPECT_EQ(listed(*view).size(), 2u);

    m_states->failing.clear();
    // The same blank is still selected after the failed attempt, so this click deletes it. The
    // view then shows the remaining blank, hence the viscosity 0.653000 below.
    click(*view, CSolventBlankInfoVw::kDeleteOne);
    EXPECT_EQ(m_states->rows.count(id(L"Toluene")), 0u);
    EXPECT_EQ(listed(*view), std::vector<std::wstring>{L"Water (hand)"});
    EXPECT_EQ(view->GetDlgItemText(CSolventBlankInfoVw::kViscosity), L"0.653000");
}

TEST_F(BlankViewsTest, DeleteAllRemovesTheChosenKindsAndSaysTheBlanksItCouldNotRemove) {
    struct Case {
        bool userDefined, measured;
        unsigned question;
        std::vector<std::wstring> left;
        bool xyleneShown; // "Xylene" cannot be read: its kind is unknown, and showing it fails
    };
    // In the first two cases a readable blank sorts before "Xylene" and is shown after the
    // deletion. In the third only "Xylene" is left, so showing it adds a read failure.
    const Case cases[] = {
        {false, true, CSolventBlankInfoVw::kStrAskDeleteMeasured, {L"Water (hand)", L"Xylene"}, false},
        {true, false, CSolventBlankInfoVw::kStrAskDeleteUserDefined, {L"Toluene", L"Xylene"}, false},
        {true, true, CSolventBlankInfoVw::kStrAskDeleteBoth, {L"Xylene"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.question);
        // The rows are written again for each case, because the previous one deleted some of them.
        m_states->rows[id(L"Toluene")] = {L"Blank", kMeasured};
        m_states->rows[id(L"Water (hand)")] = {L"Blank", kUserDefined};
        m_states->rows[id(L"Xylene")] = {L"Blank", kMeasured};
        m_states->failing = {id(L"Xylene")};
        auto* view = open<CSolventBlankInfoVw, CSolventBlankInfoSvc>();
        ASSERT_NE(view, nullptr);
        std::vector<std::wstring> texts;
        ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
            // Message boxes are recorded and answered Yes; what passes this test is the dialog
            // that chooses the kinds.
            if (request.kind != ui::ModalKind::Dialog)
                return texts.push_back(request.text), ui::IDYES;
            EXPECT_EQ(request.templateId, CSelectBlankTypeDlg::kTemplate);
            // The hook is asked again while the dialog stays open, so round 0 provokes the refusal
            // and a later round ticks the boxes of the case.
            if (request.round == 0)
                return ui::IDOK; // nothing chosen: said, and the dialog stays
            request.window->CheckDlgButton(CSelectBlankTypeDlg::kUserDefined, c.userDefined);
            request.window->CheckDlgButton(CSelectBlankTypeDlg::kMeasured, c.measured);
            return ui::IDOK;
        });
        click(*view, CSolventBlankInfoVw::kDeleteAll);
        // The order matters: the refusal, the question, then for the third case the read failure,
        // which comes before the deletion failure because the list is shown anew first.
        std::vector<std::wstring> expected{ModuleString(CSelectBlankTypeDlg::kStrNoneSelected),
                                           ModuleString(c.question)};
        if (c.xyleneShown)
            expected.push_back(ModuleString(CSolventBlankInfoVw::kStrReadFailed));
        expected.push_back(ModuleString(CSolventBlankInfoVw::kStrDeleteFailed));
        EXPECT_EQ(texts, expected);
        EXPECT_EQ(listed(*view), c.left);
        // Closes this view so that the next case opens a new one over the refilled rows.
        view->GetParentFrame()->DestroyWindow();
    }
}

TEST_F(BlankViewsTest, CreatesAUserDefinedBlankWithADecimalPointAndRefusesANameInUse) {
    // The user writes a decimal comma; the stored text keeps points.
    const char* saved = std::getenv("LC_NUMERIC");
    // Copied at once, because setenv below may invalidate the pointer that getenv returned.
    const std::string before = saved ? saved : "";
    platform::numbers::test::requireDecimalCommaLocale();
    ::setenv("LC_NUMERIC", platform::numbers::test::kDecimalCommaLocale, 1);
    // The destructor puts the variable back even when an ASSERT leaves the test early. An empty
    // value stands for one that was not set, and is unset again.
    struct Restore {
        std::string value;
        ~Restore() { value.empty() ? ::unsetenv("LC_NUMERIC") : ::setenv("LC_NUMERIC", value.c_str(), 1); }
    } restore{before};

    auto* view = open<CSolventBlankVw, CPVSolventBlankSvc>();
    ASSERT_NE(view, nullptr);
    std::vector<std::wstring> texts;
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) { return texts.push_back(request.text), ui::IDOK; });
    type(*view, CSolventBlankVw::kName, "Tol*uene");
    EXPECT_EQ(view->GetDlgItemText(CSolventBlankVw::kName), L"Toluene"); // "*" refused
    type(*view, CSolventBlankVw::kViscosity, "0,891");
    type(*view, CSolventBlankVw::kDensity, "0,997");
    click(*view, ui::IDOK);
    // Comparing the whole vector also proves that the decimal commas brought no message of their
    // own.
    EXPECT_EQ(texts, std::vector<std::wstring>{ModuleString(CSolventBlankVw::kStrNameTaken)});
    EXPECT_EQ(m_states->rows[id(L"Toluene")].second, kMeasured);

    view->SetDlgItemText(CSolventBlankVw::kName, L"");
    type(*view, CSolventBlankVw::kName, "Heptane");
    view->SetDlgItemText(CSolventBlankVw::kDensity, L"");
    click(*view, ui::IDOK); // an empty density keeps the window open
    // Looked up with count, since operator[] would insert the very row whose absence is checked.
    EXPECT_EQ(m_states->rows.count(id(L"Heptane")), 0u);
    type(*view, CSolventBlankVw::kDensity, "0,997");

    // A name whose blank cannot be read is not taken for a free one.
    m_states->failing.insert(id(L"Heptane"));
    click(*view, ui::IDOK);
    EXPECT_EQ(texts.back(), ModuleString(CSolventBlankVw::kStrSaveFailed));
    m_states->failing.clear();

    // The picture is taken before the click, because a successful save closes the window.
    saveImage(*view, "minilx_blank_create_filled.png");
    const std::size_t open = childCount();
    click(*view, ui::IDOK);
    // The typed "0,891" and "0,997" come back with points and six decimals, in fields one and
    // five; the fields the user cannot measure here stay zero.
    EXPECT_EQ(m_states->rows[id(L"Heptane")], (std::pair<std::wstring, std::wstring>{
                                                  L"Blank", L"0.891000,0.000000,0.000000,0.000000,0.997000,0"}));
    EXPECT_EQ(childCount(), open - 1); // saved: the window closes
}

TEST_F(BlankViewsTest, PicturesInEnglishAndRussian) {
    for (const char* language : {"en", "ru"}) {
        // The language is set before either window opens, so both are built with its texts. Each
        // window is destroyed before the next one opens, so neither carries over into the
        // following language.
        platform::resources::setLanguageOverride(language);
        auto* info = open<CSolventBlankInfoVw, CSolventBlankInfoSvc>();
        ASSERT_NE(info, nullptr);
        saveImage(*info, std::string("minilx_blank_info_") + language + ".png");
        select(*info, L"Water (hand)");
        saveImage(*info, std::string("minilx_blank_info_user_") + language + ".png");
        info->GetParentFrame()->DestroyWindow();
        auto* create = open<CSolventBlankVw, CPVSolventBlankSvc>();
        ASSERT_NE(create, nullptr);
        saveImage(*create, std::string("minilx_blank_create_") + language + ".png");
        create->GetParentFrame()->DestroyWindow();
    }
}

} // namespace
} // namespace MINI_LX
