// The set-up registers the sample-run report: View Analysis lists it under "Reports", and the
// analysis manager loads the plug-in and opens a stored configuration of it over samples.mdb.

#include "appcore/analysis/CAnalysisManager.h"
#include "appcore/common/EntryPoints.h"
#include "appcore/database/AnalysisArchive.h"
#include "appcore/dialogs/CAnalysisTypeDlg.h"
#include "appcore/tests/ArchiveTestSupport.h"
#include "mainprogram/setup/DataFolderSetup.h"
#include "platform/database/Transaction.h"
#include "platform/system/Modules.h"
#include "platform/ui/CListView.h"
#include "platform/ui/CMDIChildWnd.h"
#include "platform/ui/CMDIFrameWnd.h"
#include "platform/ui/CTreeCtrl.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/ModalHook.h"
#include "platform/ui/ResourceModuleScope.h"
#include "plugins/framework/CAnalysisTable.h"
#include "plugins/framework/tests/FrameworkTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace ui = platform::ui;
using archivetest::TestHome;

namespace {

// One text serves as the tree item looked for, the type the dialog has to return, the type handed
// to the manager and the tail of the stored configuration's id.
constexpr wchar_t kType[] = L"TLX Analysis";

TEST(TLXAnalysisRegistrationTest, ViewAnalysisOffersTheReportAndTheManagerOpensIt) {
    TestHome::instance().recreateDatabase();
    {
        // The connection lives only inside this block, so it is gone before the report reads the
        // database for itself.
        platform::database::Connection connection = TestHome::instance().open();
        // A Known Viscosity of 0 makes this an ordinary run, the non-zero average keeps it in the
        // report's query, and the January stamp puts it inside the window of the configuration
        // stored below.
        platform::database::Statement(connection,
                                      "INSERT INTO Samples (s_GUID, \"VI Low GUID\", Timestamp, Description, "
                                      "\"Known Viscosity\", \"Average Viscosity\", Valid) VALUES "
                                      "('{A}', '{A}', '2026-01-10 09:00:00', 'REG-1', 0, 12.5, 1)")
            .step();
    }
    const char* binaries = std::getenv("ORVANTA_TEST_BINARY_DIR");
    // An unset or empty variable falls back to the bin folder beside the program's own: a test run
    // from build/tests looks in build/bin.
    platform::modules::setModuleFolder(binaries && *binaries ? std::filesystem::path(binaries)
                                                             : platform::modules::programFolder().parent_path() / "bin");
    DataFolderSetup::prepareRegistry();

    ui::CWinApp application;
    auto* main = new ui::CMDIFrameWnd(); // frames delete themselves
    ASSERT_TRUE(main->LoadFrame(0));
    application.m_pMainWnd = main;
    // A table whose frame goes calls this to close its analysis. Doing nothing here leaves the
    // closing to the manager's closeAnalysis below.
    CAnalysisTable::setCloseAnalysis([](Analysis*) {});

    // View Analysis: the tree of packages and types.
    std::wstring library, type;
    {
        ui::ResourceModuleScope resources(platform::resources::findModule("appcore"));
        bool listed = false;
        // The hook plays the user. It runs inside DoModal, selects the report in the tree, chooses
        // a new analysis and answers OK; another kind of modal request is cancelled.
        ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
            if (request.kind != ui::ModalKind::Dialog)
                return int(ui::IDCANCEL);
            auto* tree = request.window->GetDlgItemAs<ui::CTreeCtrl>(CAnalysisTypeDlg::kTypeTreeId);
            for (ui::HTREEITEM package = tree->GetRootItem(); package; package = tree->GetNextSiblingItem(package)) {
                if (tree->GetItemText(package) != L"Reports")
                    continue;
                for (ui::HTREEITEM item = tree->GetChildItem(package); item; item = tree->GetNextSiblingItem(item)) {
                    if (tree->GetItemText(item) == kType) {
                        listed = true;
                        tree->SelectItem(item);
                    }
                }
            }
            request.window->CheckRadioButton(CAnalysisTypeDlg::kOpenSelectedId, CAnalysisTypeDlg::kNewId,
                                             CAnalysisTypeDlg::kNewId);
            return int(ui::IDOK);
        });
        CAnalysisTypeDlg dialog(GetAnalysisArchive());
        dialog.DoModal();
        EXPECT_TRUE(listed);
        library = dialog.library();
        type = dialog.type();
    }
    // The dialog's answers are the same library and type that openAnalysis is given below.
    EXPECT_EQ(library, L"tlxanalysis.dll");
    EXPECT_EQ(type, kType);

    // A stored configuration, opened by the manager as the main program opens it.
    const std::wstring id = std::wstring(L"Daily.") + kType;
    // The id comes out as "Daily.TLX Analysis". The window is January 2026 and the first column is
    // Sample ID, which is why cell (0, 0) is expected to read REG-1.
    GetAnalysisArchive()->storeState(id, kType,
                                     L"\v\v\v\v01/01/2026 00:00:00\v01/31/2026 23:59:59\v0\v1\v1\v0.04\v0.35\v0\v0\v"
                                     L"[Sample ID,,,][KV,4,1,(mm2/s)]\v3.00\v");
    CAnalysisManager manager(GetAnalysisArchive());
    Analysis* analysis = manager.openAnalysis(L"tlxanalysis.dll", kType, id, false);
    ASSERT_NE(analysis, nullptr);
    EXPECT_EQ(analysis->GetType(), kType);
    const std::vector<ui::CMDIChildWnd*> children = main->MDIGetChildren();
    ASSERT_EQ(children.size(), 1u);
    auto* table = dynamic_cast<CAnalysisTable*>(children[0]->GetActiveView());
    ASSERT_NE(table, nullptr);
    // OpenAnalysis returns before the row need be there, so the test keeps waiting until the list
    // has it.
    EXPECT_TRUE(frameworktest::runUntil([&] { return table->GetListCtrl().GetItemCount() == 1; }));
    EXPECT_EQ(table->GetListCtrl().GetItemText(0, 0), L"REG-1");
    // The analysis is closed before its frame and the main window are destroyed.
    manager.closeAnalysis(analysis);
    for (ui::CMDIChildWnd* child : main->MDIGetChildren())
        child->DestroyWindow();
    // Cleared first, so that the application does not keep a pointer to a frame that deletes
    // itself.
    application.m_pMainWnd = nullptr;
    main->DestroyWindow();
    // The module folder is process-wide, so it is put back for the tests that run after this one.
    platform::modules::setModuleFolder({});
}

} // namespace
