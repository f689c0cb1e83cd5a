// "Import Concentration" with typed keys: a bottle found in a comma-separated file, and a missing
// file or bottle said with the dialog left open.

#include "minilxgui/ModuleResources.h"
#include "minilxgui/dialogs/CImportConcentration.h"
#include "platform/database/tests/ScratchDirectory.h"
#include "platform/system/Format.h"
#include "platform/system/Resources.h"
#include "platform/ui/ModalHook.h"
#include "platform/ui/TestSupport.h"

#include <QLabel>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace MINI_LX {
namespace {

namespace ui = platform::ui;

// Drives the modal "Import Concentration" dialog through a hook that plays the user, then checks
// what the dialog hands back. The run helper types an index, sets a path and presses OK once;
// message boxes are recorded and acknowledged, and a dialog that asks again is cancelled, so a
// refused OK shows up as IDCANCEL. Each test gets its own fixture with a freshly written bottle
// file. The last test uses its own hook instead, comparing control positions and texts while the
// window is open in two languages.
class ImportConcentrationDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a dialog reads it. The row of bottle 7 has an empty date and seven
        // fields against the header's six: its 0.0125 stands one place past the Concentration
        // heading, where the sixth field is "d".
        std::ofstream(std::filesystem::path(m_csv)) << "Bottle,Date,Time,Operator,Solvent,Concentration\n"
                                "3,2024-01-05,10:02,AK,water,0.0050\n"
                                "7,,a,b,c,d,0.0125\n";
    }
    struct Outcome {
        std::intptr_t result = 0;
        std::vector<std::wstring> said;
        std::wstring concentration, path;
    };
    // Types the index and the path into the dialog, presses OK, and cancels when it stays open.
    Outcome run(const QString& index, const std::wstring& path) {
        Outcome outcome;
        CImportConcentration dialog(L"previous.csv");
        ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
            // The comma operator records the text and then yields IDOK as the hook's answer, since
            // push_back itself returns nothing.
            if (request.kind == ui::ModalKind::MessageBox)
                return outcome.said.push_back(request.text), ui::IDOK;
            // A later round means the first OK did not close the dialog; without this cancel the
            // same input would be tried again and again.
            if (request.round > 0)
                return ui::IDCANCEL;
            EXPECT_EQ(request.window->GetDlgItemText(CImportConcentration::kFile), L"previous.csv");
            QWidget* edit = request.window->GetDlgItem(CImportConcentration::kIndex)->widget();
            edit->setFocus();
            // Key events pass through the edit's own input filter, which setting the text directly
            // might not exercise; the path below needs no such check.
            QTest::keyClicks(edit, index);
            request.window->SetDlgItemText(CImportConcentration::kFile, path);
            return ui::IDOK;
        });
        outcome.result = dialog.DoModal();
        outcome.concentration = dialog.GetConcentrationText();
        outcome.path = dialog.GetImportPath();
        return outcome;
    }

    // Must stay declared before the path below, whose initializer uses it: members are initialized
    // in declaration order.
    const ScratchDirectory m_folder{"minilx_tests"};
    std::wstring m_csv = (m_folder / "bottles.csv").wstring();
};

TEST_F(ImportConcentrationDialogTest, TakesTheBottlesConcentrationAndThePath) {
    const Outcome outcome = run("7x", m_csv); // the edit takes digits only
    EXPECT_EQ(outcome.result, ui::IDOK);
    EXPECT_TRUE(outcome.said.empty());
    // The file's 0.0125 comes back multiplied by 100 with four decimals.
    EXPECT_EQ(outcome.concentration, L"1.2500");
    EXPECT_EQ(outcome.path, m_csv);
}

TEST_F(ImportConcentrationDialogTest, AMissingFileOrBottleIsSaidAndTheDialogStays) {
    const std::wstring missing = (m_folder / "none.dat").wstring();
    struct Case {
        QString index;
        std::wstring path, said;
    };
    // Index 7 exists but its file does not; the file exists but has no bottle 8. The second text
    // is built by replacing the two characters of "%s" with the index.
    const Case cases[] = {
        {"7", missing, platform::format::formatW(std::locale::classic(), ModuleString(311), missing)},
        {"8", m_csv, ModuleString(312).replace(ModuleString(312).find(L"%s"), 2, L"8")},
    };
    for (const Case& c : cases) {
        const Outcome outcome = run(c.index, c.path);
        EXPECT_EQ(outcome.result, ui::IDCANCEL);
        EXPECT_EQ(outcome.said, std::vector<std::wstring>{c.said});
        EXPECT_EQ(outcome.path, L"previous.csv"); // the path of the last OK
    }
}

TEST_F(ImportConcentrationDialogTest, AnEmptyIndexKeepsTheDialogOpenWithoutReadingTheFile) {
    const Outcome outcome = run("", L"");
    // The hook cancels only from its second round on, so this result proves that the first OK was
    // refused, here without a message.
    EXPECT_EQ(outcome.result, ui::IDCANCEL);
    EXPECT_TRUE(outcome.said.empty());
}

// The label on the control's left whose line runs through the control's middle; null without one.
const QLabel* LabelBefore(const QWidget& control) {
    // Geometry is relative to the parent, so only siblings can be compared; hence the search
    // through direct children.
    const QRect field = control.geometry();
    const QLabel* found = nullptr;
    for (const QLabel* label :
         control.parentWidget()->findChildren<const QLabel*>(Qt::FindDirectChildrenOnly)) {
        const QRect at = label->geometry();
        // Of several matching labels the one with the greatest left edge wins, that is the
        // nearest. A QRect's right edge is left + width - 1: a label at 10 with width 50 ends at
        // 59 and passes for a field starting at 60.
        if (!label->isHidden() && at.right() < field.left() && at.top() <= field.center().y() &&
            at.bottom() >= field.center().y() && (!found || at.left() > found->geometry().left()))
            found = label;
    }
    return found;
}

// Tests whether the middle of b falls within the height of a, so controls of different heights
// still match. The order of arguments matters, and both need the same parent.
bool SameLine(const QWidget& a, const QWidget& b) {
    return a.geometry().top() <= b.geometry().center().y() &&
           a.geometry().bottom() >= b.geometry().center().y();
}

bool LeftOf(const QWidget& a, const QWidget& b) {
    return a.geometry().right() < b.geometry().left();
}

bool Above(const QWidget& a, const QWidget& b) {
    return a.geometry().bottom() < b.geometry().top();
}

// What the picture is for: the bottle's index beside its label, the file beside its label with the
// browse button after it, OK and Cancel side by side below them, in the user's language; nothing
// cut, outside the window or on another control.
TEST_F(ImportConcentrationDialogTest, PicturesInEnglishAndRussian) {
    struct Case {
        const char* language;
        QString index, file, cancel;
    };
    const Case cases[] = {
        {"en", "Sample Bottle Index (1 - 999999) :", "File :", "Cancel"},
        {"ru", QString::fromUtf8("Номер флакона (1 - 999999) :"), QString::fromUtf8("Файл :"),
         QString::fromUtf8("Отмена")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        platform::resources::setLanguageOverride(c.language);
        CImportConcentration dialog(m_csv);
        // Set only at the end of the hook, so a dialog that never opened, or one left early, fails
        // the test instead of passing unchecked.
        bool looked = false;
        ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
            std::filesystem::create_directories(ORVANTA_ARTIFACT_DIR);
            ui::saveWindowImage(*request.window,
                                std::string(ORVANTA_ARTIFACT_DIR "/minilx_import_concentration_") +
                                    c.language + ".png");
            const auto control = [&](int id) { return request.window->GetDlgItem(id)->widget(); };
            const QWidget &index = *control(CImportConcentration::kIndex),
                          &file = *control(CImportConcentration::kFile),
                          &browse = *control(CImportConcentration::kBrowse), &ok = *control(ui::IDOK),
                          &cancel = *control(ui::IDCANCEL);
            EXPECT_EQ(ui::layoutFaults(index.parentWidget()), std::vector<std::string>{});
            const QLabel* indexLabel = LabelBefore(index);
            const QLabel* fileLabel = LabelBefore(file);
            // The labels are dereferenced below. An ASSERT macro cannot be used here, because its
            // bare return does not fit a lambda that returns a value.
            if (!indexLabel || !fileLabel) {
                ADD_FAILURE() << "a field without its label";
                return ui::IDCANCEL;
            }
            EXPECT_EQ(ui::shownText(indexLabel), c.index);
            EXPECT_EQ(ui::shownText(fileLabel), c.file);
            EXPECT_EQ(ui::shownText(&cancel), c.cancel);
            EXPECT_TRUE(SameLine(file, browse) && LeftOf(file, browse));
            EXPECT_TRUE(Above(index, file) && Above(*indexLabel, *fileLabel));
            EXPECT_TRUE(SameLine(ok, cancel) && LeftOf(ok, cancel));
            EXPECT_TRUE(Above(file, ok) && Above(browse, cancel));
            EXPECT_EQ(request.window->GetDlgItemText(CImportConcentration::kFile), m_csv);
            looked = true;
            return ui::IDCANCEL;
        });
        dialog.DoModal();
        EXPECT_TRUE(looked);
    }
    // The override is not tied to the loop's scope; without this call Russian would stay set for
    // later tests in the same process.
    platform::resources::setLanguageOverride("");
}

} // namespace
} // namespace MINI_LX
