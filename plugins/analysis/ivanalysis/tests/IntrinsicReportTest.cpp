// The intrinsic viscosity report as the application drives it, offscreen over a fixture
// samples.mdb: the selection offers the polymer rows of the query, the report computes and draws
// the chosen dilution series, prints it to PDF and closes its analysis when its window goes.

#include "plugins/analysis/ivanalysis/CIntrinsicReportVw.h"
#include "plugins/analysis/ivanalysis/CIntrinsicSampleAnalysis.h"
#include "plugins/analysis/ivanalysis/CSampleSelectVw.h"
#include "plugins/analysis/ivanalysis/IVResources.h"
#include "plugins/analysis/ivanalysis/IntrinsicSettingsSheet.h"
#include "plugins/framework/tests/FrameworkTestSupport.h"

#include "appcore/analysis/AnalysisManager.h"
#include "appcore/database/AnalysisArchive.h"
#include "appcore/dialogs/CAnalysisTypeDlg.h"
#include "appcore/frames/CChildFrame.h"
#include "mainprogram/setup/DataFolderSetup.h"
#include "platform/system/Modules.h"
#include "platform/system/Resources.h"
#include "platform/ui/CTreeCtrl.h"
#include "appcore/tests/ArchiveTestSupport.h"
#include "platform/database/Transaction.h"
#include "platform/ui/CMDIFrameWnd.h"
#include "platform/ui/CPrintDialog.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/ModalHook.h"
#include "platform/ui/TestSupport.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QTreeWidget>
#include <QImage>
#include <QPageLayout>
#include <QPrinter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace ui = platform::ui;
namespace db = platform::database;
using archivetest::TestHome;

namespace {

struct Row {
    std::string id;
    std::string timestamp;
    double concentration;
    double rv;
    double temperature = 25.0;
    double knownViscosity = -1;
    std::string reference = {}; // Spare String 1: the reference a MiniLX measured the row against
};

class IntrinsicReportTest : public testing::Test {
protected:
    void SetUp() override {
        TestHome::instance().recreateDatabase();
        m_mainFrame = new ui::CMDIFrameWnd(); // deletes itself with its window
        ASSERT_TRUE(m_mainFrame->LoadFrame(0));
        m_application.m_pMainWnd = m_mainFrame;
        m_mainFrame->ShowWindow(ui::SW_SHOW);
        CIntrinsicSampleAnalysis::setCloseAnalysis([this](Analysis* analysis) { m_closed.push_back(analysis); });
        insert({{"PVC-0.2", "2026-01-10 10:00:00", 0.2, 1.25},
                {"PVC-0.4", "2026-01-10 10:10:00", 0.4, 1.55},
                {"PVC-0.6", "2026-01-10 10:20:00", 0.6, 1.90},
                {"Warm", "2026-01-10 10:30:00", 0.5, 1.70, 25.06},
                {"Kinematic", "2026-01-10 10:40:00", 0.5, 12.0, 25.0, 0},
                {"NoConc", "2026-01-10 10:50:00", 0.0, 1.5},
                {"Late", "2026-02-10 10:00:00", 0.5, 1.5}});
    }

    void TearDown() override {
        for (ui::CMDIChildWnd* child : m_mainFrame->MDIGetChildren())
            child->DestroyWindow();
        settle();
        m_application.m_pMainWnd = nullptr;
        m_mainFrame->DestroyWindow();
        settle();
        CIntrinsicSampleAnalysis::setCloseAnalysis({});
    }

    static void settle() {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static void insert(const std::vector<Row>& rows) {
        db::Connection connection = TestHome::instance().open();
        db::Transaction transaction(connection);
        db::Statement statement(connection,
                                "INSERT INTO Samples (s_GUID, Timestamp, Description, Pressure, \"Average Viscosity\", "
                                "\"Average Temperature\", \"Known Viscosity\", \"Spare String 1\", Valid) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 1)");
        for (const Row& row : rows) {
            statement.reset();
            const std::wstring guid = Guid::create().toString();
            statement.bindAll({std::string(guid.begin(), guid.end()), row.timestamp, row.id, row.concentration, row.rv,
                               row.temperature, row.knownViscosity, row.reference});
            statement.step();
        }
        transaction.commit();
    }

    static void configure(CIntrinsicSampleAnalysis& analysis) { configure(analysis.config()); }
    static void configure(CIntrinsicRunConfig& config) {
        config.StartTime = L"01/01/2026 00:00:00";
        config.EndTime = L"01/31/2026 23:59:59";
        config.ReportItems = CIntrinsicReportPage::FixedReportItems();
        config.Customer = L"Polymer Works";
        config.Solvent = L"Cyclohexanone";
        config.DetermineMolecularWeight = true;
        config.MarkHouwinkK = 0.0003;
        config.MarkHouwinkA = 0.7;
    }

    // Answers the selection with the rows at these indices; records what it offered.
    ui::ModalHook selecting(std::vector<int> rows) {
        return [this, rows](ui::ModalRequest& request) {
            if (request.kind == ui::ModalKind::MessageBox) {
                m_messages.push_back(request.text);
                return int(ui::IDOK);
            }
            if (request.templateId != CSampleSelectVw::kTemplateId)
                return int(ui::IDCANCEL);
            auto* dialog = dynamic_cast<CSampleSelectVw*>(request.window);
            if (!dialog)
                return int(ui::IDCANCEL);
            m_offered.clear();
            m_offeredReferences.clear();
            CSampleListCtrl& list = dialog->list();
            for (int i = 0; i < list.GetItemCount(); ++i) {
                m_offered.push_back(list.GetItemText(i, 0));
                m_offeredReferences.push_back(list.GetItemText(i, list.GetColumnCount() - 1));
            }
            if (!m_selectionPicture.empty()) {
                dialog->widget()->show();
                QCoreApplication::processEvents();
                std::filesystem::create_directories(ORVANTA_ARTIFACT_DIR);
                EXPECT_TRUE(ui::saveWindowImage(*dialog, std::string(ORVANTA_ARTIFACT_DIR) + "/" + m_selectionPicture));
                // The references show whole.
                auto* tree = qobject_cast<QTreeWidget*>(list.widget());
                const int last = list.GetColumnCount() - 1;
                for (const std::wstring& reference : m_offeredReferences)
                    EXPECT_GT(tree->columnWidth(last),
                              QFontMetrics(tree->font()).horizontalAdvance(QString::fromStdWString(reference)))
                        << QString::fromStdWString(reference).toStdString();
            }
            if (rows.empty())
                return int(ui::IDCANCEL);
            for (int row : rows)
                dialog->list().SetItemState(row, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
            return int(ui::IDOK);
        };
    }

    ui::CWinApp m_application;
    ui::CMDIFrameWnd* m_mainFrame = nullptr;
    std::vector<Analysis*> m_closed;
    std::vector<std::wstring> m_offered;
    std::vector<std::wstring> m_offeredReferences; // the selection's last column
    std::string m_selectionPicture;                // where the selection's picture goes, when set
    std::vector<std::wstring> m_messages;
};

// The printed sheet as an image, at that many pixels an inch, for the colours printed; null when
// pdftoppm cannot make it.
QImage sheetImage(const std::filesystem::path& pdf, int dpi) {
    const std::filesystem::path prefix = pdf.parent_path() / (pdf.stem().string() + "-sheet");
    const auto result =
        childprocess::run("pdftoppm", {"-png", "-r", std::to_string(dpi), "-singlefile", pdf.string(), prefix.string()});
    if (!result || result->exitCode != 0)
        return {};
    return QImage(QString::fromStdString(prefix.string() + ".png"));
}

// The pixels of a word's box (in points) printed red.
int redPixels(const QImage& image, const pdftext::Word& word, int dpi) {
    const double scale = dpi / 72.0;
    int red = 0;
    for (int y = int(word.yMin * scale); y <= int(word.yMax * scale) && y < image.height(); ++y) {
        for (int x = int(word.xMin * scale); x <= int(word.xMax * scale) && x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            red += colour.red() > 140 && colour.green() < 90 && colour.blue() < 90;
        }
    }
    return red;
}

const pdftext::Word* findWord(const pdftext::Sheet& sheet, const std::string& text) {
    const auto found = std::find_if(sheet.words.begin(), sheet.words.end(),
                                    [&](const pdftext::Word& word) { return word.text == text; });
    return found == sheet.words.end() ? nullptr : &*found;
}

TEST_F(IntrinsicReportTest, TheReportOpensOverTheDatabaseShowsTheSeriesAndPrintsIt) {
    auto* analysis = new CIntrinsicSampleAnalysis(L"Intrinsic Viscosity", L"Series A");
    configure(*analysis);
    ui::CWnd* frame = nullptr;
    {
        // Chosen out of order: the report takes them in list order.
        ui::ScopedModalHook hook(selecting({2, 0, 1}));
        frame = analysis->OpenView();
    }
    ASSERT_NE(frame, nullptr);
    // Polymer rows of January with a concentration, at 25 ± 0.05 °C.
    EXPECT_EQ(m_offered, (std::vector<std::wstring>{L"PVC-0.2", L"PVC-0.4", L"PVC-0.6"}));
    auto* view = dynamic_cast<CIntrinsicReportVw*>(static_cast<CChildFrame*>(frame)->getActiveView());
    ASSERT_NE(view, nullptr);
    const CIntrinsicSeries& series = view->series();
    ASSERT_EQ(series.identifiers.size(), 3u);
    EXPECT_EQ(series.identifiers[0].value, L"PVC-0.2");
    EXPECT_NEAR(series.intrinsicViscosity.value, 1.137388, 1e-6);
    EXPECT_NEAR(series.molecularWeight.value, 129584.6, 0.1);
    EXPECT_EQ(series.traces[CIntrinsicSeries::kHugginsPoints].pointCount, 3);

    frame->MoveWindow(ui::CRect(0, 0, 900, 1100));
    settle();
    const std::filesystem::path artifacts = ORVANTA_ARTIFACT_DIR;
    std::filesystem::create_directories(artifacts);
    const std::filesystem::path png = artifacts / "intrinsic_viscosity_report.png";
    ASSERT_TRUE(ui::saveWindowImage(*view, png.string()));
    // The plot is drawn: blue Kraemer markers and red intersection on the page.
    const QImage image(QString::fromStdString(png.string()));
    int blue = 0, red = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            blue += colour == QColor(0, 0, 255);
            red += colour == QColor(255, 0, 0);
        }
    }
    EXPECT_GT(blue, 50);
    EXPECT_GT(red, 10);

    const std::filesystem::path pdf = TestHome::instance().folder() / "intrinsic.pdf";
    QString page;
    ASSERT_TRUE(frameworktest::printedText(*view, pdf, page));
    for (const char* expected : {"Polymer Works", "Cyclohexanone", "PVC-0.4", "Intrinsic Visc", "1.137", "0.625",
                                 "Molecular Weight", "1.296e+05", "Concentration (g/dL)", "Red. Visc."})
        EXPECT_TRUE(page.contains(expected)) << expected << "\n" << page.toStdString();
    // Rows of older releases name no reference: the table says so, and the note that they were
    // taken as one series all the same; the results stand.
    EXPECT_EQ(page.count("(none)"), 3) << page.toStdString();
    EXPECT_TRUE(page.simplified().contains("No row names the reference it was measured against")) << page.toStdString();

    // Closing the window closes the analysis.
    frame->DestroyWindow();
    settle();
    ASSERT_EQ(m_closed.size(), 1u);
    EXPECT_EQ(m_closed[0], analysis);
    delete analysis;
}

TEST_F(IntrinsicReportTest, ASeriesOfOneConcentrationShowsNotAvailable) {
    insert({{"Same-1", "2026-01-11 10:00:00", 0.4, 1.5}, {"Same-2", "2026-01-11 10:10:00", 0.4, 1.6}});
    CIntrinsicSampleAnalysis analysis(L"Intrinsic Viscosity", L"Series B");
    configure(analysis);
    ui::CWnd* frame = nullptr;
    {
        ui::ScopedModalHook hook(selecting({3, 4}));
        frame = analysis.OpenView();
    }
    ASSERT_NE(frame, nullptr);
    auto* view = dynamic_cast<CIntrinsicReportVw*>(static_cast<CChildFrame*>(frame)->getActiveView());
    ASSERT_NE(view, nullptr);
    const std::filesystem::path pdf = TestHome::instance().folder() / "degenerate.pdf";
    QString page;
    ASSERT_TRUE(frameworktest::printedText(*view, pdf, page));
    EXPECT_TRUE(page.contains("N/A")) << page.toStdString();
    EXPECT_FALSE(page.contains("nan", Qt::CaseInsensitive)) << page.toStdString();
    EXPECT_FALSE(page.contains("inf", Qt::CaseInsensitive)) << page.toStdString();
    frame->DestroyWindow();
    settle();
}

TEST_F(IntrinsicReportTest, TheSelectionTakesTwoToEightSamples) {
    CIntrinsicSampleAnalysis analysis(L"Intrinsic Viscosity", L"Series C");
    configure(analysis);
    // Cancelled: a new analysis closes.
    {
        ui::ScopedModalHook hook(selecting({}));
        EXPECT_FALSE(analysis.SelectSamples());
    }
    ASSERT_EQ(m_closed.size(), 1u);
    // One row: refused with the message, the dialog stays (then cancelled).
    m_messages.clear();
    {
        int rounds = 0;
        ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
            if (request.kind == ui::ModalKind::MessageBox) {
                m_messages.push_back(request.text);
                return int(ui::IDOK);
            }
            auto* dialog = dynamic_cast<CSampleSelectVw*>(request.window);
            if (!dialog || rounds++ > 0)
                return int(ui::IDCANCEL);
            dialog->list().SetItemState(0, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
            dialog->OnOK();
            return int(ui::IDCANCEL);
        });
        EXPECT_FALSE(analysis.SelectSamples());
    }
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_NE(m_messages[0].find(L"Choose up to 8 samples"), std::wstring::npos);
    EXPECT_EQ(analysis.selectedSamples().GetSize(), 0);
}

// A new report's range, never chosen, holds the rows stored so far: the selection offers them, and
// the date page shows that range, from the first stored row to now, and takes it on OK.
TEST_F(IntrinsicReportTest, ARangeNeverChosenHoldsTheStoredRows) {
    CIntrinsicSampleAnalysis analysis(L"Intrinsic Viscosity", L"Series N");
    analysis.config().ReportItems = CIntrinsicReportPage::FixedReportItems();
    {
        ui::ScopedModalHook hook(selecting({}));
        EXPECT_FALSE(analysis.SelectSamples());
    }
    EXPECT_EQ(m_offered, (std::vector<std::wstring>{L"PVC-0.2", L"PVC-0.4", L"PVC-0.6", L"Late"}));

    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        if (request.kind == ui::ModalKind::MessageBox) {
            m_messages.push_back(request.text);
            return int(ui::IDOK);
        }
        return int(request.round == 0 ? ui::IDOK : ui::IDCANCEL); // a page that refuses keeps it open
    });
    CIntrinsicSettingsSheet sheet(analysis.config());
    EXPECT_EQ(sheet.DoModal(), ui::IDOK);
    EXPECT_TRUE(m_messages.empty()) << m_messages.front();
    EXPECT_EQ(analysis.config().StartTime, L"01/10/2026 10:00:00");
    EXPECT_FALSE(analysis.config().EndTime.empty());
}

TEST_F(IntrinsicReportTest, TheSelectionFollowsArrivingRowsOnlyWhenShownAtItsEnd) {
    insert({{"Same-1", "2026-01-11 10:00:00", 0.4, 1.5}});
    CIntrinsicSampleAnalysis analysis(L"Intrinsic Viscosity", L"Series D");
    configure(analysis);
    bool lastShown = false;
    int topAfterScrolledBack = -1;
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        auto* dialog = dynamic_cast<CSampleSelectVw*>(request.window);
        if (!dialog || dialog->candidates().GetSize() == 0)
            return int(ui::IDCANCEL);
        const ArrayOfDataTypeInfo cells = analysis.FillRow(*dialog->candidates()[0]);
        CSampleListCtrl& list = dialog->list();
        for (int i = 0; i < 60; ++i)
            dialog->AddRow(cells);
        lastShown = list.GetTopIndex() + list.GetCountPerPage() >= list.GetItemCount();
        list.EnsureVisible(0, false);
        for (int i = 0; i < 10; ++i)
            dialog->AddRow(cells);
        topAfterScrolledBack = list.GetTopIndex();
        return int(ui::IDCANCEL);
    });
    analysis.SelectSamples();
    EXPECT_TRUE(lastShown);
    EXPECT_EQ(topAfterScrolledBack, 0);
}

// The set-up registers the plug-in under "Reports": View Analysis offers it, and the analysis
// manager loads the built plug-in and opens its report over samples.mdb.
TEST_F(IntrinsicReportTest, ViewAnalysisOffersTheRegisteredReportAndTheManagerOpensIt) {
    DataFolderSetup::prepareRegistry();
    platform::modules::setModuleFolder(ORVANTA_MODULE_DIR);
    AnalysisManager& manager = *GetAnalysisManager();
    std::wstring library, type, configurationId;
    bool viewExisting = false;
    {
        ui::ScopedModalHook hook([](ui::ModalRequest& request) {
            if (request.templateId != CAnalysisTypeDlg::kTemplateId)
                return int(ui::IDCANCEL);
            auto* tree = request.window->GetDlgItemAs<ui::CTreeCtrl>(CAnalysisTypeDlg::kTypeTreeId);
            for (ui::HTREEITEM package = tree->GetRootItem(); package; package = tree->GetNextSiblingItem(package)) {
                if (tree->GetItemText(package) != L"Reports")
                    continue;
                for (ui::HTREEITEM item = tree->GetChildItem(package); item; item = tree->GetNextSiblingItem(item)) {
                    if (tree->GetItemText(item) == L"Intrinsic Viscosity")
                        tree->SelectItem(item);
                }
            }
            return int(ui::IDOK);
        });
        ASSERT_TRUE(manager.chooseAnalysis(library, type, configurationId, viewExisting));
    }
    EXPECT_EQ(library, L"ivanalysis.dll");
    EXPECT_EQ(type, L"Intrinsic Viscosity");

    // A saved configuration of the fixture's month opens straight to the sample selection.
    CIntrinsicRunConfig saved;
    configure(saved);
    GetAnalysisArchive()->storeState(L"January.Intrinsic Viscosity", type, saved.ToString());
    Analysis* analysis = nullptr;
    {
        ui::ScopedModalHook hook(selecting({0, 1, 2}));
        analysis = manager.openAnalysis(library, type, L"January.Intrinsic Viscosity", false);
    }
    platform::modules::setModuleFolder({});
    ASSERT_NE(analysis, nullptr);
    EXPECT_EQ(analysis->GetType(), L"Intrinsic Viscosity");
    ui::CWnd* window = manager.getAnalysisWindow(analysis);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(m_offered.size(), 3u);
    manager.closeAnalysis(analysis);
    settle();
}

// A series of rows measured against different references (a solution against the unity reference,
// whose "relative" viscosity is a kinematic one, beside solutions against a blank). The selection
// and the report's table name each row's reference; the report marks the row that is not against
// the series' reference (the one most rows name), leaves it out of the plot and the result, which
// is that of the other rows alone, and says why, in the user's language, on screen and on paper, in
// red on both. On paper the plot's markers are as large as on screen, the concentration's head
// breaks only between its name and its unit, and no value shows as "-0.000".
TEST_F(IntrinsicReportTest, RowsAgainstAnotherReferenceAreLeftOutOfThePlotAndTheResult) {
    insert({{"DMSO-0.2", "2026-01-11 10:00:00", 0.2, 1.31, 25.0, -1, "DMSO"},
            {"DMSO-0.4", "2026-01-11 10:10:00", 0.4, 5.84, 25.0, -1, "Unity Reference"},
            {"DMSO-0.6", "2026-01-11 10:20:00", 0.6, 2.05, 25.0, -1, "DMSO"},
            {"DMSO-0.8", "2026-01-11 10:30:00", 0.8, 2.50, 25.0, -1, "dmso "}});
    const struct {
        const char* language;
        std::wstring note; // the start of what the results' place says
        std::wstring unity, none;
        // As printed: the column's head, the marked row's reference, what the note says of the
        // series' reference, and the note's first word.
        std::string head, marked, series, noteWord;
    } cases[] = {{"en", L"These samples were measured against different references (DMSO, Unity Reference)",
                  L"Unity Reference", L"(none)", "Reference", "* Unity Reference",
                  "not measured against the series' reference, DMSO", "These"},
                 {"ru", L"Эти образцы измерены относительно разных эталонов (DMSO, Единичный эталон)",
                  L"Единичный эталон", L"(нет)", "Эталон", "* Единичный эталон",
                  "не относительно эталона серии DMSO", "Эти"},
                 {"fr",
                  L"Ces échantillons ont été mesurés par rapport à des références différentes (DMSO, "
                  L"Référence unité)",
                  L"Référence unité", L"(aucune)", "Référence", "* Référence unité",
                  "pas été mesurées par rapport à la référence de la série, DMSO", "Ces"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        platform::resources::setLanguageOverride(c.language);
        auto* analysis = new CIntrinsicSampleAnalysis(L"Intrinsic Viscosity", L"Series B");
        configure(*analysis);
        ui::CWnd* frame = nullptr;
        m_selectionPicture = std::string("intrinsic_viscosity_selection_") + c.language + ".png";
        {
            ui::ScopedModalHook hook(selecting({3, 4, 5, 6}));
            frame = analysis->OpenView();
        }
        m_selectionPicture.clear();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(m_offeredReferences,
                  (std::vector<std::wstring>{c.none, c.none, c.none, L"DMSO", c.unity, L"DMSO", L"dmso"}));
        auto* view = dynamic_cast<CIntrinsicReportVw*>(static_cast<CChildFrame*>(frame)->getActiveView());
        ASSERT_NE(view, nullptr);
        const CIntrinsicSeries& series = view->series();
        ASSERT_EQ(series.identifiers.size(), 4u);
        EXPECT_EQ(series.references, (std::vector<std::wstring>{L"DMSO", c.unity}));
        EXPECT_EQ(series.seriesReference, L"DMSO");
        EXPECT_EQ(series.otherReference, (std::vector<bool>{false, true, false, false}));
        EXPECT_EQ(series.referenceNote.rfind(c.note, 0), 0u);
        // The result is that of the rows of the series' reference alone.
        std::vector<const Sample*> ofTheSeries = analysis->selectedSampleList();
        ASSERT_EQ(ofTheSeries.size(), 4u);
        ofTheSeries.erase(ofTheSeries.begin() + 1);
        CIntrinsicSeries alone;
        alone.PrepareData(ofTheSeries, analysis->config());
        ASSERT_TRUE(std::isfinite(alone.intrinsicViscosity.value));
        EXPECT_DOUBLE_EQ(series.intrinsicViscosity.value, alone.intrinsicViscosity.value);
        EXPECT_DOUBLE_EQ(series.hugginsConstant.value, alone.hugginsConstant.value);
        EXPECT_DOUBLE_EQ(series.concentrationAtIntercept.value, alone.concentrationAtIntercept.value);

        frame->MoveWindow(ui::CRect(0, 0, 900, 1100));
        settle();
        const std::filesystem::path artifacts = ORVANTA_ARTIFACT_DIR;
        std::filesystem::create_directories(artifacts);
        const std::filesystem::path png =
            artifacts / (std::string("intrinsic_viscosity_mixed_references_") + c.language + ".png");
        ASSERT_TRUE(ui::saveWindowImage(*view, png.string()));
        // On screen the note and the marked row are red.
        const QImage screen(QString::fromStdString(png.string()));
        int red = 0;
        for (int y = 0; y < screen.height(); ++y)
            for (int x = 0; x < screen.width(); ++x)
                red += screen.pixelColor(x, y) == QColor(192, 0, 0);
        EXPECT_GT(red, 200);
        const std::filesystem::path pdf = TestHome::instance().folder() / (std::string("mixed-") + c.language + ".pdf");
        std::filesystem::remove(pdf);
        QString page;
        ASSERT_TRUE(frameworktest::printedText(*view, pdf, page));
        frame->DestroyWindow();
        settle();
        delete analysis;

        const QString printed = page.simplified();
        for (const std::string& expected : {c.head, c.marked, c.series})
            EXPECT_TRUE(printed.contains(QString::fromStdString(expected))) << expected << "\n" << page.toStdString();
        EXPECT_TRUE(printed.contains(QString::fromStdWString(c.note))) << page.toStdString();
        EXPECT_TRUE(printed.contains(QString::fromStdWString(IVLabelText(kIntrinsicLabel)).trimmed()))
            << page.toStdString();
        EXPECT_FALSE(printed.contains("-0.000")) << page.toStdString();
        // On paper too the marked row and the note are red, the other rows black.
        constexpr int kDpi = 100;
        const QImage sheet = sheetImage(pdf, kDpi);
        ASSERT_FALSE(sheet.isNull());
        sheet.save(QString::fromStdString((artifacts / (std::string("intrinsic_viscosity_mixed_printout_") +
                                                        c.language + ".png")).string()));
        const std::vector<pdftext::Sheet> sheets = pdftext::sheets(pdf.string());
        ASSERT_EQ(sheets.size(), 1u);
        for (const auto& [word, red] : {std::pair<std::string, bool>{"DMSO-0.4", true}, {c.noteWord, true},
                                        {"DMSO-0.2", false}, {"DMSO-0.6", false}}) {
            const pdftext::Word* found = findWord(sheets[0], word);
            ASSERT_NE(found, nullptr) << word;
            EXPECT_EQ(redPixels(sheet, *found, kDpi) > 0, red) << word;
        }
        const std::string unit = QString::fromStdWString(IVString(kConcentrationUnitsString)).toStdString();
        EXPECT_NE(findWord(sheets[0], unit), nullptr) << unit << " is broken";
        // The three Kraemer points: blue discs a few pixels across at 100 dpi (the line is finer).
        int blue = 0;
        for (int y = 0; y < sheet.height(); ++y)
            for (int x = 0; x < sheet.width(); ++x) {
                const QColor colour = sheet.pixelColor(x, y);
                blue += colour.blue() > 200 && colour.red() < 60 && colour.green() < 60;
            }
        EXPECT_GT(blue, 3 * 20);
    }
    platform::resources::setLanguageOverride("");
}

// Printed on whatever sheet the printer was last turned to, the report goes on one upright sheet
// under its name, with the plot's axis title and legend as the screen shows them.
TEST_F(IntrinsicReportTest, ThePrintedReportIsNamedAndKeepsThePlotsTitleAndLegendOnItsSheet) {
    QPrinter& printer = ui::CPrintDialog::applicationPrinter();
    const QPageLayout chosen = printer.pageLayout();
    const struct {
        const char* language;
        QPageSize::PageSizeId paper;
        QPageLayout::Orientation turned;
        std::string title, axis, reduced, inherent, none;
        // The concentration where the two lines cross, not an intercept of either.
        std::string crossing;
    } cases[] = {
        {"en", QPageSize::A4, QPageLayout::Landscape, "Intrinsic Viscosity - Series A", "Concentration (g/dL)", "Red.",
         "Inh.", "(none)", "Concentration at Intercept"},
        {"ru", QPageSize::A4, QPageLayout::Landscape, "- Series A", "Концентрация (г/дл)", "Привед.", "Логарифм.",
         "(нет)", "Концентрация в точке пересечения"},
        {"fr", QPageSize::Letter, QPageLayout::Portrait, "- Series A", "Concentration (g/dL)", "réd.", "inh.",
         "(aucune)", "Concentration à l'intersection"},
        {"en", QPageSize::A5, QPageLayout::Portrait, "Intrinsic Viscosity - Series A", "Concentration (g/dL)", "Red.",
         "Inh.", "(none)", "Concentration at Intercept"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + std::to_string(int(c.paper)));
        platform::resources::setLanguageOverride(c.language);
        printer.setPageSize(QPageSize(c.paper));
        printer.setPageOrientation(c.turned);
        auto* analysis = new CIntrinsicSampleAnalysis(L"Intrinsic Viscosity", L"Series A");
        configure(*analysis);
        ui::CWnd* frame = nullptr;
        {
            ui::ScopedModalHook hook(selecting({0, 1, 2}));
            frame = analysis->OpenView();
        }
        ASSERT_NE(frame, nullptr);
        auto* view = dynamic_cast<CIntrinsicReportVw*>(static_cast<CChildFrame*>(frame)->getActiveView());
        ASSERT_NE(view, nullptr);
        const std::filesystem::path pdf =
            TestHome::instance().folder() / (std::string("named-") + c.language + std::to_string(int(c.paper)) + ".pdf");
        std::filesystem::remove(pdf);
        QString page;
        ASSERT_TRUE(frameworktest::printedText(*view, pdf, page));
        frame->DestroyWindow();
        settle();
        delete analysis;

        const std::vector<pdftext::Sheet> sheets = pdftext::sheets(pdf.string());
        ASSERT_EQ(sheets.size(), 1u);
        const pdftext::Sheet& sheet = sheets[0];
        EXPECT_LT(sheet.width, sheet.height) << "not upright";
        EXPECT_EQ(sheet.wordsOffTheSheet(), std::vector<std::string>{});
        const std::string text = sheet.text();
        EXPECT_NE(text.find(c.title), std::string::npos) << text;
        EXPECT_NE(text.find(c.axis), std::string::npos) << text;
        EXPECT_TRUE(QString::fromStdString(text).replace("&apos;", "'").contains(QString::fromStdString(c.crossing)))
            << text;
        // The legend names the two fits again below the table's heads.
        const auto count = [&](const std::string& word) {
            return std::count_if(sheet.words.begin(), sheet.words.end(),
                                 [&](const pdftext::Word& w) { return w.text.find(word) != std::string::npos; });
        };
        EXPECT_GE(count(c.reduced), 2) << text;
        EXPECT_GE(count(c.inherent), 2) << text;
        // The table's heads keep their lines in their row, however they wrap: the first sample's
        // row holds its identifier, its reference (it names none) and its numbers only.
        const auto first = std::find_if(sheet.words.begin(), sheet.words.end(),
                                        [](const pdftext::Word& w) { return w.text == "PVC-0.2"; });
        ASSERT_NE(first, sheet.words.end()) << text;
        for (const pdftext::Word& word : sheet.words) {
            if (word.yMin >= first->yMax || word.yMax <= first->yMin || word.text == first->text || word.text == c.none)
                continue;
            char* end = nullptr;
            std::strtod(word.text.c_str(), &end);
            EXPECT_TRUE(end && *end == '\0' && end != word.text.c_str()) << word.text << " in the first row";
        }
        // The title heads the sheet: nothing above it.
        double titleTop = 1e9, top = 1e9;
        for (const pdftext::Word& word : sheet.words) {
            top = std::min(top, word.yMin);
            if (word.text == "Series")
                titleTop = word.yMin;
        }
        EXPECT_EQ(titleTop, top);
        const std::filesystem::path artifacts = ORVANTA_ARTIFACT_DIR;
        std::filesystem::create_directories(artifacts);
        std::filesystem::copy_file(pdf, artifacts / ("intrinsic_viscosity_printout." + pdf.filename().string()),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    platform::resources::setLanguageOverride("");
    printer.setPageLayout(chosen);
    // The report turned only its own sheets.
    EXPECT_EQ(printer.pageLayout().orientation(), chosen.orientation());
}

// A saved configuration opened from "Open Selected" or from "View and Open Existing" is titled with
// its name, as when it was first saved.
TEST_F(IntrinsicReportTest, ASavedConfigurationOpensTitledWithItsName) {
    DataFolderSetup::prepareRegistry();
    platform::modules::setModuleFolder(ORVANTA_MODULE_DIR);
    AnalysisManager& manager = *GetAnalysisManager();
    CIntrinsicRunConfig saved;
    configure(saved);
    GetAnalysisArchive()->storeState(L"PS IV.Intrinsic Viscosity", L"Intrinsic Viscosity", saved.ToString());
    for (const bool viewExisting : {true, false}) {
        SCOPED_TRACE(viewExisting);
        const ui::ModalHook select = selecting({0, 1, 2});
        Analysis* analysis = nullptr;
        {
            // The review's settings sheet is confirmed as it stands.
            ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
                return request.kind == ui::ModalKind::PropertySheet ? int(ui::IDOK) : select(request);
            });
            analysis = manager.openAnalysis(L"ivanalysis.dll", L"Intrinsic Viscosity", L"PS IV.Intrinsic Viscosity",
                                            viewExisting);
        }
        ASSERT_NE(analysis, nullptr);
        EXPECT_EQ(analysis->GetName(), L"PS IV.Intrinsic Viscosity");
        ui::CWnd* window = manager.getAnalysisWindow(analysis);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->GetWindowText(), L"PS IV.Intrinsic Viscosity");
        manager.closeAnalysis(analysis);
        settle();
    }
    platform::modules::setModuleFolder({});
}

TEST(IntrSampleFilterTest, TheQueryBindsTheTemperatureWindowAndTheLists) {
    CIntrinsicRunConfig config;
    config.TargetTemperature = 40;
    config.Instruments = L"'A','B'";
    config.StartTime = L"01/01/2026 00:00:00";
    config.EndTime = L"01/31/2026 23:59:59";
    const db::BoundQuery query = CIntrSampleFilter::BuildQuery(config);
    ASSERT_GE(query.values.size(), 6u);
    EXPECT_EQ(std::get<double>(query.values[2]), 39.95);
    EXPECT_EQ(std::get<double>(query.values[3]), 40.05);
    EXPECT_EQ(std::get<std::wstring>(query.values[4]), L"A");
    EXPECT_NE(query.sql.find("\"Average Viscosity\" <> 0"), std::string::npos);
    config.ShowUnsuccessful = true;
    config.Instruments.clear();
    const db::BoundQuery all = CIntrSampleFilter::BuildQuery(config);
    EXPECT_EQ(all.sql.find("\"Average Viscosity\" <> 0"), std::string::npos);
    EXPECT_EQ(all.values.size(), 4u);
}

TEST(IntrinsicColumnsTest, ItemsGiveTheirFormatsAndOtherLanguagesAreRefused) {
    CIntrinsicSampleAnalysis analysis(L"Intrinsic Viscosity", L"Columns");
    analysis.config().ReportItems = L"[Conc,4,1,(g/dL)][Conc,4,0,(g/dL)][Conc,4][Sample ID,,,]";
    analysis.UpdateColumns();
    ArrayOfDataTypeInfo columns;
    analysis.GetDataTypes(columns);
    ASSERT_EQ(columns.size(), 3u);
    EXPECT_EQ(columns[0]->format, L"%#8.4g");
    EXPECT_EQ(columns[1]->format, L"%8.4f");
    EXPECT_EQ(columns[2]->format, L"%s");

    std::vector<std::wstring> messages;
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        messages.push_back(request.text);
        return int(ui::IDOK);
    });
    analysis.config().ReportItems = L"[Billmeyer,3,0,]";
    EXPECT_THROW(analysis.UpdateColumns(), ColumnLanguageMismatch);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(L"language"), std::wstring::npos);
}

// The box that says no rows were found names the analysis in the user's language.
TEST(IntrinsicNoDataTest, TheBoxNamesTheAnalysisInTheUsersLanguage) {
    const struct {
        const char* language;
        const wchar_t* name;
    } cases[] = {{"en", L"Intrinsic Viscosity"}, {"ru", L"Характеристическая вязкость"}, {"fr", L"Viscosité intrinsèque"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        platform::resources::setLanguageOverride(c.language);
        std::vector<std::wstring> texts;
        ui::ScopedModalHook hook([&](ui::ModalRequest& request) { return texts.push_back(request.text), ui::IDOK; });
        CIntrinsicSampleAnalysis analysis(L"Intrinsic Viscosity", L"Intrinsic Viscosity");
        analysis.ShowNoData();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].rfind(L"\"" + std::wstring(c.name) + L"\"\n", 0), 0u);
    }
    platform::resources::setLanguageOverride("");
}

} // namespace
