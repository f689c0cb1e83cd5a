#include "appcore/database/ArrayOfExceptionInfo.h"
#include "appcore/database/ErrorArchive.h"
#include "appcore/database/ErrorArchiveFilter.h"
#include "appcore/tests/ArchiveTestSupport.h"
#include "platform/database/Transaction.h"
#include "platform/system/Crc32.h"
#include "platform/system/Resources.h"
#include "utilities/HVXException.h"
#include "utilities/HVXExceptionLogger.h"
#include "utilities/IAppExceptionLogger.h"
#include "viscocommon/ArchiveException.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <cstring>
#include <thread>

namespace {

using archivetest::ChildProcess;
using archivetest::TestHome;
namespace db = platform::database;

using namespace std::chrono_literals;

class QueryFilter final : public ErrorArchiveFilter {
public:
    explicit QueryFilter(db::BoundQuery query) : m_query(std::move(query)) {}
    bool Accept(ExceptionInfo) override { return true; }
    db::BoundQuery GetSql() override { return m_query; }

private:
    db::BoundQuery m_query;
};

std::wstring reasonOf(int i) {
    return L"Error " + std::to_wstring(i) + (i % 2 ? L": can't reach \"bath\"" : L"");
}

// The errors the child stores: numbered, half of them with quotes in every text.
ExceptionInfo numberedError(int i) {
    ExceptionInfo info;
    info.reason = reasonOf(i);
    info.level = i % 3;
    info.tray = i;
    info.sample = -i;
    info.bulb = 2;
    info.instrumentType = L"TLX-6'2";
    info.instrument = L"Bath \"1\"";
    info.sampleID = L"S'" + std::to_wstring(i);
    info.technician = L"O'Brien";
    info.tubeID = L"T\"" + std::to_wstring(i);
    return info;
}

// The time a record kept on a full disk happened: hours before it could be stored.
OleDateTime keptRecordTime(int i) {
    return OleDateTime::fromPtime(boost::posix_time::time_from_string("2021-05-06 07:08:09") +
                                  boost::posix_time::seconds(i));
}

// Old Errors table of the field: no TubeID column.
void makeOldErrorsTable() {
    auto connection = TestHome::instance().open();
    connection.execute("DROP TABLE Errors; CREATE TABLE Errors (Timestamp TEXT DEFAULT (datetime('now', "
                       "'localtime')), Reason TEXT, Level INTEGER, Tray INTEGER, Sample INTEGER, "
                       "InstrumentType TEXT, Instrument TEXT, SampleID TEXT, Technician TEXT, Bulb INTEGER);");
}

// Runs a child process with a pipe ("{fd}") to its end; the lines it wrote there.
std::vector<std::string> linesOfChild(const char* mode) {
    ChildProcess child({mode, "{fd}"}, true);
    std::vector<std::string> lines;
    while (auto line = child.readLine(std::chrono::steady_clock::now() + 60s))
        lines.push_back(*line);
    EXPECT_EQ(child.wait(), 0);
    return lines;
}

// Runs the upgrade in a child process, which ends at once: the posted request is handled while its
// database thread stops. Returns the errors the child reported to its instrument manager.
std::vector<std::string> upgradeInChild() {
    return linesOfChild("upgrade-errors");
}

bool hasTubeIdColumn() {
    auto connection = TestHome::instance().open();
    db::Statement statement(connection, "SELECT * FROM Errors");
    return statement.findColumn("TubeID").has_value();
}

class ErrorArchiveTest : public ::testing::Test {
protected:
    void SetUp() override { TestHome::instance().recreateDatabase(); }

    // The reasons of the stored errors, in stored order.
    static std::vector<std::wstring> storedReasons() {
        std::vector<std::wstring> reasons;
        for (const auto& row : retrieve("SELECT * FROM Errors ORDER BY rowid"))
            reasons.push_back(row->reason);
        return reasons;
    }

    static std::vector<std::unique_ptr<ExceptionInfo>> retrieve(const char* sql) {
        ArrayOfExceptionInfo out;
        QueryFilter filter({sql, {}});
        GetErrorArchive()->retrieveErrors(&out, &filter);
        std::vector<std::unique_ptr<ExceptionInfo>> rows;
        for (const auto& r : out)
            rows.push_back(std::make_unique<ExceptionInfo>(*r));
        return rows;
    }
};

TEST_F(ErrorArchiveTest, QueuedErrorsAreWrittenInOrderBeforeTheProgramEnds) {
    // The child stores the records before its database thread runs, so no request reaches the
    // thread for them; it then starts the thread and returns from main at once: the records are
    // still queued when the thread stops, and must be written then.
    constexpr int kCount = 300;
    ChildProcess child({"store-errors", std::to_string(kCount)});
    ASSERT_EQ(child.wait(), 0);

    const auto rows = retrieve("SELECT * FROM Errors ORDER BY rowid");
    ASSERT_EQ(rows.size(), std::size_t(kCount));
    for (int i = 0; i < kCount; ++i) {
        SCOPED_TRACE(i);
        const ExceptionInfo expected = numberedError(i);
        const ExceptionInfo& row = *rows[std::size_t(i)];
        EXPECT_EQ(row.reason, expected.reason);
        EXPECT_EQ(row.level, expected.level);
        EXPECT_EQ(row.tray, expected.tray);
        EXPECT_EQ(row.sample, expected.sample);
        EXPECT_EQ(row.bulb, expected.bulb);
        EXPECT_EQ(row.instrumentType, expected.instrumentType);
        EXPECT_EQ(row.instrument, expected.instrument);
        EXPECT_EQ(row.sampleID, expected.sampleID);
        EXPECT_EQ(row.technician, expected.technician);
        EXPECT_EQ(row.tubeID, expected.tubeID);
        EXPECT_TRUE(row.timestamp.isValid());
        EXPECT_GT(row.timestamp.value(), 40'000.0); // the insertion time, a date of this century
    }
}

TEST_F(ErrorArchiveTest, ARecordThatCannotBeStoredIsTriedAgainAndThenLogged) {
    // "Refused once" fails its first insert only (the child's connections have the function); the
    // table never takes "Refused".
    {
        auto connection = TestHome::instance().open();
        connection.execute("CREATE TRIGGER RefuseOnce BEFORE INSERT ON Errors WHEN NEW.Reason = 'Refused once' "
                           "BEGIN SELECT refuse_once(); END;"
                           "CREATE TRIGGER Refuse BEFORE INSERT ON Errors WHEN NEW.Reason = 'Refused' "
                           "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END;");
    }
    // Stored as a session ends: the thread writes them as it stops.
    const std::vector<std::string> logged = linesOfChild("store-refused-errors");
    EXPECT_EQ(storedReasons(), (std::vector<std::wstring>{L"Before", L"Refused once", L"After"}));
    ASSERT_EQ(logged.size(), 1u);
    for (const char* text : {"refused by the test", "Reason \"Refused\"", "Level 1", "InstrumentType \"TLX-6'2\"",
                             "Instrument \"Bath \"1\"\"", "Tray 7", "Sample -7", "SampleID \"S'7\"",
                             "Technician \"O'Brien\"", "Bulb 2", "TubeID \"T\"7\""})
        EXPECT_NE(logged[0].find(text), std::string::npos) << text << "\n" << logged[0];
}

TEST_F(ErrorArchiveTest, RecordsStoredWhileTheFileRefusesThemAreStoredOnceItTakesRecordsAgain) {
    // disk_full() fails as a full disk does while the child's flag is set; the exception log shares
    // the disk, so what is only logged is lost.
    {
        auto connection = TestHome::instance().open();
        connection.execute("CREATE TRIGGER DiskFull BEFORE INSERT ON Errors BEGIN SELECT disk_full(); END;");
    }
    const std::vector<std::string> logged = linesOfChild("store-on-full-disk");
    EXPECT_EQ(storedReasons(),
              (std::vector<std::wstring>{L"Full 0", L"Full 1", L"Full 2", L"Full 3", L"Full 4", L"After"}));
    // Each was logged once as it was kept, in case the program ends before the disk has room.
    ASSERT_EQ(logged.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_NE(logged[std::size_t(i)].find("Reason \"Full " + std::to_string(i) + "\""), std::string::npos)
            << logged[std::size_t(i)];
}

TEST_F(ErrorArchiveTest, RecordsKeptOnAFullDiskAreStoredWithoutAnotherErrorInTwoTransactionsWithTheirOwnTimes) {
    {
        auto connection = TestHome::instance().open();
        connection.execute("CREATE TRIGGER DiskFull BEFORE INSERT ON Errors BEGIN SELECT disk_full(); END;");
    }
    // The child keeps them while the disk is full, then has room again and stores nothing more: it
    // ends once the table holds them all.
    constexpr int kCount = 300;
    std::vector<std::string> lines = linesOfChild("keep-on-full-disk");
    ASSERT_FALSE(lines.empty());
    // The oldest alone, which tells that the database takes records again, then all the others.
    EXPECT_EQ(lines.back(), "commits 2");
    lines.pop_back();
    EXPECT_EQ(lines.size(), std::size_t(kCount)); // each logged once as it was kept
    // Each says why, those behind the one the full disk met too.
    for (const std::string& line : lines)
        EXPECT_NE(line.find("Errors table (database or disk is full"), std::string::npos) << line;

    const auto rows = retrieve("SELECT * FROM Errors ORDER BY rowid");
    ASSERT_EQ(rows.size(), std::size_t(kCount));
    for (int i = 0; i < kCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[std::size_t(i)]->reason, L"Full " + std::to_wstring(i));
        EXPECT_EQ(rows[std::size_t(i)]->timestamp, keptRecordTime(i));
    }
}

// Records kept on a full disk are kept in the file beside the database too: a killed program loses
// none of them, and the next start stores each once, with its own time, also when the killed run
// had stored them already but not yet rewritten the file.
TEST_F(ErrorArchiveTest, RecordsKeptOnAFullDiskOutliveTheProgramAndAreStoredOnce) {
    {
        auto connection = TestHome::instance().open();
        connection.execute("CREATE TRIGGER DiskFull BEFORE INSERT ON Errors BEGIN SELECT disk_full(); END;");
    }
    const std::filesystem::path file = TestHome::instance().databaseFile().string() + ".waiting-errors";
    std::filesystem::remove(file);
    {
        ChildProcess killed({"keep-in-file-and-wait", "{fd}"}, true);
        std::optional<std::string> line;
        while ((line = killed.readLine(std::chrono::steady_clock::now() + 60s)) && *line != "kept") {
        }
        ASSERT_EQ(line, std::optional<std::string>("kept"));
        killed.killNow();
        killed.wait();
    }
    EXPECT_TRUE(storedReasons().empty());
    std::string kept;
    {
        std::ifstream in(file, std::ios::binary);
        kept.assign(std::istreambuf_iterator<char>(in), {});
    }
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass ? "stored already, the file not yet rewritten" : "killed while they waited");
        if (pass) {
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out << kept;
        }
        ChildProcess started({"start-and-end-errors"});
        ASSERT_EQ(started.wait(), 0);
        const auto rows = retrieve("SELECT * FROM Errors ORDER BY rowid");
        ASSERT_EQ(rows.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(rows[std::size_t(i)]->reason, L"Full " + std::to_wstring(i));
            EXPECT_EQ(rows[std::size_t(i)]->timestamp, keptRecordTime(i));
        }
    }
    std::filesystem::remove(file);
}

// Equal records an earlier run left (the same error, the same millisecond) are distinct errors:
// stored in slices, each goes in once, those of a later slice counted with those before them.
TEST_F(ErrorArchiveTest, EqualRecordsLeftInTheFileAreEachStoredOnceAcrossSlices) {
    constexpr int kLeft = 1'200; // more than two slices
    const std::filesystem::path file = TestHome::instance().databaseFile().string() + ".waiting-errors";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        for (int i = 0; i < kLeft; ++i) {
            char number[32];
            std::snprintf(number, sizeof number, "\t#%016X", unsigned(i + 1) * 2654435761u);
            const std::string body = std::string("2024-01-02 03:04:05") + number +
                                     "\tT2021-05-06 07:08:09.125\tTThe same\tI1\tI1\tI1\tTTLX-40\tTBath 1\tTS1"
                                     "\tTManager\tI1\tTT1";
            char check[16];
            std::snprintf(check, sizeof check, "%08x", unsigned(platform::crc32(body)));
            out << check << '\t' << body << '\n';
        }
    }
    ChildProcess started({"start-and-end-errors"});
    ASSERT_EQ(started.wait(), 0);
    EXPECT_EQ(storedReasons(), std::vector<std::wstring>(kLeft, L"The same"));
    ChildProcess again({"start-and-end-errors"});
    ASSERT_EQ(again.wait(), 0);
    EXPECT_EQ(storedReasons().size(), std::size_t(kLeft)) << "stored again";
    std::filesystem::remove(file);
}

TEST_F(ErrorArchiveTest, ALogThatFailsCostsTheRecordsBehindNothing) {
    {
        auto connection = TestHome::instance().open();
        connection.execute("CREATE TRIGGER Refuse BEFORE INSERT ON Errors WHEN NEW.Reason = 'Refused' "
                           "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END;");
    }
    ChildProcess child({"store-with-failing-log"});
    ASSERT_EQ(child.wait(), 0);
    EXPECT_EQ(storedReasons(), (std::vector<std::wstring>{L"Before", L"After"}));
}

TEST_F(ErrorArchiveTest, ReadsByColumnNameFromAnOldTableAndUpgradesIt) {
    makeOldErrorsTable();
    {
        auto connection = TestHome::instance().open();
        connection.execute("INSERT INTO Errors (Timestamp, Reason, Level, Tray, Sample, Bulb) "
                           "VALUES ('2022-03-04 05:06:07', 'old', 1, -2, 3, 4)");
    }
    auto rows = retrieve("SELECT * FROM Errors");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->reason, L"old");
    EXPECT_EQ(rows[0]->tray, -2);
    EXPECT_TRUE(rows[0]->tubeID.empty());
    EXPECT_EQ(rows[0]->timestamp,
              OleDateTime::fromPtime(boost::posix_time::time_from_string("2022-03-04 05:06:07")));

    // Upgrading twice: the first adds the column, the second finds it and changes nothing.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        EXPECT_TRUE(upgradeInChild().empty());
        EXPECT_TRUE(hasTubeIdColumn());
    }
    rows = retrieve("SELECT * FROM Errors");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->reason, L"old");
}

TEST_F(ErrorArchiveTest, UpgradeThatCannotAddTheColumnTellsTheUser) {
    {
        auto connection = TestHome::instance().open();
        connection.execute("DROP TABLE Errors; CREATE VIEW Errors AS SELECT 'x' AS Reason;");
    }
    EXPECT_EQ(upgradeInChild(),
              std::vector<std::string>{
                  "Error occurred while adding TubeID column to database. Please close Orvanta."});
}

TEST_F(ErrorArchiveTest, ReadsAtMostTenThousandRowsAndAppends) {
    {
        auto connection = TestHome::instance().open();
        db::Transaction transaction(connection);
        db::Statement insert(connection, "INSERT INTO Errors (Reason, Tray) VALUES ('r', ?)");
        for (int i = 0; i < 10'050; ++i) {
            insert.reset();
            insert.bindInt64(1, i);
            insert.step();
        }
        transaction.commit();
    }
    ArrayOfExceptionInfo out;
    out.Add(std::make_unique<ExceptionInfo>());
    QueryFilter filter({"SELECT * FROM Errors WHERE Tray >= ? ORDER BY Tray DESC", {std::int64_t{10}}});
    EXPECT_NE(GetErrorArchive()->retrieveErrors(&out, &filter), 0);
    ASSERT_EQ(out.GetSize(), 10'001);
    EXPECT_EQ(out[1]->tray, 10'049);
}

TEST_F(ErrorArchiveTest, ReadFailuresAndRefusedStatementsThrow) {
    const struct {
        const char* sql;
        unsigned message;
    } cases[] = {{"DELETE FROM Errors", 253}, {"SELECT * FROM Nowhere", 254}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        ArrayOfExceptionInfo out;
        QueryFilter filter({c.sql, {}});
        try {
            GetErrorArchive()->retrieveErrors(&out, &filter);
            ADD_FAILURE() << "no failure";
        } catch (const ArchiveException& e) {
            EXPECT_EQ(e.getInfo().reason, platform::resources::loadString("appcore", c.message));
        }
    }
}

// Writes every error reported to the child's instrument manager to the parent's pipe. It must outlive
// the database thread, which stops after main returns, so it is never destroyed.
class ReportWriter final : public ViscometerArrayMonitor {
public:
    explicit ReportWriter(int fd) : m_fd(fd) { GetInstrumentManager()->addMonitor(this); }
    void onError(ExceptionInfo* record) override {
        std::string text;
        for (wchar_t c : record->reason)
            text += c < 0x80 ? char(c) : '?';
        archivetest::writeLine(m_fd, text);
    }
    void onArrayChanged(ViscometerGroupArray*) override {}

private:
    int m_fd;
};

ReportWriter* g_reportWriter = nullptr;

// Writes what the child logs to the parent's pipe, a line each.
class LogWriter final : public HVXCMN::IAppExceptionLogger {
public:
    explicit LogWriter(int fd) : m_fd(fd) {}
    void logException(const HVXCMN::HVXException& exception) override {
        std::string line = exception.what();
        std::replace(line.begin(), line.end(), '\n', ' ');
        archivetest::writeLine(m_fd, line);
    }

private:
    int m_fd;
};

// refuse_once(): an error the first time any connection of the process calls it, NULL after that.
std::atomic<bool> g_refused{false};

void refuseOnce(sqlite3_context* context, int, sqlite3_value**) {
    if (!g_refused.exchange(true))
        sqlite3_result_error(context, "refused once by the test", -1);
    else
        sqlite3_result_null(context);
}

int addRefuseOnce(sqlite3* db, const char**, const sqlite3_api_routines*) {
    return sqlite3_create_function(db, "refuse_once", 0, SQLITE_UTF8, nullptr, refuseOnce, nullptr, nullptr);
}

// disk_full(): fails as a full disk does while g_diskFull is set, NULL otherwise.
std::atomic<bool> g_diskFull{false};

void diskFull(sqlite3_context* context, int, sqlite3_value**) {
    if (g_diskFull)
        sqlite3_result_error_code(context, SQLITE_FULL);
    else
        sqlite3_result_null(context);
}

int addDiskFull(sqlite3* db, const char**, const sqlite3_api_routines*) {
    return sqlite3_create_function(db, "disk_full", 0, SQLITE_UTF8, nullptr, diskFull, nullptr, nullptr);
}

// The transactions committed by the process's connections since the first use.
std::atomic<int> g_commits{0};

int countCommit(void*) {
    ++g_commits;
    return 0;
}

int addDiskFullCountingCommits(sqlite3* db, const char** error, const sqlite3_api_routines* api) {
    sqlite3_commit_hook(db, countCommit, nullptr);
    return addDiskFull(db, error, api);
}

// Writes what is logged to the parent's pipe and counts the lines, so the child knows when the
// database thread has dealt with a record.
class CountingLogWriter final : public HVXCMN::IAppExceptionLogger {
public:
    explicit CountingLogWriter(int fd) : m_writer(fd) {}
    void logException(const HVXCMN::HVXException& exception) override {
        m_writer.logException(exception);
        std::lock_guard lock(m_mutex);
        ++m_lines;
        m_changed.notify_all();
    }
    bool waitForLines(int lines) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 60s, [&] { return m_lines >= lines; });
    }

private:
    LogWriter m_writer;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_lines = 0;
};

// A log that cannot write: every line throws.
class FailingLog final : public HVXCMN::IAppExceptionLogger {
public:
    void logException(const HVXCMN::HVXException&) override { throw std::runtime_error("the log cannot write"); }
};

int childMain(int argc, char** argv) {
    const std::string mode = argc > 2 ? argv[2] : "";
    if (mode == "store-errors" && argc > 3) {
        const int count = std::atoi(argv[3]);
        for (int i = 0; i < count; ++i) {
            ExceptionInfo info = numberedError(i);
            if (GetErrorArchive()->storeError(&info) != 0)
                return 2; // the thread must not run yet
        }
        TestHome::instance(); // starts the database thread
        return 0;             // leaving main stops it
    }
    if (mode == "store-refused-errors" && argc > 3) {
        HVXCMN::InitializeAppExcptnLogger(std::make_shared<LogWriter>(std::atoi(argv[3])));
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(addRefuseOnce));
        for (const wchar_t* reason : {L"Before", L"Refused once", L"Refused", L"After"}) {
            ExceptionInfo info = numberedError(7);
            info.reason = reason;
            if (GetErrorArchive()->storeError(&info) != 0)
                return 2; // the thread must not run yet
        }
        TestHome::instance();
        return 0;
    }
    if (mode == "store-on-full-disk" && argc > 3) {
        auto log = std::make_shared<CountingLogWriter>(std::atoi(argv[3]));
        HVXCMN::InitializeAppExcptnLogger(log);
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(addDiskFull));
        TestHome::instance();
        g_diskFull = true;
        for (int i = 0; i < 5; ++i) {
            ExceptionInfo info = numberedError(i);
            info.reason = L"Full " + std::to_wstring(i);
            if (GetErrorArchive()->storeError(&info) == 0)
                return 2;
            if (!log->waitForLines(i + 1))
                return 3;
        }
        g_diskFull = false;
        ExceptionInfo after = numberedError(5);
        after.reason = L"After";
        return GetErrorArchive()->storeError(&after) != 0 ? 0 : 2;
    }
    if (mode == "keep-on-full-disk" && argc > 3) {
        constexpr int kCount = 300;
        const int fd = std::atoi(argv[3]);
        auto log = std::make_shared<CountingLogWriter>(fd);
        HVXCMN::InitializeAppExcptnLogger(log);
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(addDiskFullCountingCommits));
        // Stored before the database thread runs: no request of theirs reaches it, so only its
        // timer writes them.
        for (int i = 0; i < kCount; ++i) {
            ExceptionInfo info = numberedError(i);
            info.reason = L"Full " + std::to_wstring(i);
            info.timestamp = keptRecordTime(i);
            if (GetErrorArchive()->storeError(&info) != 0)
                return 2;
        }
        g_diskFull = true;
        TestHome::instance();
        if (!log->waitForLines(kCount))
            return 3;
        const int before = g_commits;
        g_diskFull = false;
        auto connection = TestHome::instance().open();
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (archivetest::countRows(connection, "SELECT COUNT(*) FROM Errors") < kCount) {
            if (std::chrono::steady_clock::now() > deadline)
                return 4;
            std::this_thread::sleep_for(50ms);
        }
        archivetest::writeLine(fd, "commits " + std::to_string(g_commits - before));
        return 0;
    }
    if (mode == "keep-in-file-and-wait" && argc > 3) {
        const int fd = std::atoi(argv[3]);
        auto log = std::make_shared<CountingLogWriter>(fd);
        HVXCMN::InitializeAppExcptnLogger(log);
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(addDiskFull));
        TestHome::instance();
        if (GetArchiveManager()->holdDatabase() != ArchiveManager::Hold::Held)
            return 3;
        g_diskFull = true;
        for (int i = 0; i < 3; ++i) {
            ExceptionInfo info = numberedError(i);
            info.reason = L"Full " + std::to_wstring(i);
            info.timestamp = keptRecordTime(i);
            if (GetErrorArchive()->storeError(&info) == 0)
                return 2;
        }
        // Each is logged as it is kept and written into the file by the same drain: a request sent
        // after it is answered once the file holds them.
        if (!log->waitForLines(3))
            return 4;
        ArrayOfExceptionInfo none;
        GetErrorArchive()->retrieveErrors(&none, nullptr);
        archivetest::writeLine(fd, "kept");
        for (;;)
            std::this_thread::sleep_for(1s); // until killed
    }
    if (mode == "start-and-end-errors") {
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(addDiskFull)); // the disk has room
        TestHome::instance();
        if (GetArchiveManager()->holdDatabase() != ArchiveManager::Hold::Held)
            return 3;
        GetArchiveManager()->stopDatabaseThread();
        return 0;
    }
    if (mode == "store-with-failing-log") {
        HVXCMN::InitializeAppExcptnLogger(std::make_shared<FailingLog>());
        for (const wchar_t* reason : {L"Before", L"Refused", L"After"}) {
            ExceptionInfo info = numberedError(3);
            info.reason = reason;
            if (GetErrorArchive()->storeError(&info) != 0)
                return 2; // the thread must not run yet
        }
        TestHome::instance();
        return 0;
    }
    TestHome::instance();
    if (mode == "upgrade-errors" && argc > 3) {
        g_reportWriter = new ReportWriter(std::atoi(argv[3]));
        return GetErrorArchive()->upgradeErrorTable() != 0 ? 0 : 2;
    }
    return 64;
}

const archivetest::ChildMode kErrorModes({"store-errors", "store-refused-errors", "store-on-full-disk", "keep-on-full-disk",
                                          "store-with-failing-log", "upgrade-errors", "keep-in-file-and-wait",
                                          "start-and-end-errors"},
                                         childMain);

} // namespace
