// After the data folder set-up, View Analysis lists every export plug-in under "Data Export" and the
// analysis manager opens each, built as the program loads it, over the new samples.mdb: a saved
// configuration with a file port, whose header the export's first pass writes, and a new
// configuration, whose sheet the export shows with its pages whatever resources are current; and a
// configuration saved on a full disk, which the save says.

#include "mainprogram/setup/DataFolderSetup.h"

#include "appcore/analysis/Analysis.h"
#include "appcore/analysis/AnalysisManager.h"
#include "appcore/analysis/AnalysisPackages.h"
#include "appcore/database/AnalysisArchive.h"
#include "appcore/database/ArchiveManager.h"
#include "appcore/dialogs/CAnlysSave.h"
#include "appcore/security/PasswordHash.h"
#include "platform/system/Messages.h"
#include "platform/system/Modules.h"
#include "platform/system/Registry.h"
#include "platform/system/Resources.h"
#include "platform/database/Connection.h"
#include "platform/ui/CMDIChildWnd.h"
#include "platform/ui/CMDIFrameWnd.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/ModalHook.h"
#include "plugins/framework/tests/FrameworkTestSupport.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace ui = platform::ui;

namespace {

// One line per export plug-in the set-up registers.
struct Export {
    const wchar_t* type;
    const wchar_t* library;
};
const Export kExports[] = {
    {L"VI Export", L"viexport.dll"},
    {L"Polymer Export", L"polyexport.dll"},
    {L"Sample Export", L"stdexport.dll"},
};

std::filesystem::path outputFolder() {
    const char* dir = std::getenv("ORVANTA_TEST_BINARY_DIR");
    return dir && *dir ? std::filesystem::path(dir) : platform::modules::programFolder().parent_path() / "bin";
}

using frameworktest::fileText;

// state_disk_full(): fails as a write on a full disk does while g_diskFull is set. Every connection
// the process opens has it, the database thread's included; the trigger that calls it lives in the
// file.
std::atomic<bool> g_diskFull{false};

void stateDiskFull(sqlite3_context* context, int, sqlite3_value**) {
    if (g_diskFull) {
        sqlite3_result_error(context, "database or disk is full", -1);
        sqlite3_result_error_code(context, SQLITE_FULL);
    } else {
        sqlite3_result_null(context);
    }
}

int addStateDiskFull(sqlite3* connection, const char**, const sqlite3_api_routines*) {
    return sqlite3_create_function(connection, "state_disk_full", 0, SQLITE_UTF8, nullptr, stateDiskFull, nullptr,
                                   nullptr);
}

bool runUntil(const std::function<bool()>& condition) {
    return frameworktest::runUntil(condition, std::chrono::seconds(30));
}

// A moving window with one file port whose header is "H:" and the export's type; the two sample
// export flags after the sixteen shared fields, which the other exports do not read.
std::wstring configuration(const std::filesystem::path& port, const std::wstring& type) {
    return L"1\t\v" + port.wstring() + L"\t\v9600,n,8,1,0\t\v2\t\vH:" + type + L"\t\v[ID,%s]\t\v\t\v\v\v\v\v\v\v"
           L"0.041666666666667\v1\v1\v0\v1\v";
}

class ExportRegistrationTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvanta-exports-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        s_home = pattern;
        ::setenv("ORVANTA_HOME", s_home.c_str(), 1);
        platform::registry::resetForTests();
        platform::modules::setModuleFolder(outputFolder());
        APPCORE::PasswordHash::useMinimalCostForTests(true);
        DataFolderSetup::prepareRegistry();
        DataFolderSetup::createDatabase(L"Manager", L"Viscous-1");
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(addStateDiskFull));
        GetArchiveManager()->startDatabaseThread();
        platform::database::Connection(APPCORE::ArchiveDatabaseFile(GetArchiveManager()->getArchiveDirectory()))
            .execute("CREATE TRIGGER StateDiskFull BEFORE INSERT ON State BEGIN SELECT state_disk_full(); END;");
    }
    static void TearDownTestSuite() {
        platform::modules::setModuleFolder({});
        // The data folder is the suite's own: gone with it, so a run by hand leaves its TMPDIR empty.
        GetArchiveManager()->stopDatabaseThread();
        std::error_code ignored;
        std::filesystem::remove_all(s_home, ignored);
    }

    // The program's main window, in which the analysis windows open.
    void SetUp() override {
        m_mainFrame = new ui::CMDIFrameWnd(); // frames delete themselves
        ASSERT_TRUE(m_mainFrame->LoadFrame(0));
        m_application.m_pMainWnd = m_mainFrame;
    }
    void TearDown() override {
        for (ui::CMDIChildWnd* child : m_mainFrame->MDIGetChildren())
            child->DestroyWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_application.m_pMainWnd = nullptr;
        m_mainFrame->DestroyWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    ui::CWinApp m_application;
    ui::CMDIFrameWnd* m_mainFrame = nullptr;

    static inline std::filesystem::path s_home;
};

} // namespace

TEST_F(ExportRegistrationTest, ViewAnalysisListsEveryExportUnderDataExport) {
    std::vector<std::wstring> packages;
    ASSERT_TRUE(APPCORE::listAnalysisPackages(packages));
    EXPECT_NE(std::find(packages.begin(), packages.end(), L"Data Export"), packages.end());
    std::vector<std::wstring> types;
    ASSERT_TRUE(APPCORE::listAnalysisTypes(L"Data Export", types));
    for (const Export& e : kExports) {
        SCOPED_TRACE(std::wstring(e.type).size());
        EXPECT_NE(std::find(types.begin(), types.end(), e.type), types.end());
        std::wstring library;
        EXPECT_TRUE(APPCORE::readAnalysisLibrary(L"Data Export", e.type, library));
        EXPECT_EQ(library, e.library);
    }
}

TEST_F(ExportRegistrationTest, TheAnalysisManagerOpensEachExportOverTheDatabase) {
    // A question (no data, closing) is answered No.
    ui::ScopedModalHook hook([](ui::ModalRequest&) { return int(ui::IDNO); });
    for (const Export& e : kExports) {
        const std::wstring type = e.type;
        SCOPED_TRACE(std::string(type.begin(), type.end()));
        const std::filesystem::path port = s_home / (std::string(type.begin(), type.end()) + ".txt");
        const std::wstring id = L"Test." + type;
        GetAnalysisArchive()->storeState(id, type, configuration(port, type));
        Analysis* analysis = GetAnalysisManager()->openAnalysis(e.library, type, id, false);
        ASSERT_NE(analysis, nullptr);
        EXPECT_EQ(analysis->GetType(), type);
        EXPECT_NE(GetAnalysisManager()->getAnalysisWindow(analysis), nullptr);
        const std::string header = "H:" + std::string(type.begin(), type.end());
        EXPECT_TRUE(runUntil([&] { return fileText(port) == header; })) << fileText(port);
        GetAnalysisManager()->closeAnalysis(analysis);
    }
}

TEST_F(ExportRegistrationTest, ANewConfigurationOfEachExportShowsItsSheet) {
    for (const Export& e : kExports) {
        const std::wstring type = e.type;
        SCOPED_TRACE(std::string(type.begin(), type.end()));
        int sheets = 0;
        ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
            if (request.kind == ui::ModalKind::PropertySheet)
                ++sheets;
            return int(ui::IDCANCEL);
        });
        // Cancelled: nothing opens.
        EXPECT_EQ(GetAnalysisManager()->openAnalysis(e.library, type, L"", false), nullptr);
        EXPECT_EQ(sheets, 1);
    }
}

// Saving an export's configuration on a full disk stores nothing, keeps the save dialog open and says
// why, in the user's language (the database thread, which keeps the texts, starts in it).
TEST_F(ExportRegistrationTest, AConfigurationSavedOnAFullDiskSaysTheDiskIsFull) {
    const std::wstring type = L"Sample Export";
    GetAnalysisArchive()->storeState(L"Test." + type, type, configuration(s_home / "full-disk.txt", type));
    const struct {
        const char* language;
        std::wstring said;
    } cases[] = {
        {"en", L"Unable to store Full.Sample Export: the disk of the database is full."},
        {"ru", L"Не удалось сохранить Full.Sample Export: диск базы данных заполнен."},
        {"fr", L"Impossible d'enregistrer Full.Sample Export : le disque de la base de données est plein."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        platform::resources::setLanguageOverride(c.language);
        GetArchiveManager()->stopDatabaseThread();
        GetArchiveManager()->startDatabaseThread();
        std::vector<std::wstring> boxes;
        int rounds = 0;
        ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
            if (request.kind == ui::ModalKind::MessageBox) {
                boxes.push_back(request.text);
                return int(ui::IDOK);
            }
            if (request.kind != ui::ModalKind::Dialog || request.templateId != CAnlysSave::kTemplateId)
                return int(ui::IDNO);
            if (rounds++ > 0)
                return int(ui::IDCANCEL); // the save failed: the dialog stayed open
            request.window->SetDlgItemText(CAnlysSave::kNameId, L"Full");
            return int(ui::IDOK);
        });
        Analysis* analysis = GetAnalysisManager()->openAnalysis(L"stdexport.dll", type, L"Test." + type, false);
        ASSERT_NE(analysis, nullptr);
        g_diskFull = true;
        GetAnalysisArchive()->saveConfigurationAs(analysis);
        g_diskFull = false;
        EXPECT_EQ(rounds, 2);
        EXPECT_EQ(boxes, std::vector<std::wstring>{c.said});
        std::vector<std::wstring> names;
        GetAnalysisArchive()->listStates(names, type);
        EXPECT_EQ(std::count(names.begin(), names.end(), L"Full"), 0);
        GetAnalysisManager()->closeAnalysis(analysis);
    }
    platform::resources::setLanguageOverride("");
}
