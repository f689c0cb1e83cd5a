// After the data folder set-up, View Analysis lists the error export under "Data Export" and the
// error log under "Reports", and the analysis manager opens each, built as the program loads it,
// over the new samples.mdb under the program's main window.

#include "mainprogram/setup/DataFolderSetup.h"

#include "appcore/analysis/Analysis.h"
#include "appcore/analysis/AnalysisManager.h"
#include "appcore/database/AnalysisArchive.h"
#include "appcore/database/ArchiveManager.h"
#include "appcore/dialogs/CAnalysisTypeDlg.h"
#include "appcore/security/PasswordHash.h"
#include "appcore/tests/CoreUiTestSupport.h"
#include "platform/database/Connection.h"
#include "platform/database/Statement.h"
#include "platform/system/Messages.h"
#include "platform/system/Modules.h"
#include "platform/system/Registry.h"
#include "platform/ui/CListView.h"
#include "platform/ui/CTreeCtrl.h"
#include "platform/ui/ModalHook.h"
#include "plugins/framework/tests/FrameworkTestSupport.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <gtest/gtest.h>

#include <algorithm>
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

// The package is the text of a branch in the dialog's tree, the type the text of an item below it,
// and the library the module file the choice must return.
struct Plugin {
    const wchar_t* package;
    const wchar_t* type;
    const wchar_t* library;
};
const Plugin kErrorExport{L"Data Export", L"Error Export", L"errexport.dll"};
const Plugin kErrorLog{L"Reports", L"Error Log", L"erranalysis.dll"};

// An unset or empty variable falls back to the "bin" folder beside the program's own folder:
// build/tests leads to build/bin.
std::filesystem::path outputFolder() {
    const char* dir = std::getenv("ORVANTA_TEST_BINARY_DIR");
    return dir && *dir ? std::filesystem::path(dir) : platform::modules::programFolder().parent_path() / "bin";
}

using frameworktest::fileText;

// Sets one limit of thirty seconds for results that appear only some time after an analysis has
// been opened.
bool runUntil(const std::function<bool()>& condition) {
    return frameworktest::runUntil(condition, std::chrono::seconds(30));
}

// The folder, registry and database are made once for the suite, so the tests share them and each
// stores its settings under an identifier of its own.
class ErrorPluginsRegistrationTest : public coretest::UiTest {
protected:
    // The order counts: the home folder is set before the registry and database are prepared, and
    // the database exists before its thread starts and before the error is inserted.
    static void SetUpTestSuite() {
        // mkdtemp writes the unique name over the six X characters in place, which is why the
        // pattern is a modifiable string.
        std::string pattern = (std::filesystem::temp_directory_path() / "orvanta-errors-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        s_home = pattern;
        ::setenv("ORVANTA_HOME", s_home.c_str(), 1);
        platform::registry::resetForTests();
        platform::modules::setModuleFolder(outputFolder());
        APPCORE::PasswordHash::useMinimalCostForTests(true);
        DataFolderSetup::prepareRegistry();
        DataFolderSetup::createDatabase(L"Manager", L"Viscous-1");
        GetArchiveManager()->startDatabaseThread();
        platform::database::Connection connection(DataFolderSetup::databaseFile());
        // One error, ten minutes old in local time, lies inside the one-hour windows of both
        // analyses below. Being the only row inserted, it lets them check for exact output.
        platform::database::Statement(connection, "INSERT INTO Errors (Timestamp, Reason, InstrumentType, Tray) "
                                                  "VALUES (datetime('now', 'localtime', '-10 minutes'), "
                                                  "'Bath cold', 'TLX62', 1)")
            .step();
    }
    static void TearDownTestSuite() {
        platform::modules::setModuleFolder({});
        // With an error code remove_all reports a failure instead of throwing, so a leftover file
        // cannot fail the suite.
        std::error_code ignored;
        std::filesystem::remove_all(s_home, ignored);
    }

    static inline std::filesystem::path s_home;
};

} // namespace

TEST_F(ErrorPluginsRegistrationTest, ViewAnalysisOffersTheErrorPlugins) {
    for (const Plugin& plugin : {kErrorExport, kErrorLog}) {
        // The trace shows the length of the type's name, which is enough to tell the two apart: 12
        // for "Error Export", 9 for "Error Log".
        SCOPED_TRACE(std::wstring(plugin.type).size());
        // Starts afresh for each plugin, so that finding the first cannot count for the second.
        bool listed = false;
        // The "Choose Analysis" dialog: the package's branch holds the type; choosing it gives its library.
        ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
            // A modal request other than the expected dialog is cancelled, so the test never waits
            // for a user.
            if (request.kind != ui::ModalKind::Dialog || request.templateId != CAnalysisTypeDlg::kTemplateId)
                return int(ui::IDCANCEL);
            auto* tree = request.window->GetDlgItemAs<ui::CTreeCtrl>(CAnalysisTypeDlg::kTypeTreeId);
            // Walks the top-level branches and, within the matching package only, its children;
            // the same type under another package would not count.
            for (ui::HTREEITEM package = tree->GetRootItem(); package; package = tree->GetNextSiblingItem(package)) {
                if (tree->GetItemText(package) != plugin.package)
                    continue;
                for (ui::HTREEITEM type = tree->GetChildItem(package); type; type = tree->GetNextSiblingItem(type)) {
                    if (tree->GetItemText(type) == plugin.type) {
                        listed = true;
                        tree->SelectItem(type);
                    }
                }
            }
            // Without a match the dialog is cancelled, not accepted with whatever happens to be
            // selected.
            return int(listed ? ui::IDOK : ui::IDCANCEL);
        });
        std::wstring library, type, configurationId;
        bool viewExisting = false;
        ASSERT_TRUE(GetAnalysisManager()->chooseAnalysis(library, type, configurationId, viewExisting));
        EXPECT_TRUE(listed);
        EXPECT_EQ(library, plugin.library);
        EXPECT_EQ(type, plugin.type);
    }
}

TEST_F(ErrorPluginsRegistrationTest, TheAnalysisManagerOpensTheErrorExportOverTheDatabase) {
    // Answers No to whatever modal question comes up while the analysis is opened, run or closed.
    ui::ScopedModalHook hook([](ui::ModalRequest&) { return int(ui::IDNO); });
    // The port is a file inside the suite's folder, so it is removed with that folder.
    const std::filesystem::path port = s_home / "errors.txt";
    // A moving window of one hour with one file port.
    const std::wstring settings = L"1\t\v" + port.wstring() + L"\t\v9600,n,8,1,0\t\v2\t\vERRORS;\t\v[ERR,%s];\t\v\t\v"
                                  L"\v\v\v\v0.041666666666667\v1\v0\v";
    // The settings must be stored before the analysis is opened, under the same identifier and
    // type that openAnalysis is given.
    GetAnalysisArchive()->storeState(L"Test.Error Export", kErrorExport.type, settings);
    Analysis* analysis = GetAnalysisManager()->openAnalysis(kErrorExport.library, kErrorExport.type,
                                                            L"Test.Error Export", false);
    ASSERT_NE(analysis, nullptr);
    EXPECT_EQ(analysis->GetType(), kErrorExport.type);
    EXPECT_NE(GetAnalysisManager()->getAnalysisWindow(analysis), nullptr);
    // The file should hold the heading "ERRORS;" once, then "[ERR,%s];" filled with the single
    // error's reason, "Bath cold;". On failure the message shows what the file held.
    EXPECT_TRUE(runUntil([&] { return fileText(port) == "ERRORS;Bath cold;"; })) << fileText(port);
    GetAnalysisManager()->closeAnalysis(analysis);
}

TEST_F(ErrorPluginsRegistrationTest, TheAnalysisManagerOpensTheErrorLogOverTheDatabase) {
    ui::ScopedModalHook hook([](ui::ModalRequest&) { return int(ui::IDNO); });
    // The last hour, the error's columns by default.
    GetAnalysisArchive()->storeState(L"Test.Error Log", kErrorLog.type,
                                     L"\v\v\v\v0.041666666666667\v1\v1\v0\v0\v0\v0\v1\v1\v1\v1\v");
    // The identifier is the one the settings were stored under just above.
    Analysis* analysis = GetAnalysisManager()->openAnalysis(kErrorLog.library, kErrorLog.type, L"Test.Error Log", false);
    ASSERT_NE(analysis, nullptr);
    EXPECT_EQ(analysis->GetType(), kErrorLog.type);
    ui::CWnd* frame = GetAnalysisManager()->getAnalysisWindow(analysis);
    ASSERT_NE(frame, nullptr);
    // The table is looked up as the frame's first pane; the cast gives null if that pane is
    // another kind of window, and the assertion below stops the test.
    auto* table = dynamic_cast<ui::CListView*>(frame->GetDlgItem(ui::AFX_IDW_PANE_FIRST));
    ASSERT_NE(table, nullptr);
    // Rows may arrive after the window has opened, so the count is awaited before a cell is read.
    EXPECT_TRUE(runUntil([&] { return table->GetListCtrl().GetItemCount() == 1; }));
    EXPECT_EQ(table->GetListCtrl().GetItemText(0, 0), L"Bath cold");
    GetAnalysisManager()->closeAnalysis(analysis);
}
