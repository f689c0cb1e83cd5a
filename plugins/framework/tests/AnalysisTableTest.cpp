// The report table offscreen: sorting, rolling, printing to PDF under the report header.

#include "plugins/framework/CAnalysisTable.h"
#include "plugins/framework/ReportView.h"

#include "FrameworkTestSupport.h"

#include "platform/system/Registry.h"
#include "platform/system/Resources.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/CPrintDialog.h"
#include "platform/ui/ModalHook.h"


#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QPageLayout>
#include <QPrinter>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <locale>
#include <optional>
#include <set>

namespace ui = platform::ui;
namespace reg = platform::registry;

namespace {

// Columns: a text, a double, an integer.
class Report : public ReportAnalysis {
public:
    // The type of the third argument sets the type of the column. Each efflux column added here
    // needs one more cell in every row that a test adds.
    void GetDataTypes(ArrayOfDataTypeInfo& out) override {
        out.push_back(std::make_unique<DataTypeInfo>(L"Sample ID", L"", std::wstring()));
        out.push_back(std::make_unique<DataTypeInfo>(L"KV", L" (cSt)", 0.0));
        out.push_back(std::make_unique<DataTypeInfo>(L"Tray", L"", std::int32_t(0)));
        for (int i = 1; i <= effluxColumns; ++i)
            out.push_back(std::make_unique<DataTypeInfo>(L"Efflux-" + std::to_wstring(i), L" (s)", 0.0));
    }
    void Refresh() override {}
    ui::CWnd* OpenView() override { return nullptr; }
    Action* CreateConfigAction(int) override { return nullptr; }
    // Appears in the printed title; the landscape test looks for it on each sheet.
    std::wstring GetName() override { return L"Daily"; }
    std::wstring GetPackageName() override { return L"Data Export Package"; }
    std::wstring GetConfiguration() override { return {}; }
    std::wstring GetType() override { return L"Viscosity Export"; }
    // Decides between the two kinds of table: a static report can be sorted, a dynamic one rolls
    // its rows by time.
    bool IsAutoUpdate() override { return dynamic; }
    void SetName(std::wstring) override {}
    void SetConfiguration(std::wstring) override {}
    bool QueryClose() override { return false; }
    // The tests change this and effluxColumns before they call makeTable, so a table does not see
    // its report change under it.
    bool dynamic = false;
    int effluxColumns = 0;
};

// Builds the three fixed cells in column order. Titles and units stay blank because the headings
// come from GetDataTypes. The tray number is converted to std::int32_t so that the cell has the
// same type as its column.
ArrayOfDataTypeInfo row(const std::wstring& id, double kv, int tray) {
    ArrayOfDataTypeInfo cells;
    cells.push_back(std::make_unique<DataTypeInfo>(L"", L"", id));
    cells.push_back(std::make_unique<DataTypeInfo>(L"", L"", kv));
    cells.push_back(std::make_unique<DataTypeInfo>(L"", L"", std::int32_t(tray)));
    return cells;
}

// Gives each test a data folder, a frame window and a report. Tables are created inside the frame
// and go with it, so tests do not delete them. The report is a member and outlives the windows,
// because TearDown runs before members are destroyed.
class AnalysisTableTest : public frameworktest::DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        // The callback is static and captures this fixture, so TearDown has to take it back;
        // otherwise a later table would write into a destroyed vector.
        CAnalysisTable::setCloseAnalysis([this](Analysis* analysis) { closed.push_back(analysis); });
        m_frame = new ui::CFrameWnd();
        ASSERT_TRUE(m_frame->LoadFrame(9999));
    }
    void TearDown() override {
        // A test that destroys the frame itself sets m_frame to null, so the frame is not
        // destroyed twice.
        if (m_frame)
            m_frame->DestroyWindow();
        // No event loop runs here, so pending deferred deletions are carried out by hand. This
        // comes before the callback is cleared and while m_report still exists, since a closing
        // table may need both.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CAnalysisTable::setCloseAnalysis({});
        DataFolderTest::TearDown();
    }

    // EXPECT is used because the fatal ASSERT macros work only in functions that return void.
    CAnalysisTable* makeTable() {
        auto* table = new CAnalysisTable(&m_report);
        EXPECT_TRUE(table->Create(m_frame));
        return table;
    }

    // Reads the texts as shown, from top to bottom, so comparing the result checks the order of
    // the rows as well as their content.
    std::vector<std::wstring> column(CAnalysisTable* table, int index) {
        std::vector<std::wstring> texts;
        for (int i = 0; i < table->GetListCtrl().GetItemCount(); ++i)
            texts.push_back(table->GetListCtrl().GetItemText(i, index));
        return texts;
    }

    Report m_report;
    ui::CFrameWnd* m_frame = nullptr;
    std::vector<Analysis*> closed;
};

// The values are chosen so that sorting them as text would fail: by text 100 comes before 9, and
// tray 12 before tray 2. By number, KV gives 9, 10.5, 100 and the trays 2, 3, 12.
TEST_F(AnalysisTableTest, AStaticReportSortsByTheClickedColumn) {
    CAnalysisTable* table = makeTable();
    EXPECT_TRUE(table->sortable());
    table->AddRows(row(L"b", 10.5, 3), OleDateTime::now(), {});
    table->AddRows(row(L"A", 9, 12), OleDateTime::now(), {});
    table->AddRows(row(L"c", 100, 2), OleDateTime::now(), {});
    EXPECT_EQ(table->GetListCtrl().GetItemText(0, 1), L"10.50");

    const struct {
        int column;
        std::vector<std::wstring> ids;
    } cases[] = {{1, {L"A", L"b", L"c"}}, {2, {L"c", L"b", L"A"}}, {0, {L"A", L"b", L"c"}}};
    for (const auto& c : cases) {
        table->SortByColumn(c.column);
        EXPECT_EQ(column(table, 0), c.ids) << c.column;
    }
    // Texts differing only in case are equal; numbers compare as numbers.
    EXPECT_EQ(CAnalysisTable::CompareItems(L"abc", L"ABC", 8), 0);
    // The third argument selects the comparison: with 5 the texts are read as numbers and the
    // leading blank does not matter, with 8 they are compared as text, so "10" comes before "9".
    EXPECT_EQ(CAnalysisTable::CompareItems(L" 9", L"10.5", 5), -1);
    EXPECT_EQ(CAnalysisTable::CompareItems(L"10", L"9", 8), -1);
}

// Times are in days, so 1.0 / 24 is an hour and 1.0 / 48 half an hour. "old" is at 0, "edge" at 30
// and "new" at 90 minutes. Adding "new" moves the start of the window to 30 minutes: "old" falls
// out, and "edge", exactly on the limit, stays.
TEST_F(AnalysisTableTest, ADynamicReportRollsAndDoesNotSort) {
    m_report.dynamic = true;
    CAnalysisTable* table = makeTable();
    EXPECT_FALSE(table->sortable());
    const TimeWindow hour{1.0 / 24, true};
    const double t0 = 46000.5;
    table->AddRows(row(L"old", 1, 1), OleDateTime(t0), hour);
    table->AddRows(row(L"edge", 2, 1), OleDateTime(t0 + 1.0 / 48), hour);
    // One window after "edge": "old" is older than the window and goes; "edge" stays.
    table->AddRows(row(L"new", 3, 1), OleDateTime(t0 + 1.0 / 48 + 1.0 / 24), hour);
    EXPECT_EQ(column(table, 0), (std::vector<std::wstring>{L"edge", L"new"}));
    // Sorting must have no effect here. "a" is added afterwards with the time of "new", so nothing
    // rolls out, and it must land at the end although it would sort first.
    table->SortByColumn(0);
    table->AddRows(row(L"a", 3, 1), OleDateTime(t0 + 1.0 / 48 + 1.0 / 24), hour);
    EXPECT_EQ(column(table, 0), (std::vector<std::wstring>{L"edge", L"new", L"a"}));
}

// The header comes from the registry, so its text and number of lines are written before the table
// prints. Both lines of the text must then appear between the title and the column headings.
TEST_F(AnalysisTableTest, PrintsItsRowsUnderTheReportHeader) {
    ASSERT_EQ(reg::writeString(reg::kLocalMachine, L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0\\Report Header",
                               L"Header Text", L"Central Laboratory\r\nLine Two"),
              reg::kSuccess);
    ASSERT_EQ(reg::writeDword(reg::kLocalMachine, L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0\\Report Header",
                              L"Number Lines", 2),
              reg::kSuccess);
    CAnalysisTable* table = makeTable();
    for (int i = 0; i < 5; ++i)
        table->AddRows(row(L"SAMPLE-" + std::to_wstring(i), 1.25 * i, i), OleDateTime::now(), {});
    // Two of five chosen, printed alone.
    table->GetListCtrl().SetItemState(1, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    table->GetListCtrl().SetItemState(3, ui::LVIS_SELECTED, ui::LVIS_SELECTED);

    const std::filesystem::path pdf = m_home / "report.pdf";
    // Answers the print dialog in place of a user and has to live until OnFilePrint returns. Any
    // other dialog is cancelled, so an unexpected one cannot block the test. The kChooseSelection
    // flag limits the printout to the selected rows.
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        if (request.kind != ui::ModalKind::PrintDialog)
            return int(ui::IDCANCEL);
        request.path = pdf.wstring();
        request.flags |= ui::CPrintDialog::kChooseSelection;
        return int(ui::IDOK);
    });
    table->OnFilePrint();
    ASSERT_TRUE(std::filesystem::exists(pdf));
    QString page;
    ASSERT_TRUE(frameworktest::pdfText(pdf, page));
    // Positions in the extracted text stand for the order on the page. indexOf gives -1 for a
    // missing text; since the title must be at 0 or later and each further one beyond its
    // predecessor, the chain also proves that all six are present.
    const qsizetype title = page.indexOf("Viscosity Export");
    const qsizetype header = page.indexOf("Central Laboratory");
    const qsizetype second = page.indexOf("Line Two");
    const qsizetype heading = page.indexOf("KV (cSt)");
    const qsizetype first = page.indexOf("SAMPLE-1");
    const qsizetype last = page.indexOf("SAMPLE-3");
    EXPECT_GE(title, 0) << page.toStdString();
    EXPECT_GT(header, title);
    EXPECT_GT(second, header);
    EXPECT_GT(heading, second);
    EXPECT_GT(first, heading);
    EXPECT_GT(last, first);
    // Row 2 lies between the two selected rows, so its absence shows that the selection was
    // printed and not a range from 1 to 3. 3.75 is the KV of row 3, 1.25 × 3.
    EXPECT_FALSE(page.contains("SAMPLE-2"));
    EXPECT_TRUE(page.contains("3.75"));
}

TEST_F(AnalysisTableTest, AWideReportPrintsReadablyOnLandscapeSheetsCarryingItsColumnsOver) {
    // Twenty-one columns: far wider than a sheet at any readable size.
    m_report.effluxColumns = 18;
    CAnalysisTable* table = makeTable();
    for (int i = 0; i < 3; ++i) {
        // A row starts with the three fixed cells and gets one value per efflux column, 101 to
        // 118, so that it matches the 21 columns.
        ArrayOfDataTypeInfo cells = row(L"SAMPLE-" + std::to_wstring(i), 1.25 * i, i);
        for (int j = 1; j <= m_report.effluxColumns; ++j)
            cells.push_back(std::make_unique<DataTypeInfo>(L"", L"", 100.0 + j));
        table->AddRows(std::move(cells), OleDateTime::now(), {});
    }

    const std::filesystem::path pdf = m_home / "wide.pdf";
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        if (request.kind != ui::ModalKind::PrintDialog)
            return int(ui::IDCANCEL);
        request.path = pdf.wstring();
        return int(ui::IDOK);
    });
    table->OnFilePrint();
    // Passing true asks for the text with page and word boxes, which the patterns below read sizes
    // and positions from.
    const std::optional<std::string> boxes = pdftext::read(pdf.string(), true);
    ASSERT_TRUE(boxes);
    const QString text = QString::fromStdString(*boxes);

    const QRegularExpression pageTag(QStringLiteral("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\">"));
    std::vector<QString> sheets;
    // Splitting removes the separator, so it is put back for pageTag to match. mid(1) drops the
    // text before the first page.
    for (const QString& part : text.split(QStringLiteral("<page "), Qt::SkipEmptyParts).mid(1))
        sheets.push_back(QStringLiteral("<page ") + part);
    // One sheet would mean that all the columns were squeezed onto it; at least two are needed for
    // them to be carried over.
    ASSERT_GE(sheets.size(), 2u) << *boxes;
    const QRegularExpression word(
        QStringLiteral("<word xMin=\"[0-9.]+\" yMin=\"([0-9.]+)\" xMax=\"[0-9.]+\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    // Collected over all sheets. A set counts a heading once even if it is repeated, so the final
    // count of 18 proves that no efflux column was lost between sheets.
    std::set<QString> headings;
    for (const QString& sheet : sheets) {
        const QRegularExpressionMatch size = pageTag.match(sheet);
        ASSERT_TRUE(size.hasMatch());
        EXPECT_GT(size.captured(1).toDouble(), size.captured(2).toDouble()) << "not landscape";
        EXPECT_TRUE(sheet.contains(QStringLiteral("Daily"))) << "title without the configuration's name";
        // The rows are told apart on every sheet.
        EXPECT_TRUE(sheet.contains(QStringLiteral(">SAMPLE-2<")));
        for (auto it = word.globalMatch(sheet); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            // A word's box is about as tall as its font: 7 pt at least.
            EXPECT_GE(m.captured(2).toDouble() - m.captured(1).toDouble(), 7.0) << m.captured(3).toStdString();
            if (m.captured(3).startsWith(QStringLiteral("Efflux-")))
                headings.insert(m.captured(3));
        }
    }
    EXPECT_EQ(int(headings.size()), m_report.effluxColumns);
}

TEST_F(AnalysisTableTest, AWideReportTurnsOnlyItsOwnSheets) {
    // The application's printer is shared by all printouts and taken by reference. It is set to
    // portrait first, so that the check after each printout has a known starting point.
    QPrinter& shared = ui::CPrintDialog::applicationPrinter();
    shared.setPageOrientation(QPageLayout::Portrait);
    // The hook ends with each call, so the next printout installs its own with its own path.
    const auto print = [&](CAnalysisTable& table, const std::filesystem::path& pdf) {
        ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
            request.path = pdf.wstring();
            return int(ui::IDOK);
        });
        table.OnFilePrint();
        return pdftext::sheets(pdf.string());
    };
    // The order matters: the wide report prints first, and if its landscape setting stayed on the
    // shared printer, the narrow report after it would come out landscape too.
    const struct {
        int effluxColumns;
        bool landscape;
    } cases[] = {{18, true}, {0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.effluxColumns);
        m_report.effluxColumns = c.effluxColumns;
        CAnalysisTable* table = makeTable();
        ArrayOfDataTypeInfo cells = row(L"SAMPLE-1", 1.25, 1);
        for (int j = 1; j <= c.effluxColumns; ++j)
            cells.push_back(std::make_unique<DataTypeInfo>(L"", L"", 100.0 + j));
        table->AddRows(std::move(cells), OleDateTime::now(), {});
        const std::vector<pdftext::Sheet> sheets =
            print(*table, m_home / ("report-" + std::to_string(c.effluxColumns) + ".pdf"));
        ASSERT_FALSE(sheets.empty());
        for (const pdftext::Sheet& sheet : sheets) {
            EXPECT_EQ(sheet.width > sheet.height, c.landscape);
            // Comparing with an empty list, rather than testing for emptiness, prints the
            // offending words when the check fails.
            EXPECT_EQ(sheet.wordsOffTheSheet(), std::vector<std::string>{});
        }
        // The printer the next printout starts from is as the user left it.
        EXPECT_EQ(shared.pageLayout().orientation(), QPageLayout::Portrait);
        // Removes this table before the next turn changes the number of columns of the report that
        // it shows.
        table->DestroyWindow();
    }
}

// Even a page with no height must give 1. With 0 rows to a page, a printout could never get
// through its rows.
TEST(AnalysisTablePagesTest, APageAlwaysHoldsAtLeastOneRow) {
    const struct {
        int pageHeight;
        int rows;
    } cases[] = {{11000, 171}, {300, 1}, {0, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(CAnalysisTable::RowsPerPage(c.pageHeight, 100, 40, 2, 40, 50, 30), c.rows) << c.pageHeight;
}

// Destroying the frame takes the table with it, and the table must report its analysis exactly
// once, as the same object it was created with.
TEST_F(AnalysisTableTest, WhenItsWindowGoesTheAnalysisIsClosed) {
    makeTable();
    m_frame->DestroyWindow();
    // Tells TearDown that the frame is already gone.
    m_frame = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0], &m_report);
}

} // namespace

// The report's worker reads the database at the lowest priority; the thread that starts it keeps its own.
TEST(ReportWorkerTest, RunsBelowTheThreadThatStartsIt) {
    // On Linux the nice value belongs to the single thread, so passing the thread's id reads the
    // priority of whichever thread calls this.
    const auto niceOf = [] { return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); };
    const int caller = niceOf();
    // Starts at the caller's value, so a worker that never ran shows up as a wrong priority,
    // unless the caller is already at 19.
    std::atomic<int> worker{caller};
    WorkerThread thread;
    thread.Start([] {}, [&] { worker = niceOf(); });
    // Join comes before both checks, so the worker has stored its value by the time it is read.
    thread.Join();
    EXPECT_EQ(niceOf(), caller);
    // The worker is 4 steps nicer, capped at 19, the highest nice value on Linux: a caller at 0
    // gives 4, and one at 17 gives 19.
    EXPECT_EQ(worker.load(), std::min(caller + 4, 19));
}

// Dates in a report follow the user interface's language where the machine's regional settings
// speak another one (a Russian interface on a machine set up in English or none): digits in the
// language's order, no English month or day names.
TEST(UserDateTextTest, DatesReadAsTheInterfaceLanguageWritesThem) {
    // The fields are filled in by hand and nothing normalizes them, so the weekday must fit the
    // date. Years count from 1900 and months from 0, so 11 is December; weekday 2 is Tuesday.
    std::tm time{};
    time.tm_year = 2026 - 1900;
    time.tm_mon = 11;
    time.tm_mday = 15;
    time.tm_hour = 9;
    time.tm_min = 5;
    time.tm_sec = 7;
    time.tm_wday = 2;
    // True when the machine's own settings are French. The interface and the settings then speak
    // the same language, the settings' form of the date applies, and the fixed expectation for
    // French does not hold.
    const bool frenchSettings = std::locale("").name().rfind("fr", 0) == 0;
    const struct {
        const char* language;
        const wchar_t* format;
        const wchar_t* expected;
    } cases[] = {{"ru", L"%x", L"15.12.2026"},
                 {"ru", L"%c", L"15.12.2026 09:05:07"},
                 {"ru", L"at %X, 100%%", L"at 09:05:07, 100%"},
                 {"ru", L"%H:%M", L"09:05"},
                 {"fr", L"%x", L"15/12/2026"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + QString::fromWCharArray(c.format).toStdString());
        platform::resources::setLanguageOverride(c.language);
        if (std::string(c.language) == "fr" && frenchSettings)
            continue; // the settings' own French form
        // EXPECT lets the loop run on after a mismatch, so the language override below is taken
        // back in any case.
        EXPECT_EQ(UserDateText(time, c.format), c.expected);
    }
    // The override outlasts the loop and would otherwise change the texts that later tests see.
    platform::resources::setLanguageOverride("");
}
