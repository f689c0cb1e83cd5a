// The error log report over the Errors table of a fixture samples.mdb: its passes, its view
// offscreen (rows, filter, print to PDF) and its configuration sheet.

#include "plugins/analysis/erranalysis/CErrLogAnalysis.h"
#include "plugins/analysis/erranalysis/CErrLogConfigSheet.h"

#include "plugins/framework/CAnalysisTable.h"
#include "plugins/framework/tests/FrameworkTestSupport.h"

#include "appcore/tests/ArchiveTestSupport.h"
#include "appcore/tests/CoreUiTestSupport.h"
#include "platform/database/Transaction.h"
#include "platform/system/Resources.h"
#include "platform/ui/CButton.h"
#include "platform/ui/CListBox.h"
#include "platform/ui/CPrintDialog.h"
#include "platform/ui/ModalHook.h"
#include "platform/ui/TestSupport.h"
#include "viscocommon/CViscoException.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <QCoreApplication>
#include <QEvent>
#include <QImage>

#include <gtest/gtest.h>

#include <atomic>

#include <cwchar>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace db = platform::database;
namespace ui = platform::ui;
using archivetest::TestHome;
using frameworktest::runUntil;

namespace {

// Keeps the reasons of the errors reported; its configuration runs sheet on the live settings.
class TestLog : public CErrLogAnalysis {
public:
    TestLog() : CErrLogAnalysis(L"Error Log", L"Instrument errors") {
        setErrorSink([this](const CViscoException& error) { reasons.push_back(error.getInfo().reason); });
        // Without a sheet function the configuration counts as cancelled.
        setSheet([this] { return sheet && sheet(settings()); });
    }
    ~TestLog() override { stopWorker(); } // before the members the sinks use go
    std::vector<std::wstring> reasons;
    std::function<bool(CErrLogConfig&)> sheet;
};

// Asks for a refresh in its first pass: the user's refresh while a pass runs waits for the settings
// lock the pass holds and comes as the worker is about to end; asked from within the pass, it is there
// before the worker ends, as a refresh whose thread is quicker than the worker is.
class LogRefreshedDuringAPass : public TestLog {
public:
    // Atomic because the worker counts while the test thread reads.
    std::atomic<int> passes{0};

protected:
    bool RunPass() override {
        // Only the first pass asks. If every pass did, the worker would go on for ever.
        if (++passes == 1)
            Refresh();
        return TestLog::RunPass();
    }
};

// The rows the table holds: cleared by a rebuild, each keeping its first cell.
class Rows : public AnalysisClient {
public:
    void RebuildTable() override { keys.clear(); }
    void AddRows(const ArrayOfDataTypeInfo& cells, const OleDateTime&, const TimeWindow&) override {
        // The first cell is the Error column, which is text; std::get would throw on a value of
        // another type.
        keys.push_back(std::get<std::wstring>(cells.at(0)->value));
    }
    // Compared as a whole, so a wrong order or a row shown twice fails a test as well.
    std::vector<std::wstring> keys;
};

// With only a reason and a time given, the error is Jo's, from a TLX62, in tray 1 and without a
// tube ID.
struct ErrorRow {
    std::string reason;
    std::string timestamp;
    std::string technician = "Jo";
    std::string source = "TLX62";
    int tray = 1;
    std::string tube = "";
};

void insertErrors(const std::vector<ErrorRow>& rows) {
    db::Connection connection = TestHome::instance().open();
    db::Transaction transaction(connection);
    // The values fixed here are the same for all rows: cup 3, instrument A1, sample S1 and bulb 0,
    // which the report shows as a missing value.
    db::Statement statement(connection, "INSERT INTO Errors (Timestamp, Reason, Level, Tray, Sample, InstrumentType, "
                                        "Instrument, SampleID, Technician, Bulb, TubeID) "
                                        "VALUES (?, ?, 1, ?, 3, ?, 'A1', 'S1', ?, 0, ?)");
    for (const ErrorRow& row : rows) {
        // The statement is prepared once and used for each row, so it must be reset before new
        // values are bound.
        statement.reset();
        statement.bindAll({row.timestamp, row.reason, std::int64_t{row.tray}, row.source, row.technician, row.tube});
        statement.step();
    }
    transaction.commit();
}

// The first three lie in the range of settingsText and "Too late" lies after it. The trays cover
// the three ways a tray is shown: with a tube ID, as a bare number, and 0 for none.
const std::vector<ErrorRow> kErrors = {{"Bath cold", "2026-01-10 10:00:00", "Jo", "TLX62", 3, "T-105"},
                                       {"Tube blocked", "2026-01-10 11:00:00", "Ann", "TLX62", 2},
                                       {"No reply", "2026-01-11 08:00:00", "Jo", "MiniLX", 0},
                                       {"Too late", "2026-02-10 10:00:00"}};

// The fifteen fields CErrLogConfig reads. The window is one hour in days, and the flags switch on
// Time, Date, Tray, Cup and Bulb; the last one, the fixed offset, is off.
std::wstring settingsText(const std::wstring& sources = L"", const std::wstring& technicians = L"") {
    return sources + L"\v" + technicians + L"\v01/01/2026 00:00:00\v01/31/2026 23:59:59\v0.041666666666667\v"
           L"1\v1\v0\v0\v0\v0\v1\v1\v1\v0\v";
}

std::optional<boost::posix_time::ptime> timeOf(const std::wstring& text) {
    int month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0;
    // All six numbers must be read. An empty text gives no value, which is why the tests assert on
    // the result before they use it.
    if (std::swscanf(text.c_str(), L"%d/%d/%d %d:%d:%d", &month, &day, &year, &hour, &minute, &second) != 6)
        return std::nullopt;
    return boost::posix_time::ptime(boost::gregorian::date(year, month, day),
                                    boost::posix_time::time_duration(hour, minute, second));
}

class ErrLogAnalysisTest : public testing::Test {
protected:
    void SetUp() override {
        // Set before a test makes its log, because the log loads its labels in its constructor.
        platform::resources::setLanguageOverride("en");
        TestHome::instance().recreateDatabase();
        insertErrors(kErrors);
    }
};

} // namespace

TEST_F(ErrLogAnalysisTest, EachRefreshShowsTheRangeOnce) {
    TestLog log;
    log.SetConfiguration(settingsText());
    Rows view;
    // Attached before the refresh, so that the view is there when the rows are posted.
    log.attachView(&view);
    log.ApplySettings();
    const std::vector<std::wstring> expected{L"Bath cold", L"Tube blocked", L"No reply"};
    // If a pass did not clear the rows before it, the view would hold three, six and then nine
    // keys.
    for (int pass = 0; pass < 3; ++pass) {
        log.Refresh();
        // Rows are posted, so the last ones may reach the view after the worker has ended; the
        // wait is for both.
        EXPECT_TRUE(runUntil([&] { return !log.workerRunning() && view.keys == expected; })) << pass;
    }
    // Errors stored since show up in the next pass, once.
    insertErrors({{"Late error", "2026-01-20 09:00:00"}});
    log.Refresh();
    EXPECT_TRUE(runUntil([&] { return view.keys.size() == 4 && !log.workerRunning(); }));
    EXPECT_TRUE(runUntil([&] { return view.keys.size() == 4 && view.keys.back() == L"Late error"; }));
    EXPECT_TRUE(log.reasons.empty());
    // The view was made after the log and is destroyed before it, so the log has to let go of it
    // first.
    log.attachView(nullptr);
}

TEST_F(ErrLogAnalysisTest, ARefreshAskedForWhileAPassRunsIsAPassOfItsOwn) {
    LogRefreshedDuringAPass log;
    log.SetConfiguration(settingsText());
    Rows view;
    log.attachView(&view);
    log.ApplySettings();
    log.Refresh();
    // One pass is the test's own refresh and the other the one asked for inside it. A lost request
    // would leave the count at 1 and the wait would fail.
    EXPECT_TRUE(runUntil([&] { return log.passes == 2 && !log.workerRunning(); })) << log.passes;
    const std::vector<std::wstring> expected{L"Bath cold", L"Tube blocked", L"No reply"};
    // Three keys after two passes: the second pass cleared the rows of the first.
    EXPECT_TRUE(runUntil([&] { return view.keys == expected; })) << view.keys.size();
    EXPECT_TRUE(log.reasons.empty());
    log.attachView(nullptr);
}

TEST_F(ErrLogAnalysisTest, FiltersAndAFixedOffsetChooseTheErrors) {
    struct Case {
        std::wstring sources, technicians;
        std::vector<std::wstring> keys;
    } const cases[] = {
        {L"'TLX62'", L"", {L"Bath cold", L"Tube blocked"}},
        {L"", L"'Jo'", {L"Bath cold", L"No reply"}},
        {L"'MiniLX','TLX62'", L"'Ann'", {L"Tube blocked"}},
    };
    // "Too late" is also Jo's and from a TLX62, yet no case expects it: the lists narrow the range
    // and do not replace it. The last case names both sources but only Ann, which leaves one
    // error.
    for (const Case& c : cases) {
        TestLog log;
        log.SetConfiguration(settingsText(c.sources, c.technicians));
        Rows view;
        log.attachView(&view);
        log.ApplySettings();
        log.Refresh();
        EXPECT_TRUE(runUntil([&] { return !log.workerRunning() && view.keys == c.keys; })) << view.keys.size();
        log.attachView(nullptr);
    }
    // A fixed offset of two hours: the range is moved to the two hours before now at each applying.
    TestLog log;
    log.SetConfiguration(settingsText());
    log.settings().set(CErrLogConfig::kFixedOffset, true);
    log.settings().setWindow(2.0 / 24.0);
    // Replaces the January range of settingsText by the window ending now, without a refresh or a
    // view.
    log.ApplySettings();
    const auto now = OleDateTime::now().toPtime();
    ASSERT_TRUE(now);
    const auto start = timeOf(log.settings().start);
    const auto end = timeOf(log.settings().end);
    ASSERT_TRUE(start && end) << std::string(log.settings().start.begin(), log.settings().start.end());
    // Both ends are set from the same moment, so their distance is exact. The end may differ from
    // now by the time the test has taken, hence the minute allowed below.
    EXPECT_EQ(*end - *start, boost::posix_time::hours(2));
    EXPECT_LT((*now - *end).abs(), boost::posix_time::minutes(1));
}

// A new log's range, never chosen, holds the errors stored so far: from the first one to now, or the
// window ending now while there are none.
TEST_F(ErrLogAnalysisTest, ANewLogShowsEveryStoredErrorUpToNow) {
    // Local time in whole seconds, the precision of the stored texts.
    const auto now = boost::posix_time::second_clock::local_time();
    auto stored = [](boost::posix_time::ptime time) {
        std::string text = boost::posix_time::to_iso_extended_string(time);
        // The ISO form has a T at index 10, between date and time, where the table's texts have a
        // space.
        text[10] = ' ';
        return text;
    };
    // Stored newest first but expected oldest first, so the test also shows that rows come by time
    // and not in the order of storing. The expected list needs a clock later than the dates in
    // kErrors.
    insertErrors({{"Recent error", stored(now - boost::posix_time::minutes(10))},
                  {"Old error", stored(now - boost::posix_time::hours(3))}});
    {
        TestLog log; // the settings a new report has: a fixed range never chosen, a window of one hour
        Rows view;
        log.attachView(&view);
        log.ApplySettings();
        log.Refresh();
        const std::vector<std::wstring> all{L"Bath cold", L"Tube blocked", L"No reply",
                                            L"Too late",  L"Old error",    L"Recent error"};
        EXPECT_TRUE(runUntil([&] { return !log.workerRunning() && view.keys == all; })) << view.keys.size();
        // The time of "Bath cold", the earliest error, in the form the settings keep.
        EXPECT_EQ(log.settings().start, L"01/10/2026 10:00:00");
        const auto end = timeOf(log.settings().end);
        ASSERT_TRUE(end);
        EXPECT_LT((*end - now).abs(), boost::posix_time::minutes(1));
        log.attachView(nullptr);
    }
    // Leaves the table empty, so there is no first error to start the range from.
    TestHome::instance().recreateDatabase();
    TestLog log;
    log.ApplySettings();
    const auto start = timeOf(log.settings().start);
    const auto end = timeOf(log.settings().end);
    ASSERT_TRUE(start && end);
    // The default window, 1/24 of a day, takes over.
    EXPECT_EQ(*end - *start, boost::posix_time::hours(1));
}

class ErrLogViewTest : public coretest::UiTest {
protected:
    void SetUp() override {
        platform::resources::setLanguageOverride("en");
        UiTest::SetUp();
        TestHome::instance().recreateDatabase();
        insertErrors(kErrors);
    }
};

TEST_F(ErrLogViewTest, TheReportOpensFiltersShowsItsRowsAndPrints) {
    // The test owns the log through its unique_ptr, so closing the view must not delete it too.
    CAnalysisTable::setCloseAnalysis([](Analysis*) {});
    auto log = std::make_unique<TestLog>();
    log->SetConfiguration(settingsText());
    ui::CWnd* frame = log->OpenView();
    ASSERT_NE(frame, nullptr);
    // The table is a child of the frame, so this pointer is good only as long as the frame is.
    auto* table = dynamic_cast<CAnalysisTable*>(frame->GetDlgItem(ui::AFX_IDW_PANE_FIRST));
    ASSERT_NE(table, nullptr);
    // Read before runUntil lets posted rows in, so the width comes from the heading alone.
    const int headingWidth = table->GetListCtrl().GetColumnWidth(0);
    // No refresh was asked for: opening the view starts the first pass.
    ASSERT_TRUE(runUntil([&] { return table->GetListCtrl().GetItemCount() == 3 && !log->workerRunning(); }));
    // The same rows after another refresh, not twice as many, and the error texts widen their column.
    log->Refresh();
    // Three rows are there before the refresh as well, so the count alone could be met too early;
    // the worker's end is awaited first.
    ASSERT_TRUE(runUntil([&] { return !log->workerRunning(); }));
    EXPECT_TRUE(runUntil([&] { return table->GetListCtrl().GetItemCount() == 3; }));
    EXPECT_GT(table->GetListCtrl().GetColumnWidth(0), headingWidth);
    // Column 3 is the tray: the flags give Error, Date, Time, Tray, Cup and Bulb.
    EXPECT_EQ(table->GetListCtrl().GetItemText(0, 3), L"T-105(3)");

    // Filtered to one technician through the configuration.
    log->sheet = [](CErrLogConfig& settings) {
        // Edits the live settings as the real sheet does; returning true stands for OK.
        settings.technicians = L"'Ann'";
        return true;
    };
    // Answers each modal window at once, as the test would otherwise wait for a user.
    ui::ScopedModalHook answers([](ui::ModalRequest& request) {
        return request.kind == ui::ModalKind::MessageBox ? int(ui::IDNO) : int(ui::IDCANCEL);
    });
    // Accepting the configuration runs a new pass by itself, so the row count is awaited without a
    // refresh.
    ASSERT_TRUE(log->Configure());
    ASSERT_TRUE(runUntil([&] { return table->GetListCtrl().GetItemCount() == 1 && !log->workerRunning(); }));
    EXPECT_EQ(table->GetListCtrl().GetItemText(0, 0), L"Tube blocked");

    frame->MoveWindow(0, 0, 900, 260);
    const std::filesystem::path folder = ORVANTA_ARTIFACT_DIR;
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(ui::saveWindowImage(*frame, (folder / "erranalysis_report.png").string()));
    // A file that is missing or no readable image loads as a null QImage.
    EXPECT_FALSE(QImage(QString::fromStdString((folder / "erranalysis_report.png").string())).isNull());

    const std::filesystem::path pdf = TestHome::instance().folder() / "erranalysis.pdf";
    QString page;
    ASSERT_TRUE(frameworktest::printedText(*table, pdf, page));
    EXPECT_TRUE(page.contains("Error Log")) << page.toStdString();
    EXPECT_TRUE(page.contains("Tube blocked"));
    // The printout has the filtered rows only, like the table.
    EXPECT_FALSE(page.contains("Bath cold"));
    // Here the log goes while its frame is still open; AReportWhoseWindowWentReadsNothingMore
    // covers the other order.
    log.reset();
}

// A value the error does not have reads the same in the window and on paper, in the user's language.
TEST_F(ErrLogViewTest, AMissingValueReadsAlikeInTheWindowAndThePrintout) {
    const struct {
        const char* language;
        const char* mark;
    } cases[] = {{"fr", "N/D"}, {"ru", "Н/Д"}, {"en", "N/A"}};
    CAnalysisTable::setCloseAnalysis([](Analysis*) {});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        // Must come before the log is made: the mark is one of the labels loaded in its
        // constructor.
        platform::resources::setLanguageOverride(c.language);
        auto log = std::make_unique<TestLog>();
        log->SetConfiguration(settingsText());
        ui::CWnd* frame = log->OpenView();
        ASSERT_NE(frame, nullptr);
        auto* table = dynamic_cast<CAnalysisTable*>(frame->GetDlgItem(ui::AFX_IDW_PANE_FIRST));
        ASSERT_NE(table, nullptr);
        ASSERT_TRUE(runUntil([&] { return table->GetListCtrl().GetItemCount() == 3 && !log->workerRunning(); }));
        const QString mark = QString::fromUtf8(c.mark);
        // Row 2 is "No reply", the last error in the range, stored with tray 0; column 3 is the
        // tray.
        EXPECT_EQ(QString::fromStdWString(table->GetListCtrl().GetItemText(2, 3)), mark) << "the tray of \"No reply\"";
        const std::filesystem::path pdf =
            TestHome::instance().folder() / (std::string("erranalysis_missing.") + c.language + ".pdf");
        // A file left by an earlier run must not stand in for a print that failed.
        std::filesystem::remove(pdf);
        QString page;
        ASSERT_TRUE(frameworktest::printedText(*table, pdf, page));
        EXPECT_TRUE(page.contains(mark)) << page.toStdString();
        // In English the mark is "N/A" itself, so only the other languages can show that no
        // untranslated mark was printed.
        if (mark != QStringLiteral("N/A")) {
            EXPECT_FALSE(page.contains("N/A")) << page.toStdString();
        }
        log.reset();
        // Qt keeps deferred deletes until an event loop takes them, so they are sent here to clear
        // away this language's widgets before the next round.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The override holds for the whole process, so it is put back for the tests that follow.
    platform::resources::setLanguageOverride("en");
}

// A new log, its name its type, that finds nothing says so naming itself as its window's title does,
// in the user's language.
TEST_F(ErrLogViewTest, ANewLogThatFindsNothingSaysSoInTheUsersLanguage) {
    CAnalysisTable::setCloseAnalysis([](Analysis*) {});
    const struct {
        const char* language;
        const wchar_t* name;
    } cases[] = {{"ru", L"\"Журнал ошибок\""}, {"fr", L"\"Journal des erreurs\""}, {"en", L"\"Error Log\""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        platform::resources::setLanguageOverride(c.language);
        std::vector<std::wstring> boxes;
        // Collects the text of each message box and answers OK to it.
        ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
            if (request.kind == ui::ModalKind::MessageBox)
                boxes.push_back(request.text);
            return int(ui::IDOK);
        });
        // Type and name are the same, as in a new report; TestLog has a name of its own and would
        // not do here.
        auto log = std::make_unique<CErrLogAnalysis>(L"Error Log", L"Error Log");
        // No stored error has this technician, so the pass finds nothing and posts the no-data
        // message.
        log->SetConfiguration(settingsText(L"", L"'Nobody'"));
        ui::CWnd* frame = log->OpenView();
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(runUntil([&] { return !boxes.empty() && !log->workerRunning(); }));
        // rfind with position 0 tests only the start of the text: the box must begin with the name
        // in quotes.
        EXPECT_EQ(boxes[0].rfind(c.name, 0), 0u) << QString::fromStdWString(boxes[0]).toStdString();
        // The window goes first, then its deferred deletes, and the log last.
        frame->DestroyWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        log.reset();
    }
    platform::resources::setLanguageOverride("en");
}

TEST_F(ErrLogViewTest, AReportWhoseWindowWentReadsNothingMore) {
    CAnalysisTable::setCloseAnalysis([](Analysis*) {}); // the analysis outlives its window here
    auto log = std::make_unique<TestLog>();
    log->SetConfiguration(settingsText());
    ui::CWnd* frame = log->OpenView();
    ASSERT_NE(frame, nullptr);
    // The first pass has to be over, or the check after the refresh could see its worker still
    // running.
    ASSERT_TRUE(runUntil([&] { return !log->workerRunning(); }));
    frame->DestroyWindow();
    // Makes sure the table is really gone before the refresh, not just marked for deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    log->Refresh();
    // Checked at once, without running events: the refresh must not start a worker at all.
    EXPECT_FALSE(log->workerRunning());
    log.reset(); // without touching the table that went
}

// The sheet of a log whose range was never chosen shows the range the log reads, and takes it on OK.
TEST_F(ErrLogViewTest, TheSheetOfANewLogShowsTheRangeItReads) {
    // Both range texts are empty and the offset flag is off, the one case in which the date page
    // fills in a range.
    CErrLogConfig settings;
    std::vector<std::wstring> boxes;
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        if (request.kind == ui::ModalKind::MessageBox) {
            boxes.push_back(request.text);
            return int(ui::IDOK);
        }
        // From the second round on the answer is Cancel, so a refusing page makes the IDOK check
        // below fail instead of keeping the sheet open for ever.
        return int(request.round == 0 ? ui::IDOK : ui::IDCANCEL); // a page that refuses keeps it open
    });
    CErrLogConfigSheet sheet(settings);
    EXPECT_EQ(sheet.DoModal(), ui::IDOK);
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    // The time of the earliest stored error, which the page filled in and OK wrote to the
    // settings.
    EXPECT_EQ(settings.start, L"01/10/2026 10:00:00");
    // The end depends on when the test runs, so only its presence is checked.
    EXPECT_FALSE(settings.end.empty());
}

TEST_F(ErrLogViewTest, TheSheetEditsTheSettings) {
    CErrLogConfig settings;
    settings.FromString(settingsText(L"'TLX62'"));
    const std::filesystem::path folder = ORVANTA_ARTIFACT_DIR;
    std::filesystem::create_directories(folder);
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        if (request.kind == ui::ModalKind::MessageBox)
            return int(ui::IDOK);
        // The cast relies on the sheet being the only modal window here that is not a message box.
        auto& sheet = *static_cast<CErrLogConfigSheet*>(request.window);
        // The offset mode and no previous-samples box on the date page.
        EXPECT_EQ(sheet.datePage().GetDlgItemText(CErrorTimeFilterPage::kOffsetRadio), L"Use Fixed Offset");
        EXPECT_FALSE(sheet.datePage().GetDlgItem(CErrorTimeFilterPage::kHidePreviousBox)->IsWindowVisible());
        // CheckDlgButton changes only the button it names, so 1037 is cleared by hand before 1029,
        // the fixed offset, is set.
        sheet.datePage().CheckDlgButton(1037, 0);
        sheet.datePage().CheckDlgButton(1029, 1);
        sheet.SetActivePage(1);
        EXPECT_EQ(sheet.errorPage().GetDlgItemText(CErrorsFilterPage::kSourcesEdit), L"'TLX62'");
        // Typed without quotes and with a space; the settings below must hold the quoted list the
        // query works with.
        sheet.errorPage().SetDlgItemText(CErrorsFilterPage::kSourcesEdit, L"MiniLX, TLX62");
        sheet.SetActivePage(2);
        // The Time column, which settingsText switches on, so the page did take its boxes from the
        // settings.
        EXPECT_TRUE(sheet.reportPage().IsDlgButtonChecked(1002));
        // One box is set and one cleared, so that both directions of a change are tested.
        sheet.reportPage().CheckDlgButton(1004, 1);
        sheet.reportPage().CheckDlgButton(1010, 0);
        EXPECT_TRUE(ui::saveWindowImage(sheet, (folder / "erranalysis_configuration_sheet.png").string()));
        return int(ui::IDOK);
    });
    CErrLogConfigSheet sheet(settings);
    // The settings are read only after DoModal returns, when all three pages have been applied.
    EXPECT_EQ(sheet.DoModal(), ui::IDOK);
    EXPECT_EQ(settings.errorSources, L"'MiniLX','TLX62'");
    // This flag comes from the date page and the next two from the report page, so neither page
    // has undone what the other stored.
    EXPECT_TRUE(settings.has(CErrLogConfig::kFixedOffset));
    EXPECT_TRUE(settings.has(CErrLogConfig::kSourceColumn));
    EXPECT_FALSE(settings.has(CErrLogConfig::kBulbColumn));
}
