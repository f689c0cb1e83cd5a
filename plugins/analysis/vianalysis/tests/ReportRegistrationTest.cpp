// The set-up registers the VI and polymer reports under "Reports": View Analysis offers each, and
// the analysis manager loads the plug-in and opens a saved report of it over samples.mdb.

#include "plugins/analysis/vianalysis/CVIConfig.h"

#include "appcore/analysis/Analysis.h"
#include "appcore/analysis/AnalysisManager.h"
#include "appcore/common/EntryPoints.h"
#include "appcore/database/AnalysisArchive.h"
#include "appcore/dialogs/CAnalysisTypeDlg.h"
#include "appcore/tests/ArchiveTestSupport.h"
#include "mainprogram/setup/DataFolderSetup.h"
#include "platform/system/Modules.h"
#include "platform/system/Paths.h"
#include "platform/system/Registry.h"
#include "platform/ui/CMDIFrameWnd.h"
#include "platform/ui/CTreeCtrl.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/ModalHook.h"

#include <QCoreApplication>

#include <gtest/gtest.h>


namespace ui = platform::ui;
namespace reg = platform::registry;

// Follows each report type from its registry entry through the type dialog to an open analysis
// window. The set-up has to write the registry before the dialog lists the types, and a
// configuration has to be stored before it can be chosen.
TEST(ReportRegistrationTest, ViewAnalysisOffersTheReportsAndTheManagerOpensThem) {
    // Starts from a database without samples, so opening a report brings up its no-data box, which
    // the hook below answers.
    archivetest::TestHome::instance().recreateDatabase();
    DataFolderSetup::prepareRegistry();
    CVIConfig viSettings;
    viSettings.StartTime = L"01/01/2026 00:00:00";
    viSettings.EndTime = L"01/31/2026 23:59:59";
    const struct {
        const wchar_t* type;
        const wchar_t* library;
        const wchar_t* package;
        std::wstring configuration;
    } cases[] = {
        {L"VI Report", L"vianalysis.dll", L"VI Package", viSettings.ToString()},
        {L"Polymer Analysis", L"polyanalysis.dll", L"Basic Package",
         L"\v\v\v\v01/01/2026 00:00:00\v01/31/2026 23:59:59\v0\v1\v1\v1\v0.041666666666667\v0\v1\v[RV,4,1,]\v1.00\v"},
    };

    // The plug-ins are built beside the libraries, not beside the test program.
    platform::modules::setModuleFolder(platform::paths::programFolder().parent_path() / "bin");
    ui::CWinApp application;
    auto* mainFrame = new ui::CMDIFrameWnd(); // frames delete themselves
    ASSERT_TRUE(mainFrame->LoadFrame(0));
    application.m_pMainWnd = mainFrame;
    for (const auto& c : cases) {
        std::wstring library;
        // The set-up keeps one key for each report type, and its DLL value names the library that
        // the manager is later expected to return.
        EXPECT_EQ(reg::readString(reg::kLocalMachine,
                                  std::wstring(DataFolderSetup::kProductKey) + L"\\Analysis Packages\\Reports\\" + c.type,
                                  L"DLL", &library),
                  reg::kSuccess);
        EXPECT_EQ(library, c.library);

        const std::wstring id = std::wstring(L"Daily.") + c.type;
        // Stored before the dialog opens. The script picks only a type, so the dialog itself has
        // to come up with this configuration for its id to be returned.
        GetAnalysisArchive()->storeState(id, c.type, c.configuration);
        AnalysisManager& manager = *GetAnalysisManager();
        // Stays in place until the end of the loop body, since both chooseAnalysis and
        // openAnalysis can bring up a modal window.
        ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
            if (request.kind != ui::ModalKind::Dialog || request.templateId != CAnalysisTypeDlg::kTemplateId)
                return int(ui::IDCANCEL); // the no-data box of the empty database
            auto* tree = request.window->GetDlgItemAs<ui::CTreeCtrl>(CAnalysisTypeDlg::kTypeTreeId);
            // The top level of the tree holds the packages and their children are the types. If
            // the type is not under "Reports" nothing gets selected here, and the checks after the
            // choice show it.
            for (ui::HTREEITEM package = tree->GetRootItem(); package; package = tree->GetNextSiblingItem(package)) {
                if (tree->GetItemText(package) != L"Reports")
                    continue;
                for (ui::HTREEITEM type = tree->GetChildItem(package); type; type = tree->GetNextSiblingItem(type)) {
                    if (tree->GetItemText(type) == c.type)
                        tree->SelectItem(type);
                }
            }
            return int(ui::IDOK);
        });
        std::wstring chosenLibrary, type, configurationId;
        bool viewExisting = false;
        // The outputs are used to open the analysis, so the test stops here if nothing was chosen.
        ASSERT_TRUE(manager.chooseAnalysis(chosenLibrary, type, configurationId, viewExisting)) << c.type;
        EXPECT_EQ(chosenLibrary, c.library);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(configurationId, id);

        Analysis* analysis = manager.openAnalysis(chosenLibrary, type, configurationId, false);
        ASSERT_NE(analysis, nullptr) << c.type;
        EXPECT_EQ(analysis->GetType(), c.type);
        // The text has to come back unchanged, character for character, from the plug-in that read
        // it.
        EXPECT_EQ(analysis->GetConfiguration(), c.configuration);
        EXPECT_NE(manager.getAnalysisWindow(analysis), nullptr);
        // Closed before the next case, so each report opens with none of the others left in the
        // frame.
        manager.closeAnalysis(analysis);
    }
    // Cleared first, so the application does not keep a pointer to a frame that is about to delete
    // itself.
    application.m_pMainWnd = nullptr;
    mainFrame->DestroyWindow();
    // Withdraws the folder set above, so that it does not carry over into later tests of the same
    // process.
    platform::modules::setModuleFolder({});
    // No event loop runs here, so a deferred delete would stay queued. Sending it now lets the
    // frame go while the application object still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
