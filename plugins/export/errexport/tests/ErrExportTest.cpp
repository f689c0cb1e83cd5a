// The error export driven as the application drives it: rows of the Errors table of a fixture
// samples.mdb go to a file port, in fixed passes and in passes of a moving window.

#include "plugins/export/errexport/CErrASCIIPortOutput.h"
#include "plugins/export/errexport/CErrexportSql.h"

#include "plugins/export/common/tests/ExportPassTestSupport.h"
#include "plugins/framework/tests/ExportTestDoubles.h"
#include "plugins/framework/tests/FrameworkTestSupport.h"

#include "appcore/tests/ArchiveTestSupport.h"
#include "platform/database/Transaction.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace db = platform::database;
using archivetest::TestHome;
using exporttest::freshOutputFile;
using exporttest::storedText;
using frameworktest::fileText;
using frameworktest::runUntil;
using frameworktest::runWhileProgressing;

namespace {

class TestErrExport : public frameworktest::ExportUnderTest<CErrASCIIPortOutput> {
public:
    TestErrExport() : ExportUnderTest(L"Error Export", L"Errors out") {}
    // One pass on this thread, as the worker runs it; its rows are posted when it returns.
    bool runPass() {
        std::lock_guard lock(settingsLock());
        return UpdateExport();
    }
};

// Hands every posted message to its window.
void dispatchPosted() {
    platform::messages::Message message;
    while (platform::messages::peekMessage(&message))
        platform::messages::dispatchMessage(message);
}

using Rows = frameworktest::RowKeys;

struct ErrorRow {
    std::string reason;
    std::string timestamp;
    std::string technician = "Jo";
    std::string source = "TLX62";
    int tray = 1;
};

class ErrExportTest : public testing::Test {
protected:
    void SetUp() override {
        TestHome::instance().recreateDatabase();
        m_output = freshOutputFile("ERRORS.TXT");
    }

    void insert(const std::vector<ErrorRow>& rows) {
        db::Connection connection = TestHome::instance().open();
        db::Transaction transaction(connection);
        db::Statement statement(connection, "INSERT INTO Errors (Timestamp, Reason, Level, Tray, Sample, InstrumentType, "
                                            "Instrument, SampleID, Technician, Bulb, TubeID) "
                                            "VALUES (?, ?, 1, ?, 3, ?, 'A1', 'S1', ?, 0, 'T9')");
        for (const ErrorRow& row : rows) {
            statement.reset();
            statement.bindAll({row.timestamp, row.reason, std::int64_t{row.tray}, row.source, row.technician});
            statement.step();
        }
        transaction.commit();
    }

    std::wstring settingsText(bool dynamic, const std::wstring& technicians = L"", const std::wstring& sources = L"") const {
        return L"1\t\v" + m_output.wstring() + L"\t\v9600,n,8,1,0\t\v2\t\vERRORS[ASCII,13][ASCII,10]\t\v"
               L"[ERR,%s];[TECH,%s];[TRAY,%2.d][ASCII,13][ASCII,10]\t\vEND\t\v" +
               technicians + L"\v" + sources + L"\v01/01/2026 00:00:00\v01/31/2026 23:59:59\v1\v" +
               std::wstring(dynamic ? L"1" : L"0") + L"\v0\v";
    }

    // A moving window of the last hour, started now, its rows shown in view.
    void startMovingWindow(TestErrExport& module, Rows& view) const {
        module.SetConfiguration(settingsText(true));
        module.settings().setWindow(1.0 / 24.0);
        module.attachView(&view);
        module.RestartExport();
    }

    std::filesystem::path m_output;
};

} // namespace

TEST_F(ErrExportTest, AFixedPassSendsTheErrorsTheFiltersSelect) {
    insert({{"Bath cold", "2026-01-10 10:00:00"},
            {"Tube blocked", "2026-01-10 10:00:00", "Ann", "TLX62", 0},
            {"No reply", "2026-01-11 08:00:00", "Jo", "MiniLX", 2},
            {"Too late", "2026-02-10 10:00:00"}});
    struct Case {
        std::wstring technicians, sources;
        const char* records;
    } const cases[] = {
        {L"", L"", "Bath cold;Jo; 1\r\nTube blocked;Ann;  \r\nNo reply;Jo; 2\r\n"},
        {L"'Jo'", L"", "Bath cold;Jo; 1\r\nNo reply;Jo; 2\r\n"},
        {L"'Jo'", L"'TLX62'", "Bath cold;Jo; 1\r\n"},
        {L"", L"'MiniLX','TLX62'", "Bath cold;Jo; 1\r\nTube blocked;Ann;  \r\nNo reply;Jo; 2\r\n"},
    };
    for (const Case& c : cases)
        exporttest::expectFixedPass<TestErrExport>(settingsText(false, c.technicians, c.sources), m_output,
                                                   std::string("ERRORS\r\n") + c.records + "END");
}

// Errors stored after a pass go out in a later one, once, whatever their stamps: in the second of the
// last error sent, just like it, or earlier (in the hour repeated after the autumn clock change).
TEST_F(ErrExportTest, AMovingWindowSendsEveryErrorStoredAfterAPass) {
    const auto now = OleDateTime::now().toPtime();
    ASSERT_TRUE(now);
    const std::string stamped = storedText(*now - boost::posix_time::minutes(30));
    insert({{"Bath cold", stamped}});
    TestErrExport module;
    Rows view;
    startMovingWindow(module, view);
    ASSERT_TRUE(module.settings().dynamicUpdate());
    ASSERT_TRUE(module.runPass());
    dispatchPosted();
    EXPECT_EQ(view.keys.size(), 2u);
    // Stored in the same second as the first error, after the pass that sent it: another error and
    // one just like the first.
    insert({{"Tube blocked", stamped}, {"Bath cold", stamped}});
    ASSERT_TRUE(module.runPass());
    dispatchPosted();
    // Nothing new: nothing sent again.
    ASSERT_TRUE(module.runPass());
    dispatchPosted();
    insert({{"No reply", storedText(*now - boost::posix_time::minutes(30) - boost::posix_time::seconds(1))},
            {"Bath cold", stamped}});
    ASSERT_TRUE(module.runPass());
    dispatchPosted();
    EXPECT_EQ(view.keys, (std::vector<std::wstring>{L"Header", L"Bath cold", L"Tube blocked", L"Bath cold",
                                                    L"No reply", L"Bath cold"}));
    EXPECT_TRUE(runUntil([&] {
        return fileText(m_output) == "ERRORS\r\nBath cold;Jo; 1\r\nTube blocked;Jo; 1\r\nBath cold;Jo; 1\r\n"
                                     "No reply;Jo; 1\r\nBath cold;Jo; 1\r\n";
    })) << fileText(m_output);
    module.attachView(nullptr);
}

// Errors stored after the newest error, or every error, was deleted take rowids the database gave
// before: each still reaches the file once, and an error changed after it was sent is not sent again.
TEST_F(ErrExportTest, ErrorsStoredAfterTheNewestOrEveryErrorWasDeletedAreEachSentOnce) {
    const auto now = OleDateTime::now().toPtime();
    ASSERT_TRUE(now);
    const auto minutesAgo = [&](int minutes) {
        return storedText(*now - boost::posix_time::minutes(minutes));
    };
    insert({{"E1", minutesAgo(50)}, {"E2", minutesAgo(45)}});
    TestErrExport module;
    Rows view;
    startMovingWindow(module, view);
    ASSERT_TRUE(module.runPass());
    std::string sent = "ERRORS\r\nE1;Jo; 1\r\nE2;Jo; 1\r\n";
    const struct {
        const char* change;
        std::vector<ErrorRow> stored;
    } steps[] = {
        {"DELETE FROM Errors WHERE Reason = 'E2'", {{"E3", minutesAgo(40)}}},
        {"UPDATE Errors SET Tray = 2 WHERE Reason = 'E3'", {}},
        {"DELETE FROM Errors", {{"E4", minutesAgo(35)}}},
        {"",
         {{"E5", minutesAgo(30)},
          {"E6", minutesAgo(29)},
          {"E7", minutesAgo(28)},
          {"E8", minutesAgo(27)},
          {"E9", minutesAgo(26)}}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.change);
        if (*step.change)
            TestHome::instance().open().execute(step.change);
        insert(step.stored);
        for (const ErrorRow& row : step.stored)
            sent += row.reason + ";Jo; 1\r\n";
        ASSERT_TRUE(module.runPass());
        EXPECT_TRUE(runUntil([&] { return fileText(m_output) == sent; })) << fileText(m_output);
    }
    dispatchPosted();
    module.attachView(nullptr);
}

TEST_F(ErrExportTest, AWindowWithMoreErrorsThanOneStatementReadsExportsThemAll) {
    std::vector<ErrorRow> rows;
    // Two whole pages and a part of a third, of a page small enough to fill.
    constexpr int kPage = 4;
    const int count = 2 * kPage + 2;
    for (int i = 0; i < count; ++i)
        rows.push_back({"E" + std::to_string(i), "2026-01-10 10:00:00"});
    insert(rows);
    TestErrExport module;
    module.SetRowsPerPage(kPage);
    module.SetConfiguration(settingsText(false));
    Rows view;
    module.attachView(&view);
    module.RestartExport();
    module.Refresh();
    EXPECT_TRUE(runWhileProgressing([&] { return view.keys.size() == std::size_t(count) + 2; },
                                    [&] { return view.keys.size(); }))
        << view.keys.size();
    // Each row once: none left out or sent again where a page ends among rows of one time stamp.
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(std::count(view.keys.begin(), view.keys.end(), L"E" + std::to_wstring(i)), 1) << i;
    EXPECT_TRUE(runUntil([&] { return !module.workerRunning(); }));
    module.attachView(nullptr);
}
