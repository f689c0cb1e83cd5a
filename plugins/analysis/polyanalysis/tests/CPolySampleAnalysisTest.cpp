// The polymer report driven as the application drives it, over a fixture samples.mdb: opened
// offscreen, filtered through its configuration, printed and drawn; its sheet on the record.

#include "plugins/analysis/polyanalysis/CPolySampleAnalysis.h"

#include "plugins/analysis/polyanalysis/CPolyConfigSheet.h"
#include "plugins/analysis/polyanalysis/PolyReport.h"
#include "plugins/framework/CAnalysisTable.h"
#include "plugins/framework/tests/FrameworkTestSupport.h"

#include "appcore/database/Sample.h"
#include "appcore/tests/ArchiveTestSupport.h"
#include "platform/database/Transaction.h"
#include "platform/ui/CButton.h"
#include "platform/ui/CMDIFrameWnd.h"
#include "platform/ui/CPrintDialog.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/ModalHook.h"
#include "platform/ui/ShowHelp.h"
#include "platform/ui/TestSupport.h"

#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace db = platform::database;
namespace ui = platform::ui;
using archivetest::TestHome;
using frameworktest::runUntil;

namespace {

// One polymer sample to insert. An rv of -1 means no result, a concentration of 0 makes it a
// solvent, and a knownRv other than 0 makes it an RV check.
struct Row {
    std::string timestamp;
    std::string id;
    double rv;
    double concentration;
    double knownRv;
    std::string instrument;
};

// Gives each test a fresh database, a shown main frame and an analysis configured for January
// 2026. The database starts without the test's samples; a test that needs rows calls insert before
// it opens the view.
class CPolySampleAnalysisTest : public testing::Test {
protected:
    void SetUp() override {
        m_mainFrame = new ui::CMDIFrameWnd(); // frames delete themselves
        ASSERT_TRUE(m_mainFrame->LoadFrame(0));
        m_application.m_pMainWnd = m_mainFrame;
        m_mainFrame->MoveWindow(0, 0, 1100, 500);
        m_mainFrame->ShowWindow(ui::SW_SHOW);
        // The analysis is a member of the fixture, so the close callback does nothing and leaves
        // its lifetime to the fixture.
        CAnalysisTable::setCloseAnalysis([](Analysis*) {});
        TestHome::instance().recreateDatabase();
        CPolySampleConfig settings;
        // A fixed window around the inserted dates, so the result does not depend on the day the
        // test runs.
        settings.StartTime = L"01/01/2026 00:00:00";
        settings.EndTime = L"01/31/2026 23:59:59";
        settings.setFlag(ReportFilter::kDynamicUpdate, false);
        // The order matters: tests read cells by position, with Sample ID at 0, Conc at 3 and TOL
        // at 6.
        settings.ReportItems = L"[Sample ID,0,,][Instrument ID,0,,][RV,4,1,][Conc,4,1,(g/dL)][Red. Visc.,4,1,(dL/g)]"
                               L"[Known RV,4,1,][TOL,0,,]";
        // Passes the settings on in their text form, so writing and reading that form is part of
        // each test.
        m_analysis.SetConfiguration(settings.ToString());
    }
    void TearDown() override {
        // Cleared before the frame goes, so the application does not keep a pointer to a destroyed
        // window.
        m_application.m_pMainWnd = nullptr;
        m_mainFrame->DestroyWindow();
        // Runs the pending deferred deletions now, while the empty close callback is still in
        // place.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CAnalysisTable::setCloseAnalysis({});
    }

    static void insert(const std::vector<Row>& rows) {
        db::Connection connection = TestHome::instance().open();
        db::Transaction transaction(connection);
        db::Statement statement(connection,
                                "INSERT INTO Samples (s_GUID, Timestamp, Description, Instrument, \"Known Viscosity\", "
                                "\"Average Viscosity\", Pressure, \"Constant 10\", Valid) "
                                "VALUES (?, ?, ?, ?, -1, ?, ?, ?, 1)");
        for (const Row& row : rows) {
            // The one prepared statement serves all rows, so it is reset before new values are
            // bound.
            statement.reset();
            // A GUID's text is plain ASCII, so copying it character by character into a narrow
            // string loses nothing.
            const std::wstring guid = Guid::create().toString();
            statement.bindAll({std::string(guid.begin(), guid.end()), row.timestamp, row.id, row.instrument, row.rv,
                               row.concentration, row.knownRv});
            statement.step();
        }
        // A kinematic run is no polymer row.
        db::Statement other(connection, "INSERT INTO Samples (s_GUID, Timestamp, Description, \"Known Viscosity\", "
                                        "\"Average Viscosity\") VALUES ('{00000000-0000-0000-0000-000000000001}', "
                                        "'2026-01-10 09:00:00', 'Oil', 0, 12.5)");
        // Lies inside the time window but has a known viscosity of 0, so its absence from the
        // report shows that the query's polymer condition works.
        other.step();
        transaction.commit();
    }

    // Gives an empty list while there is no table yet, so it can be polled while the view loads.
    std::vector<std::wstring> column(int index) {
        std::vector<std::wstring> texts;
        CAnalysisTable* table = m_analysis.table();
        for (int i = 0; table && i < table->GetListCtrl().GetItemCount(); ++i)
            texts.push_back(table->GetListCtrl().GetItemText(i, index));
        return texts;
    }

    ui::CWinApp m_application;
    ui::CMDIFrameWnd* m_mainFrame = nullptr;
    CPolySampleAnalysis m_analysis{L"Polymer Analysis", L"Daily.Polymer Analysis"};
};

} // namespace

// Uses one sample of each kind: a relative viscosity, an RV check and a solvent.
TEST_F(CPolySampleAnalysisTest, TheReportOpensFiltersPrintsAndIsDrawn) {
    insert({{"2026-01-10 09:00:00", "PVC-1", 1.5, 0.5, 0, "MPX-1"},
            {"2026-01-10 09:10:00", "PVC-2", 2.03, 0.5, 2.0, "MPX-2"},
            {"2026-01-10 09:20:00", "Solvent", -1, 0, 0, "MPX-1"}});
    const std::filesystem::path folder = ORVANTA_ARTIFACT_DIR;
    std::filesystem::create_directories(folder);
    ui::CWnd* frame = m_analysis.OpenView();
    ASSERT_NE(frame, nullptr);
    // Waits for the rows and for the worker to end, so the checks do not run against a half-filled
    // table.
    ASSERT_TRUE(runUntil([&] { return column(0).size() == 3 && !m_analysis.workerRunning(); }));
    EXPECT_EQ(column(0), (std::vector<std::wstring>{L"PVC-1", L"PVC-2", L"Solvent"}));
    // PVC-2 is 1.5 percent above its known 2.0, over the default limit of 1.0. The other two have
    // no known RV and stay empty.
    EXPECT_EQ(column(6), (std::vector<std::wstring>{L"", L"X", L""}));

    // Answers the print dialog with a PDF path. Any other modal request gets No, so no question
    // can block the test.
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        if (request.kind == ui::ModalKind::PrintDialog) {
            request.path = (folder / "polymer_report.pdf").wstring();
            return int(ui::IDOK);
        }
        return int(ui::IDNO);
    });
    // Takes the place of the dialog: it edits the settings directly and returns true, as if the
    // user had accepted.
    m_analysis.setSheet([this] {
        m_analysis.settings().Instruments = L"'MPX-1'";
        return true;
    });
    EXPECT_TRUE(m_analysis.Configure());
    // PVC-2 ran on MPX-2 and drops out, which leaves two rows.
    ASSERT_TRUE(runUntil([&] { return column(0).size() == 2 && !m_analysis.workerRunning(); }));
    EXPECT_EQ(column(0), (std::vector<std::wstring>{L"PVC-1", L"Solvent"}));

    // Removes the result of an earlier run, so that the file's existence below proves this print.
    std::filesystem::remove(folder / "polymer_report.pdf");
    m_analysis.table()->OnFilePrint();
    ASSERT_TRUE(std::filesystem::exists(folder / "polymer_report.pdf"));
    QString page;
    ASSERT_TRUE(frameworktest::pdfText((folder / "polymer_report.pdf"), page));
    EXPECT_TRUE(page.contains("Polymer Analysis")) << page.toStdString();
    // The heading is the column name followed directly by its units.
    EXPECT_TRUE(page.contains("Red. Visc.(dL/g)")) << page.toStdString();
    EXPECT_TRUE(page.contains("PVC-1")) << page.toStdString();
    // Stands in for values such as the solvent's missing RV and the known RV of PVC-1.
    EXPECT_TRUE(page.contains("N/A")) << page.toStdString();
    EXPECT_FALSE(page.contains("PVC-2")) << page.toStdString();

    frame->MoveWindow(0, 0, 1000, 260);
    const std::string png = (folder / "polymer_report.png").string();
    EXPECT_TRUE(ui::saveWindowImage(*frame, png));
    EXPECT_FALSE(QImage(QString::fromStdString(png)).isNull());
    // The view is closed inside the test and its deferred deletion run, before TearDown destroys
    // the main frame.
    frame->DestroyWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(CPolySampleAnalysisTest, TheSheetStoresTheKindsAndTheTolerance) {
    const std::filesystem::path folder = ORVANTA_ARTIFACT_DIR;
    std::filesystem::create_directories(folder);
    CPolySampleConfig settings = m_analysis.settings();
    const struct {
        const wchar_t* entry;
        double stored;
    } cases[] = {{L"2.5", 2.5}, {L"0", 1.0}, {L"150", 1.0}};
    for (const auto& c : cases) {
        ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
            // The configuration sheet is the only modal window opened here, which makes the cast
            // valid.
            auto& sheet = *static_cast<CPolyConfigSheet*>(request.window);
            sheet.SetActivePage(2);
            POLYANALYSIS::CReportPage& page = sheet.reportPage();
            // A click toggles the box, here from on to off.
            page.GetDlgItemAs<ui::CButton>(POLYANALYSIS::CReportPage::kSolventId)->Click();
            page.SetDlgItemText(POLYANALYSIS::CReportPage::kMaxEditId, c.entry);
            EXPECT_TRUE(ui::saveWindowImage(sheet, (folder / "polymer_configuration_sheet.png").string()));
            return int(ui::IDOK);
        });
        // Switched on again for each case; otherwise the click in the next pass would turn the
        // solvent back on.
        settings.ShowSolvent = true;
        CPolyConfigSheet sheet(settings, nullptr, [](const platform::database::BoundQuery&) {
            return std::vector<std::wstring>{L"MPX-1"};
        });
        EXPECT_EQ(sheet.DoModal(), ui::IDOK);
        EXPECT_FALSE(settings.ShowSolvent);
        EXPECT_DOUBLE_EQ(settings.MaxRvDifference, c.stored) << c.entry;
    }
    EXPECT_FALSE(QImage(QString::fromStdString((folder / "polymer_configuration_sheet.png").string())).isNull());
}

TEST_F(CPolySampleAnalysisTest, TheReportPageEditsTheColumnsOverThePolymerCatalogue) {
    CPolySampleConfig settings = m_analysis.settings();
    // Starting at -1 makes a failed EditSubItem visible: its branch is skipped and the comparison
    // after the dialog fails.
    int rows = -1, names = -1, concUnits = -1;
    std::wstring rvFormat, staudinger[3];
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        auto& sheet = *static_cast<CPolyConfigSheet*>(request.window);
        sheet.SetActivePage(2);
        CDataFormatList& list = sheet.reportPage().list();
        rows = list.rowCount();
        rvFormat = list.GetItemText(2, CDataFormatList::kFormat);
        // The row index equal to rowCount() is the line for adding an item. Its name editor is
        // opened to count the choices and then ended without adding a row.
        if (list.EditSubItem(list.rowCount(), CDataFormatList::kName)) {
            names = static_cast<CInPlaceComboBox*>(list.editor())->GetCount();
            static_cast<CInPlaceComboBox*>(list.editor())->end(true);
        }
        // Naming an item on the add line appends it, and the catalogue supplies its precision,
        // format and units. The new row is then the last one, rowCount() - 1.
        list.EndEdit(list.rowCount(), CDataFormatList::kName, std::wstring(L"Staudinger Index"));
        for (int c = 1; c <= 3; ++c)
            staudinger[c - 1] = list.GetItemText(list.rowCount() - 1, c);
        // Conc in g/mL, Instrument ID gone, the first five effluxes added.
        if (list.EditSubItem(3, CDataFormatList::kUnits)) {
            auto* combo = static_cast<CInPlaceComboBox*>(list.editor());
            concUnits = combo->GetCount();
            combo->SetCurSel(1);
            combo->end(false);
        }
        // Done after the edit of row 3, because deleting row 1 moves the later rows up by one.
        list.DeleteRow(1);
        // The braces give a range: this one entry adds ten columns, Efflux 1 to Efflux 10.
        list.EndEdit(list.rowCount(), CDataFormatList::kName, std::wstring(L"{1,10}Efflux %d"));
        return int(ui::IDOK);
    });
    CPolyConfigSheet sheet(settings, nullptr, [](const platform::database::BoundQuery&) {
        return std::vector<std::wstring>{L"MPX-1"};
    });
    ASSERT_EQ(sheet.DoModal(), ui::IDOK);
    EXPECT_EQ(rows, 7);
    EXPECT_EQ(rvFormat, L"Significant Figures");
    // The name box offers the whole catalogue, including the two efflux templates.
    EXPECT_EQ(names, 57);
    EXPECT_EQ(staudinger[0], L"4");
    EXPECT_EQ(staudinger[1], L"Significant Figures");
    EXPECT_EQ(staudinger[2], L"(mL/g)");
    EXPECT_EQ(concUnits, 2);
    std::wstring efflux;
    for (int n = 1; n <= 10; ++n)
        efflux += L"[Efflux " + std::to_wstring(n) + L",2,0,(s)]";
    EXPECT_EQ(settings.ReportItems, L"[Sample ID,0,,][RV,4,1,][Conc,4,1,(g/mL)][Red. Visc.,4,1,(dL/g)]"
                                    L"[Known RV,4,1,][TOL,0,,][Staudinger Index,4,1,(mL/g)]" + efflux);
    // The report takes the stored items as its columns.
    ArrayOfDataTypeInfo columns;
    EXPECT_NO_THROW(POLYREPORT::BuildColumns(settings.ReportItems, columns));
    // Seven items less the deleted one, plus Staudinger Index and ten effluxes, make 17. The
    // effluxes have no catalogue name of their own and are accepted by the word they contain.
    EXPECT_EQ(columns.size(), 17u);
}

TEST_F(CPolySampleAnalysisTest, TheReportPageOpensItsHelpTopic) {
    std::vector<std::wstring> topics;
    // Records the requested topics in a local list.
    ui::setHelpHook([&](const std::wstring& topic) { topics.push_back(topic); });
    CPolySampleConfig settings;
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        auto& sheet = *static_cast<CPolyConfigSheet*>(request.window);
        sheet.SetActivePage(2);
        // Sends the help command straight to the active page, as a help request from the user
        // would reach it.
        sheet.GetActivePage()->SendMessage(ui::WM_COMMANDHELP, 0, 0);
        return int(ui::IDCANCEL);
    });
    CPolyConfigSheet sheet(settings, nullptr, [](const platform::database::BoundQuery&) {
        return std::vector<std::wstring>{};
    });
    sheet.DoModal();
    // Removed before the test returns, because the hook refers to the local list of topics.
    ui::setHelpHook({});
    ASSERT_EQ(topics.size(), 1u);
    // Only the end is compared, so the folder in front of the help file does not matter.
    EXPECT_TRUE(topics[0].ends_with(L"/ZURURIDI.chm::/html/The_Poly_Tab_Report.htm")) << topics[0];
}
