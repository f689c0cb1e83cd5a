// "Import Concentration" with typed keys: a bottle found in a comma-separated file, and a missing
// file or bottle said with the dialog left open.

#include "minilxgui/ModuleResources.h"
#include "minilxgui/dialogs/CImportConcentration.h"
#include "platform/database/tests/ScratchDirectory.h"
#include "platform/system/Format.h"
#include "platform/system/Resources.h"
#include "platform/ui/ModalHook.h"
#include "platform/ui/TestSupport.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace MINI_LX {
namespace {

namespace ui = platform::ui;

class ImportConcentrationDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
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
            if (request.kind == ui::ModalKind::MessageBox)
                return outcome.said.push_back(request.text), ui::IDOK;
            if (request.round > 0)
                return ui::IDCANCEL;
            EXPECT_EQ(request.window->GetDlgItemText(CImportConcentration::kFile), L"previous.csv");
            QWidget* edit = request.window->GetDlgItem(CImportConcentration::kIndex)->widget();
            edit->setFocus();
            QTest::keyClicks(edit, index);
            request.window->SetDlgItemText(CImportConcentration::kFile, path);
            return ui::IDOK;
        });
        outcome.result = dialog.DoModal();
        outcome.concentration = dialog.GetConcentrationText();
        outcome.path = dialog.GetImportPath();
        return outcome;
    }

    const ScratchDirectory m_folder{"minilx_tests"};
    std::wstring m_csv = (m_folder / "bottles.csv").wstring();
};

TEST_F(ImportConcentrationDialogTest, TakesTheBottlesConcentrationAndThePath) {
    const Outcome outcome = run("7x", m_csv); // the edit takes digits only
    EXPECT_EQ(outcome.result, ui::IDOK);
    EXPECT_TRUE(outcome.said.empty());
    EXPECT_EQ(outcome.concentration, L"1.2500");
    EXPECT_EQ(outcome.path, m_csv);
}

TEST_F(ImportConcentrationDialogTest, AMissingFileOrBottleIsSaidAndTheDialogStays) {
    const std::wstring missing = (m_folder / "none.dat").wstring();
    struct Case {
        QString index;
        std::wstring path, said;
    };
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
    EXPECT_EQ(outcome.result, ui::IDCANCEL);
    EXPECT_TRUE(outcome.said.empty());
}

TEST_F(ImportConcentrationDialogTest, PicturesInEnglishAndRussian) {
    for (const char* language : {"en", "ru"}) {
        platform::resources::setLanguageOverride(language);
        CImportConcentration dialog(m_csv);
        ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
            std::filesystem::create_directories(ORVANTA_ARTIFACT_DIR);
            ui::saveWindowImage(*request.window,
                                std::string(ORVANTA_ARTIFACT_DIR "/minilx_import_concentration_") + language + ".png");
            return ui::IDCANCEL;
        });
        dialog.DoModal();
    }
    platform::resources::setLanguageOverride("");
}

} // namespace
} // namespace MINI_LX
