// The VI report driven as the application drives it, over a fixture samples.mdb: a pass of the
// worker, the report opened offscreen, filtered through its configuration, printed and drawn.

#include "plugins/analysis/vianalysis/CStdVIAnalysis.h"
#include "plugins/analysis/vianalysis/CVIConfigSheet.h"

#include "plugins/framework/CAnalysisTable.h"
#include "plugins/framework/tests/FrameworkTestSupport.h"
#include "plugins/framework/tests/VIMatchTestSupport.h"

#include "appcore/database/Sample.h"
#include "appcore/tests/ArchiveTestSupport.h"
#include "platform/database/Transaction.h"
#include "platform/system/Resources.h"
#include "platform/ui/CMDIFrameWnd.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/CPrintDialog.h"
#include "platform/ui/CStatusBar.h"
#include "platform/ui/ModalHook.h"
#include "platform/ui/TestSupport.h"
#include "viscocommon/CViscoException.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPushButton>
#include <QTimer>

#include <boost/date_time/posix_time/posix_time.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace db = platform::database;
namespace ui = platform::ui;
using archivetest::TestHome;
using frameworktest::runUntil;

namespace {

struct Result {
    std::string id;
    std::string lowId; // empty: a low row
    double temperature;
    double viscosity;
    std::string instrument = "TLX62-A";
};

// Each row the report is given, as its texts by column name.
class RowsSeen : public AnalysisClient {
public:
    void RebuildTable() override {}
    void AddRows(const ArrayOfDataTypeInfo& cells, const OleDateTime&, const TimeWindow&) override {
        std::map<std::wstring, std::wstring> row;
        for (const auto& cell : cells)
            row[cell->name] = QString::fromStdWString(CAnalysisTable::FormatValue(*cell)).trimmed().toStdWString();
        rows.push_back(row);
    }
    std::vector<std::map<std::wstring, std::wstring>> rows;
};

class CStdVIAnalysisTest : public testing::Test {
protected:
    void SetUp() override {
        m_mainFrame = new ui::CMDIFrameWnd(); // frames delete themselves
        ASSERT_TRUE(m_mainFrame->LoadFrame(0));
        m_application.m_pMainWnd = m_mainFrame;
        m_mainFrame->MoveWindow(0, 0, 1100, 500);
        m_mainFrame->ShowWindow(ui::SW_SHOW);
        CAnalysisTable::setCloseAnalysis([](Analysis*) {});
        TestHome::instance().recreateDatabase();
        // Told on the report's worker thread.
        m_analysis.setErrorSink([this](const CViscoException& error) {
            std::lock_guard lock(m_reasonsLock);
            m_reasons.push_back(error.getInfo().reason);
        });
        m_analysis.SetConfiguration(fixedWindow());
    }

    static std::wstring fixedWindow() {
        CVIConfig settings;
        settings.StartTime = L"01/01/2026 00:00:00";
        settings.EndTime = L"01/31/2026 23:59:59";
        settings.ShowKv = true;
        settings.ShowDate = false;
        settings.ShowTime = false;
        return settings.ToString();
    }

    // All pairs linked in the same second, so that only the link tells which rows belong together.
    void insert(const std::vector<Result>& rows) {
        db::Connection connection = TestHome::instance().open();
        db::Transaction transaction(connection);
        db::Statement statement(connection,
                                "INSERT INTO Samples (s_GUID, \"VI Low GUID\", \"VI Match Time\", Timestamp, Description, "
                                "Instrument, \"Average Temperature\", \"Average Viscosity\", Valid) "
                                "VALUES (?, ?, '2026-01-10 10:00:00', '2026-01-10 09:00:00', ?, ?, ?, ?, 1)");
        for (const Result& row : rows) {
            statement.reset();
            statement.bindAll({guid(row.id), guid(row.lowId.empty() ? row.id : row.lowId), row.id, row.instrument,
                               row.temperature, row.viscosity});
            statement.step();
        }
        transaction.commit();
    }

    static std::string storedTime(const boost::posix_time::ptime& time) {
        std::string text = boost::posix_time::to_iso_extended_string(time);
        text[10] = ' ';
        text.resize(19);
        return text;
    }

    // The rows of a pair, a 40 °C and a 100 °C result, stored unmatched.
    void storePairRows(const std::string& id) {
        db::Connection connection = TestHome::instance().open();
        db::Statement statement(connection,
                                "INSERT INTO Samples (s_GUID, \"VI Low GUID\", \"VI Match Time\", Timestamp, Description, "
                                "\"Average Temperature\", \"Average Viscosity\", Valid) VALUES (?, ?, ?, ?, ?, ?, ?, 1), "
                                "(?, ?, ?, ?, ?, ?, ?, 1)");
        const std::string never = "1938-01-01 00:00:00";
        const std::string stored = storedTime(*OleDateTime::now().toPtime());
        statement.bindAll({guid(id), guid(id), never, stored, id, 40.0, 73.30, guid(id + "100"), guid(id + "100"),
                           never, stored, id, 100.0, 8.86});
        statement.step();
    }

    // The pair matched as the matching matches it, stamped with the match time.
    void matchPair(const std::string& id, const boost::posix_time::ptime& matched) {
        vimatchtest::matchPair(guid(id), guid(id + "100"), storedTime(matched));
    }

    std::string guid(const std::string& id) {
        auto& text = m_guids[id];
        if (text.empty()) {
            const std::wstring created = Guid::create().toString();
            text.assign(created.begin(), created.end());
        }
        return text;
    }

    void insertFixture() {
        // Low rows first, high rows in the other order: by position the pairs would cross.
        insert({{"A", "", 40, 73.30},
                {"C", "", 40, 22.83, "TLX62-B"},
                {"C100", "C", 100, 5.05, "TLX62-B"},
                {"A100", "A", 100, 8.86},
                // Equal temperatures: reported, not shown.
                {"B", "", 60, 20},
                {"B60", "B", 60, 10}});
    }

    // A window of the last day, the pairs matched before it included, applied now.
    bool applyMovingWindow(RowsSeen& view) {
        m_analysis.settings().setFlag(ReportFilter::kDynamicUpdate, true);
        m_analysis.settings().setFlag(ReportFilter::kHidePreviousSamples, false);
        m_analysis.settings().setWindow(1.0);
        m_analysis.attachView(&view);
        return m_analysis.ApplySettings();
    }

    void TearDown() override {
        m_application.m_pMainWnd = nullptr;
        m_mainFrame->DestroyWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CAnalysisTable::setCloseAnalysis({});
    }

    ui::CWinApp m_application;
    ui::CMDIFrameWnd* m_mainFrame = nullptr;
    CStdVIAnalysis m_analysis{L"VI Report", L"Daily.VI Report"};
    std::vector<std::wstring> reasons() {
        std::lock_guard lock(m_reasonsLock);
        return m_reasons;
    }

    std::mutex m_reasonsLock;
    std::vector<std::wstring> m_reasons;
    std::map<std::string, std::string> m_guids;
};

} // namespace

TEST_F(CStdVIAnalysisTest, AFixedPassShowsEachPairByItsLink) {
    insertFixture();
    // The user's locale differs from the process's; a pass must not switch the process to it.
    const std::string locale = std::setlocale(LC_ALL, nullptr);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    RowsSeen view;
    m_analysis.attachView(&view);
    m_analysis.ApplySettings();
    m_analysis.Refresh();
    ASSERT_TRUE(runUntil([&] { return view.rows.size() == 2 && !m_analysis.workerRunning(); }));
    std::map<std::wstring, std::pair<std::wstring, std::wstring>> measured;
    std::map<std::wstring, std::wstring> indices;
    for (auto& row : view.rows) {
        measured[row[L"Sample ID"]] = {row[L"KV 1"], row[L"KV 2"]};
        indices[row[L"Sample ID"]] = row[L"VI"];
    }
    EXPECT_EQ(measured[L"A"], (std::pair<std::wstring, std::wstring>{L"73.30", L"8.860"}));
    EXPECT_EQ(measured[L"C"], (std::pair<std::wstring, std::wstring>{L"22.83", L"5.050"}));
    EXPECT_EQ(indices[L"A"], L"92");
    EXPECT_EQ(indices[L"C"], L"156");
    EXPECT_EQ(reasons(), std::vector<std::wstring>{L"VI calculation error. Low temp must be less than high temp."});
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), locale);
    ::unsetenv("LC_ALL");
    m_analysis.attachView(nullptr);
}

// A new report's range, never chosen, holds the lab's rows: a pass shows the pairs stored so far,
// and the date page opens on that range, from the first stored row to now, and takes it on OK.
TEST_F(CStdVIAnalysisTest, ARangeNeverChosenHoldsTheStoredRows) {
    insertFixture();
    CStdVIAnalysis analysis(L"VI Report", L"New.VI Report");
    analysis.setErrorSink([](const CViscoException&) {});
    RowsSeen view;
    analysis.attachView(&view);
    analysis.ApplySettings();
    analysis.Refresh();
    ASSERT_TRUE(runUntil([&] { return view.rows.size() == 2 && !analysis.workerRunning(); }));
    analysis.attachView(nullptr);

    std::vector<std::wstring> messages;
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        if (request.kind == ui::ModalKind::MessageBox) {
            messages.push_back(request.text);
            return int(ui::IDOK);
        }
        return int(request.round == 0 ? ui::IDOK : ui::IDCANCEL); // a page that refuses keeps it open
    });
    CVIConfig settings;
    EXPECT_TRUE(RunVIConfigSheet(settings));
    EXPECT_TRUE(messages.empty()) << QString::fromStdWString(messages.front()).toStdString();
    EXPECT_EQ(settings.StartTime, L"01/10/2026 09:00:00");
    EXPECT_FALSE(settings.EndTime.empty());
}

// Pairs the report cannot show (the same viscosity at both temperatures, as a sample whose
// viscosity does not follow the bath gives) are counted in the report's own window, with why; a
// pass again counts them again, not on top, and does not name them on the monitor again.
TEST_F(CStdVIAnalysisTest, TheWindowSaysHowManyPairsAreLeftOutAndWhy) {
    insertFixture();
    insert({{"D", "", 40, 3.0}, {"D100", "D", 100, 3.0}, {"E", "", 40, 3.1}, {"E100", "E", 100, 3.1}});
    ui::CWnd* frame = m_analysis.OpenView();
    ASSERT_NE(frame, nullptr);
    CAnalysisTable* table = m_analysis.table();
    ASSERT_NE(table, nullptr);
    const std::wstring status =
        L"Idle. Pairs left out of the report: 3 (2 whose viscosity is not lower at the "
        L"higher temperature; 1 whose lower viscosity is not at the higher temperature); "
        L"each is named under General on the error monitor bar.";
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        if (pass > 0)
            m_analysis.Refresh();
        ASSERT_TRUE(runUntil([&] {
            return !m_analysis.workerRunning() && m_analysis.statusText() == status;
        })) << m_analysis.statusText();
        EXPECT_EQ(reasons().size(), 3u);
        if (pass == 0) {
            EXPECT_EQ(table->GetListCtrl().GetItemCount(), 2);
        }
    }
    frame->DestroyWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(CStdVIAnalysisTest, TheReportOpensFiltersPrintsAndIsDrawn) {
    insertFixture();
    const std::filesystem::path folder = ORVANTA_ARTIFACT_DIR;
    std::filesystem::create_directories(folder);
    ui::CWnd* frame = m_analysis.OpenView();
    ASSERT_NE(frame, nullptr);
    CAnalysisTable* table = m_analysis.table();
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(runUntil([&] { return table->GetListCtrl().GetItemCount() == 2 && !m_analysis.workerRunning(); }));

    // Filtered to one instrument: the table is rebuilt with that instrument's pair only.
    // The printout goes to this program's own folder: copies of the test run side by side.
    const std::filesystem::path printout = TestHome::instance().folder() / "vi_report.pdf";
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        if (request.kind == ui::ModalKind::PrintDialog) {
            request.path = printout.wstring();
            return int(ui::IDOK);
        }
        return int(ui::IDNO); // not saved
    });
    m_analysis.setSheet([this] {
        m_analysis.settings().Instruments = L"'TLX62-B'";
        return true;
    });
    EXPECT_TRUE(m_analysis.Configure());
    ASSERT_TRUE(runUntil([&] {
        return table->GetListCtrl().GetItemCount() == 1 && table->GetListCtrl().GetItemText(0, 0) == L"C" &&
               !m_analysis.workerRunning();
    }));
    EXPECT_TRUE(runUntil([&] { return m_analysis.statusText() == L"Idle"; }));

    std::filesystem::remove(printout);
    table->OnFilePrint();
    ASSERT_TRUE(std::filesystem::exists(printout));
    QString page;
    ASSERT_TRUE(frameworktest::pdfText(printout, page));
    EXPECT_TRUE(page.contains("VI Report")) << page.toStdString();
    EXPECT_TRUE(page.contains("KV40C")) << page.toStdString();
    EXPECT_TRUE(page.contains("156")) << page.toStdString();
    EXPECT_FALSE(page.contains("73.30")) << page.toStdString();

    frame->MoveWindow(0, 0, 1000, 260);
    const std::string png = (folder / "vi_report.png").string();
    EXPECT_TRUE(ui::saveWindowImage(*frame, png));
    EXPECT_FALSE(QImage(QString::fromStdString(png)).isNull());
    frame->DestroyWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// File > Print as the user meets it, in each language: "Print to File (PDF)" chosen in the print
// dialog, a file name typed, Print pressed; the PDF holds the report's rows.
TEST_F(CStdVIAnalysisTest, PrintingToAFileWritesTheReportInEveryLanguage) {
    insertFixture();
    ui::CWnd* frame = m_analysis.OpenView();
    ASSERT_NE(frame, nullptr);
    CAnalysisTable* table = m_analysis.table();
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(runUntil([&] { return table->GetListCtrl().GetItemCount() == 2 && !m_analysis.workerRunning(); }));
    for (const char* language : {"en", "ru", "fr"}) {
        SCOPED_TRACE(language);
        platform::resources::setLanguageOverride(language);
        const std::filesystem::path printout = TestHome::instance().folder() / (std::string("vi_report.") + language + ".pdf");
        std::filesystem::remove(printout);
        bool chosen = false;
        std::vector<QString> boxes;
        // The dialog, and any box over it, run their own loops: answered from there.
        std::function<void()> answer = [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                boxes.push_back(box->text());
                box->reject();
            } else if (auto* dialog = qobject_cast<QPrintDialog*>(modal); dialog && !chosen) {
                auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
                auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
                auto* buttons = dialog->findChild<QDialogButtonBox*>();
                chosen = true;
                if (!printers || !name || !buttons) {
                    dialog->reject();
                    return;
                }
                printers->setCurrentIndex(printers->count() - 1); // the last entry prints to a PDF file
                name->setText(QString::fromStdString(printout.string()));
                buttons->button(QDialogButtonBox::Ok)->click();
            }
            if (QApplication::activeModalWidget())
                QTimer::singleShot(10, answer);
        };
        QTimer::singleShot(0, answer);
        table->OnFilePrint();
        EXPECT_TRUE(chosen);
        EXPECT_TRUE(boxes.empty()) << boxes.front().toStdString();
        QString page;
        ASSERT_TRUE(std::filesystem::exists(printout));
        ASSERT_TRUE(frameworktest::pdfText(printout, page));
        EXPECT_TRUE(page.contains("156")) << page.toStdString();
        EXPECT_TRUE(page.contains("73.30")) << page.toStdString();
    }
    platform::resources::setLanguageOverride("");
    frame->DestroyWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(CStdVIAnalysisTest, AMovingWindowShowsThePairsMatchedAfterAPassWhateverTheirMatchTime) {
    const auto now = OleDateTime::now().toPtime();
    ASSERT_TRUE(now);
    // Every row stored before the first pass; the matching stamps them later.
    for (const char* id : {"A", "D", "E", "F"})
        storePairRows(id);
    matchPair("A", *now - boost::posix_time::minutes(10));
    RowsSeen view;
    ASSERT_TRUE(applyMovingWindow(view));
    m_analysis.Refresh();
    ASSERT_TRUE(runUntil([&] { return view.rows.size() == 1; }));
    // Matched after that pass with the clock an hour back (the autumn change), then three days back;
    // then one at the clock's time.
    matchPair("D", *now - boost::posix_time::minutes(70));
    m_analysis.Refresh();
    ASSERT_TRUE(runUntil([&] { return view.rows.size() >= 2; }));
    matchPair("E", *now - boost::posix_time::hours(72));
    m_analysis.Refresh();
    ASSERT_TRUE(runUntil([&] { return view.rows.size() >= 3; }));
    matchPair("F", *now - boost::posix_time::minutes(5));
    m_analysis.Refresh();
    ASSERT_TRUE(runUntil([&] { return view.rows.size() >= 4; }));
    m_analysis.stopWorker();
    std::vector<std::wstring> shown;
    for (auto& row : view.rows)
        shown.push_back(row[L"Sample ID"]);
    EXPECT_EQ(shown, (std::vector<std::wstring>{L"A", L"D", L"E", L"F"}));
    EXPECT_TRUE(reasons().empty());
    m_analysis.attachView(nullptr);
}

TEST_F(CStdVIAnalysisTest, AMovingWindowShowsAPairMatchedBetweenApplyingItAndItsFirstPass) {
    const auto now = OleDateTime::now().toPtime();
    ASSERT_TRUE(now);
    for (const char* id : {"A", "B", "C"})
        storePairRows(id);
    matchPair("A", *now - boost::posix_time::minutes(10));
    RowsSeen view;
    ASSERT_TRUE(applyMovingWindow(view));
    // Matched after the window's end was fixed and before its first pass read the log.
    matchPair("B", *now + boost::posix_time::minutes(1));
    m_analysis.Refresh();
    ASSERT_TRUE(runUntil([&] { return !view.rows.empty(); }));
    matchPair("C", *now + boost::posix_time::minutes(2));
    m_analysis.Refresh();
    ASSERT_TRUE(runUntil([&] {
        return std::any_of(view.rows.begin(), view.rows.end(), [](auto& row) { return row[L"Sample ID"] == L"C"; });
    }));
    m_analysis.stopWorker();
    std::vector<std::wstring> shown;
    for (auto& row : view.rows)
        shown.push_back(row[L"Sample ID"]);
    EXPECT_EQ(shown, (std::vector<std::wstring>{L"A", L"B", L"C"}));
    EXPECT_TRUE(reasons().empty());
    m_analysis.attachView(nullptr);
}
