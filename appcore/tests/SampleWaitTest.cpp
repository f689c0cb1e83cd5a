// Sample rows the database refuses for now (its disk full) wait and are stored later, in order and
// once, also after the program was killed or ended while they waited; only the program that holds
// the database takes the rows waiting beside it.
#include "appcore/database/ArchiveManager.h"
#include "appcore/database/ArrayOfSamples.h"
#include "appcore/database/CSampleDatabase.h"
#include "appcore/database/ErrorArchive.h"
#include "appcore/database/Sample.h"
#include "appcore/database/SampleArchive.h"
#include "appcore/tests/ArchiveTestSupport.h"
#include "platform/system/Crc32.h"
#include "platform/system/Format.h"
#include "platform/system/Messages.h"
#include "platform/system/Resources.h"
#include "platform/system/tests/SmallDisk.h"
#include "viscocommon/ArchiveException.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

namespace {

using archivetest::bytesOf;
using archivetest::ChildProcess;
using archivetest::makeOlderSamplesTable;
using archivetest::pumpUntil;
using archivetest::storedDescriptions;
using archivetest::TestHome;
namespace db = platform::database;
using namespace std::chrono_literals;

// samples_disk_full(): fails with the engine's code g_samplesFault (SQLITE_FULL as a full disk does,
// SQLITE_ERROR as a statement that cannot run), NULL while it is SQLITE_OK. Every connection the
// process opens from the first use on has it: the trigger that calls it lives in the file.
std::atomic<int> g_samplesFault{SQLITE_OK};

// Rows the table took (calls of samples_disk_full() that did not fail), and the count after whose
// commit a child that is to die kills itself: as a kill or a power cut between the commit and the
// file's mark ends the program.
std::atomic<int> g_rowsTaken{0};
std::atomic<int> g_dieAfterRows{0};
// Set: the next row the table takes stores an error record first, as another thread's request
// that comes while rows are written.
std::atomic<bool> g_recordAtNextRow{false};

// Called by the engine once a transaction is committed to the log.
int dieAfterTheCommit(void*, sqlite3*, const char*, int) {
    if (const int rows = g_dieAfterRows; rows > 0 && g_rowsTaken >= rows)
        ::kill(::getpid(), SIGKILL);
    return SQLITE_OK;
}

void samplesDiskFull(sqlite3_context* context, int, sqlite3_value**) {
    if (const int code = g_samplesFault; code != SQLITE_OK) {
        sqlite3_result_error(context, "an injected failure", -1);
        sqlite3_result_error_code(context, code);
        return;
    }
    ++g_rowsTaken;
    if (g_recordAtNextRow.exchange(false)) {
        ExceptionInfo meanwhile;
        meanwhile.reason = L"Meanwhile";
        GetErrorArchive()->storeError(&meanwhile);
    }
    // In place of the engine's own hook, which its open sets after the extensions.
    if (g_dieAfterRows > 0)
        sqlite3_wal_hook(sqlite3_context_db_handle(context), dieAfterTheCommit, nullptr);
    sqlite3_result_null(context);
}

int addSamplesDiskFull(sqlite3* connection, const char**, const sqlite3_api_routines*) {
    return sqlite3_create_function(connection, "samples_disk_full", 0, SQLITE_UTF8, nullptr, samplesDiskFull, nullptr, nullptr);
}

void registerDiskFull() {
    static const bool registered = [] {
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(addSamplesDiskFull));
        return true;
    }();
    (void)registered;
}

std::filesystem::path waitingFile() {
    return TestHome::instance().databaseFile().string() + ".waiting";
}

// The file of rows an earlier run left: rows "Left 0" to "Left count - 1", each a line of about
// 2 KB with a number of its own, as the archive writes them.
void leaveRowsWaiting(int count) {
    std::ofstream out(waitingFile(), std::ios::binary | std::ios::trunc);
    for (int i = 0; i < count; ++i) {
        char number[32];
        std::snprintf(number, sizeof number, "\t#%016X", unsigned(i + 1) * 2654435761u);
        std::string body = std::string("2024-01-02 03:04:05") + number;
        for (int ordinal = 1; ordinal <= 61; ++ordinal) {
            body += '\t';
            if (ordinal == 1)
                body += "TLeft " + std::to_string(i);
            else if (ordinal == 46)
                body += "T{" + std::to_string(10'000'000 + i) + "-0000-4000-8000-000000000000}";
            else if (ordinal == 60)
                body += 'T' + std::string(2'000, 'x');
            else
                body += "R" + std::to_string(i) + ".5";
        }
        char check[16];
        std::snprintf(check, sizeof check, "%08x", unsigned(platform::crc32(body)));
        out << check << '\t' << body << '\n';
    }
}

std::vector<std::wstring> leftDescriptions(int count) {
    std::vector<std::wstring> descriptions;
    for (int i = 0; i < count; ++i)
        descriptions.push_back(L"Left " + std::to_wstring(i));
    return descriptions;
}

Sample numberedSample(int i) {
    Sample sample;
    sample.description = L"Waiting " + std::to_wstring(i);
    // Texts with the characters the file marks, and numbers that only an exact copy gives back.
    sample.spareString1 = L"tab\there, line\nbreak, back\\slash, \u00e9\u0436 " + std::to_wstring(i);
    sample.density = 0.1 + i / 3.0;
    sample.instrumentType = L"TLX-42";
    sample.instrument = L"Bath \"2\"";
    sample.tray = L"Tube 'A'";
    sample.trayPosition = 1;
    sample.cup = std::int16_t(i + 1);
    sample.averageViscosity = 3.001 + i;
    sample.constants[0] = 0.0101 * (i + 1);
    return sample;
}

// The rows the file holds: its lines before the room kept ahead (zero bytes), less those marked
// stored (a dash in their check).
std::size_t rowsIn(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::size_t rows = 0;
    for (std::string line; std::getline(in, line);)
        rows += !line.empty() && line[0] != '\0' && line.substr(0, 8).find('-') == std::string::npos;
    return rows;
}

// The rows of a waiting file as an older release wrote them: without the lines' numbers, each line's
// check made anew; the room after them left out.
std::string withoutLineNumbers(const std::string& file) {
    std::istringstream in(file.substr(0, file.find('\0')));
    std::string out;
    for (std::string line; std::getline(in, line);) {
        std::string body = line.substr(9);
        if (const std::size_t number = body.find("\t#"); number != std::string::npos)
            body.erase(number, 18);
        char check[16];
        std::snprintf(check, sizeof check, "%08x", unsigned(platform::crc32(body)));
        out += std::string(check) + '\t' + body + '\n';
    }
    return out;
}

bool contains(const std::vector<std::wstring>& texts, const std::wstring& part) {
    return std::any_of(texts.begin(), texts.end(),
                       [&](const std::wstring& text) { return text.find(part) != std::wstring::npos; });
}

// The process holds the database as a program does; the rows this test kept waiting go with the
// database thread and the file at its end.
class SampleWaitTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerDiskFull();
        g_samplesFault = SQLITE_OK;
        std::filesystem::remove(waitingFile());
        TestHome::instance().recreateDatabase();
        auto connection = TestHome::instance().open();
        connection.execute("CREATE TRIGGER DiskFull BEFORE INSERT ON Samples BEGIN SELECT samples_disk_full(); END;");
        ASSERT_EQ(GetArchiveManager()->holdDatabase(), ArchiveManager::Hold::Held);
    }
    void TearDown() override {
        // The rows this process still keeps are stored as its thread ends: none reaches the next test.
        g_samplesFault = SQLITE_OK;
        endThisProgramsHold();
        for (const auto& entry : std::filesystem::directory_iterator(TestHome::instance().databaseDirectory()))
            if (entry.path().filename().string().starts_with(waitingFile().filename().string()))
                std::filesystem::remove(entry.path());
    }

    // As the program's end: another process may take the database from here on.
    static void endThisProgramsHold() {
        GetArchiveManager()->stopDatabaseThread();
        GetArchiveManager()->startDatabaseThread();
    }
};

TEST_F(SampleWaitTest, RowsRefusedOnAFullDiskWaitAndAreStoredInOrderOnceTheDiskHasRoom) {
    archivetest::ReportedErrors reported;
    g_samplesFault = SQLITE_FULL;
    std::vector<Sample> samples;
    for (int i = 0; i < 2; ++i) {
        samples.push_back(numberedSample(i));
        EXPECT_EQ(GetSampleArchive()->storeSample(&samples.back()), SampleArchive::kWaiting);
        EXPECT_EQ(GetSampleArchive()->whyItWaits(samples.back().sampleGuid),
                  L"waits to be stored: the disk of the database is full");
    }
    EXPECT_TRUE(storedDescriptions().empty());
    // Said at once, with the sample, its viscosity and the cause.
    const std::vector<std::wstring> atOnce = reported.reasons();
    ASSERT_EQ(atOnce.size(), 2u);
    EXPECT_EQ(atOnce[0], L"The result of sample \"Waiting 0\" (KV 3.001) waits to be stored: the disk of the "
                         L"database is full. It is kept and stored as soon as the database takes rows again.");
    EXPECT_TRUE(contains(atOnce, L"\"Waiting 1\" (KV 4.001) waits to be stored"));
    // Kept where a restart finds them, as the other files of the data folder are, with room kept
    // ahead for a thousand rows and more: on disk, not in memory only.
    EXPECT_EQ(rowsIn(waitingFile()), 2u);
    struct stat status {};
    ASSERT_EQ(::stat(waitingFile().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_GE(status.st_size, 1'000'000);
    EXPECT_FALSE(GetSampleArchive()->waitsInMemoryOnly(samples[0].sampleGuid));
    EXPECT_EQ(GetSampleArchive()->rowsInMemoryOnly(), 0u);

    g_samplesFault = SQLITE_OK;
    // Nothing else is stored: the retry stores them by itself, and says so.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!contains(reported.reasons(), L"\"Waiting 1\" (KV 4.001), waiting since ")) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(storedDescriptions(), (std::vector<std::wstring>{L"Waiting 0", L"Waiting 1"}));
    for (const Sample& sample : samples)
        EXPECT_TRUE(GetSampleArchive()->whyItWaits(sample.sampleGuid).empty());
    EXPECT_EQ(rowsIn(waitingFile()), 0u);
    const std::vector<std::wstring> all = reported.reasons();
    EXPECT_TRUE(contains(all, L"\"Waiting 0\" (KV 3.001), waiting since "));
    EXPECT_TRUE(contains(all, L"\"Waiting 1\" (KV 4.001), waiting since "));
    EXPECT_TRUE(contains(all, L", is now stored."));

    Sample after = numberedSample(2);
    EXPECT_EQ(GetSampleArchive()->storeSample(&after), SampleArchive::kStored);
    EXPECT_EQ(storedDescriptions(), (std::vector<std::wstring>{L"Waiting 0", L"Waiting 1", L"Waiting 2"}));
}

// The monitor names what the row holds: a polymer row (Known Viscosity -1) its relative viscosity,
// a solvent blank none.
TEST_F(SampleWaitTest, TheRecordOfAWaitingRowSaysWhatItsResultIs) {
    archivetest::ReportedErrors reported;
    g_samplesFault = SQLITE_FULL;
    struct Case {
        double known, average;
        std::wstring said;
    };
    const std::vector<Case> cases = {
        {0, 3.001, L"\"Waiting 0\" (KV 3.001) waits"},
        {2.5, 2.499, L"\"Waiting 1\" (KV 2.499) waits"},
        {-1, 1.2345, L"\"Waiting 2\" (RV 1.2345) waits"},
        {-1, -1, L"\"Waiting 3\" (solvent blank) waits"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        Sample sample = numberedSample(int(i));
        sample.knownViscosity = cases[i].known;
        sample.averageViscosity = cases[i].average;
        EXPECT_EQ(GetSampleArchive()->storeSample(&sample), SampleArchive::kWaiting);
    }
    const std::vector<std::wstring> said = reported.reasons();
    for (const Case& c : cases)
        EXPECT_TRUE(contains(said, c.said)) << std::string(c.said.begin(), c.said.end());
    EXPECT_FALSE(contains(said, L"-1")) << "a result of -1 is no result";
}

TEST_F(SampleWaitTest, ARowStoredWhileOthersWaitGoesBehindThem) {
    g_samplesFault = SQLITE_FULL;
    Sample first = numberedSample(0);
    ASSERT_EQ(GetSampleArchive()->storeSample(&first), SampleArchive::kWaiting);
    g_samplesFault = SQLITE_OK;
    // The disk has room again before the retry came: the waiting row goes first.
    Sample second = numberedSample(1);
    EXPECT_EQ(GetSampleArchive()->storeSample(&second), SampleArchive::kStored);
    EXPECT_EQ(storedDescriptions(), (std::vector<std::wstring>{L"Waiting 0", L"Waiting 1"}));
    EXPECT_EQ(rowsIn(waitingFile()), 0u);
}

// Only the table's refusal of the row itself refuses a result; whatever else fails, a result stored
// when none waits waits as a row that waits already goes on waiting, and both are stored, in order,
// once the database takes rows again.
TEST_F(SampleWaitTest, OnlyARefusalOfTheRowItselfRefusesAResultOnEitherPath) {
    constexpr int kRenamedAway = -1; // samples.mdb moved away meanwhile, no failure injected
    const struct {
        int code;
        const char* name;
        bool refused;
    } cases[] = {
        {SQLITE_FULL, "full", false},           {SQLITE_IOERR, "I/O error", false},
        {SQLITE_BUSY, "busy", false},           {SQLITE_LOCKED, "locked", false},
        {SQLITE_READONLY, "read-only", false},  {SQLITE_CANTOPEN, "cannot open", false},
        {SQLITE_CORRUPT, "corrupt", false},     {SQLITE_NOTADB, "no database", false},
        {SQLITE_PERM, "no permission", false},  {SQLITE_NOMEM, "no memory", false},
        {SQLITE_PROTOCOL, "protocol", false},   {SQLITE_ERROR, "error", false},
        {kRenamedAway, "renamed away", false},  {SQLITE_CONSTRAINT, "constraint", true},
        {SQLITE_MISMATCH, "mismatch", true},    {SQLITE_TOOBIG, "too big", true},
    };
    const std::filesystem::path database = TestHome::instance().databaseFile();
    const std::filesystem::path away = database.string() + ".away";
    // The answer, 0 for the failure the tray is told.
    const auto store = [](int i) {
        Sample sample = numberedSample(i);
        try {
            return std::pair{sample, GetSampleArchive()->storeSample(&sample)};
        } catch (const ArchiveException&) {
            return std::pair{sample, 0};
        }
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestHome::instance().open().execute("DELETE FROM Samples");
        const auto fail = [&] {
            if (c.code == kRenamedAway)
                std::filesystem::rename(database, away);
            else
                g_samplesFault = c.code;
        };
        const auto heal = [&] {
            if (c.code == kRenamedAway)
                std::filesystem::rename(away, database);
            g_samplesFault = SQLITE_OK;
        };
        // A result stored while none waits.
        fail();
        const auto [first, firstAnswer] = store(0);
        EXPECT_EQ(firstAnswer, c.refused ? 0 : SampleArchive::kWaiting);
        heal();
        // A row that waits already meets the failure as the next result is stored.
        g_samplesFault = SQLITE_FULL;
        const auto [waiting, waitingAnswer] = store(1);
        ASSERT_EQ(waitingAnswer, SampleArchive::kWaiting);
        fail();
        archivetest::ReportedErrors reported;
        const auto [behind, behindAnswer] = store(2);
        EXPECT_EQ(GetSampleArchive()->whyItWaits(waiting.sampleGuid).empty(), c.refused);
        // The refusal in the program's words; the engine's, with its statement, only in the log.
        EXPECT_EQ(contains(reported.reasons(),
                           L"The result of sample \"Waiting 1\" (KV 4.001) waited to be stored, "
                           L"but the database refused it: it holds a value the database cannot "
                           L"hold. The result is not stored"),
                  c.refused);
        EXPECT_FALSE(contains(reported.reasons(), L"injected")) << "the engine's words were shown";
        EXPECT_FALSE(contains(reported.reasons(), L"INSERT")) << "the statement was shown";
        EXPECT_EQ(behindAnswer, c.refused ? 0 : SampleArchive::kWaiting);
        heal();
        EXPECT_EQ(store(3).second, SampleArchive::kStored);
        const std::vector<std::wstring> stored =
            c.refused ? std::vector<std::wstring>{L"Waiting 3"}
                      : std::vector<std::wstring>{L"Waiting 0", L"Waiting 1", L"Waiting 2", L"Waiting 3"};
        EXPECT_EQ(storedDescriptions(), stored);
        for (const Sample& sample : {first, waiting, behind})
            EXPECT_TRUE(GetSampleArchive()->whyItWaits(sample.sampleGuid).empty());
        EXPECT_EQ(rowsIn(waitingFile()), 0u);
    }
}

TEST_F(SampleWaitTest, RowsLeftWaitingByAKilledProgramAreStoredOnceAtTheNextStart) {
    endThisProgramsHold();
    {
        ChildProcess killed({"wait-on-full-disk", "{fd}"}, true);
        ASSERT_EQ(killed.readLine(std::chrono::steady_clock::now() + 60s), std::optional<std::string>("waiting"));
        killed.killNow();
        killed.wait();
    }
    EXPECT_TRUE(storedDescriptions().empty());
    ASSERT_EQ(rowsIn(waitingFile()), 2u);
    const std::string kept = bytesOf(waitingFile());
    // A line cut short by the kill is left out.
    {
        std::ofstream out(waitingFile(), std::ios::binary | std::ios::app);
        out << kept.substr(0, kept.find('\n') / 2);
    }

    ChildProcess started({"start-and-end"});
    ASSERT_EQ(started.wait(), 0);
    EXPECT_EQ(storedDescriptions(), (std::vector<std::wstring>{L"Waiting 0", L"Waiting 1"}));
    EXPECT_EQ(rowsIn(waitingFile()), 0u);
    {
        auto connection = TestHome::instance().open();
        db::Statement rows(connection,
                           "SELECT \"Spare String 1\", Density, \"Average Viscosity\", \"Constant 1\", Cup, "
                           "Instrument FROM Samples ORDER BY rowid");
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            ASSERT_TRUE(rows.step());
            const Sample expected = numberedSample(i);
            EXPECT_EQ(rows.columnWideText(0), expected.spareString1);
            EXPECT_EQ(rows.columnDouble(1), expected.density);
            EXPECT_EQ(rows.columnDouble(2), expected.averageViscosity);
            EXPECT_EQ(rows.columnDouble(3), expected.constants[0]);
            EXPECT_EQ(rows.columnInt64(4), expected.cup);
            EXPECT_EQ(rows.columnWideText(5), expected.instrument);
        }
    }

    // An older release, which numbered no lines and kept no records of them, killed after the rows
    // were stored but before they were marked in the file, and a row changed since: the next start
    // neither stores them twice nor brings the older copy back. (A numbered line stored is recorded
    // in its transaction: AnEditThatWaits... and ARowStoredJustBefore... cover those.)
    const std::string keptByAnOlderRelease = withoutLineNumbers(kept);
    {
        std::ofstream out(waitingFile(), std::ios::binary);
        out << keptByAnOlderRelease;
    }
    TestHome::instance().open().execute(
        "UPDATE Samples SET Description = 'Changed' WHERE Description = 'Waiting 0'");
    ChildProcess again({"start-and-end"});
    ASSERT_EQ(again.wait(), 0);
    EXPECT_EQ(storedDescriptions(), (std::vector<std::wstring>{L"Changed", L"Waiting 1"}));
    EXPECT_EQ(rowsIn(waitingFile()), 0u);

    // The same into a table of the older layout, which takes the rows' first columns.
    {
        std::ofstream out(waitingFile(), std::ios::binary);
        out << keptByAnOlderRelease;
    }
    {
        // The changed row stays, with its GUID; the other goes.
        auto connection = TestHome::instance().open();
        connection.execute("CREATE TEMP TABLE Kept AS SELECT s_GUID FROM Samples WHERE Description = 'Changed'");
        makeOlderSamplesTable(connection);
        connection.execute("INSERT INTO Samples (s_GUID, Description) SELECT s_GUID, 'Changed' FROM Kept");
    }
    ChildProcess older({"start-and-end"});
    ASSERT_EQ(older.wait(), 0);
    EXPECT_EQ(storedDescriptions(), (std::vector<std::wstring>{L"Changed", L"Waiting 1"}));
    EXPECT_EQ(rowsIn(waitingFile()), 0u);

    // A line of fewer values than a row has binds null for the others: without its GUID the table
    // refuses it, and the row after it is stored.
    TestHome::instance().recreateDatabase();
    {
        const std::string body = "2024-01-02 03:04:05\tTShort";
        char check[16];
        std::snprintf(check, sizeof check, "%08x", unsigned(platform::crc32(body)));
        std::ofstream out(waitingFile(), std::ios::binary);
        out << check << '\t' << body << '\n' << kept.substr(kept.find('\n') + 1);
    }
    ChildProcess shorter({"start-and-end"});
    ASSERT_EQ(shorter.wait(), 0);
    EXPECT_EQ(storedDescriptions(), (std::vector<std::wstring>{L"Waiting 1"}));
    EXPECT_EQ(rowsIn(waitingFile()), 0u);
}

// Killed between the commit that stored rows of the file and the file's mark, the program leaves the
// database knowing it stored them: a row deleted after that stays deleted at the next start, and each
// row is stored once; the database's record of the lines goes once the file marks them.
TEST_F(SampleWaitTest, ARowStoredJustBeforeTheProgramWasKilledAndDeletedSinceStaysDeleted) {
    const struct {
        const char* name;
        const char* mode; // the child that dies at the commit
        int dieAfterRows; // the rows the table took when it dies
        std::vector<std::wstring> storedAtTheKill;
        std::size_t unmarkedAtTheKill; // rows the file holds not marked stored
        const char* deleted;
        std::vector<std::wstring> storedAtTheNextStart;
    } cases[] = {
        {"the run's own rows, killed after the first row's commit",
         "store-and-die",
         1,
         {L"Waiting 0"},
         2,
         "Waiting 0",
         {L"Waiting 1"}},
        {"the run's own rows, killed after the backlog's commit",
         "store-and-die",
         2,
         {L"Waiting 0", L"Waiting 1"},
         2,
         "Waiting 1",
         {L"Waiting 0"}},
        {"rows a killed run left, stored at the start",
         "start-and-die",
         1,
         {L"Waiting 0"},
         2,
         "Waiting 0",
         {L"Waiting 1"}},
    };
    endThisProgramsHold();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestHome::instance().recreateDatabase();
        TestHome::instance().open().execute(
            "CREATE TRIGGER DiskFull BEFORE INSERT ON Samples BEGIN SELECT samples_disk_full(); END;");
        std::filesystem::remove(waitingFile());
        if (std::string(c.mode) == "start-and-die") {
            ChildProcess killed({"wait-on-full-disk", "{fd}"}, true);
            ASSERT_EQ(killed.readLine(std::chrono::steady_clock::now() + 60s),
                      std::optional<std::string>("waiting"));
            killed.killNow();
            killed.wait();
        }
        ChildProcess dying({c.mode, std::to_string(c.dieAfterRows)});
        ASSERT_EQ(dying.wait(), 128 + SIGKILL);
        ASSERT_EQ(storedDescriptions(), c.storedAtTheKill);
        ASSERT_EQ(rowsIn(waitingFile()), c.unmarkedAtTheKill) << "the kill came after the mark";

        TestHome::instance().open().execute(std::string("DELETE FROM Samples WHERE Description = '") +
                                            c.deleted + "'");
        ChildProcess started({"start-and-end"});
        ASSERT_EQ(started.wait(), 0);
        EXPECT_EQ(storedDescriptions(), c.storedAtTheNextStart);
        EXPECT_EQ(rowsIn(waitingFile()), 0u);
        auto connection = TestHome::instance().open();
        EXPECT_EQ(archivetest::countRows(connection, "SELECT COUNT(*) FROM \"Waiting Lines Stored\""), 0)
            << "the records of the lines outlived their marks";
    }
}

// An edit of a stored row (a row with its GUID, through the archive's interface) that waits is a
// row that waits as any other: the next start writes it over the stored one, whether the program
// ended in order or was killed. One stored just before a kill, before the file's mark, is stored
// already: an edit or a deletion made since stays.
TEST_F(SampleWaitTest, AnEditThatWaitsIsStoredOnceByTheNextStartAndNeverUndoesALaterChange) {
    const struct {
        const char* name;
        std::vector<std::string> child;
        int status;                      // the child's end
        const char* changedSince;        // by the database manager, say, before the next start
        std::vector<std::wstring> atEnd; // after the next start
    } cases[] = {
        {"waiting at a normal end", {"edit-on-full-disk", "stop"}, 0, nullptr, {L"Edited 0"}},
        {"waiting at a kill", {"edit-on-full-disk", "kill"}, 128 + SIGKILL, nullptr, {L"Edited 0"}},
        {"stored at a kill before the mark, changed since", {"edit-and-die"}, 128 + SIGKILL,
         "UPDATE Samples SET Description = 'Changed' WHERE Description = 'Edited 0'", {L"Changed"}},
        {"stored at a kill before the mark, deleted since", {"edit-and-die"}, 128 + SIGKILL,
         "DELETE FROM Samples WHERE Description = 'Edited 0'", {}},
    };
    endThisProgramsHold();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestHome::instance().recreateDatabase();
        {
            auto connection = TestHome::instance().open();
            connection.execute("CREATE TRIGGER DiskFull BEFORE INSERT ON Samples BEGIN SELECT samples_disk_full(); END;");
            connection.execute(
                "CREATE TRIGGER DiskFullOnUpdate BEFORE UPDATE ON Samples BEGIN SELECT samples_disk_full(); END;");
        }
        std::filesystem::remove(waitingFile());
        {
            ChildProcess child(c.child);
            ASSERT_EQ(child.wait(), c.status);
        }
        const bool storedAtTheKill = c.changedSince != nullptr;
        ASSERT_EQ(storedDescriptions(), std::vector<std::wstring>{storedAtTheKill ? L"Edited 0" : L"Waiting 0"});
        ASSERT_EQ(rowsIn(waitingFile()), 1u);
        if (c.changedSince)
            TestHome::instance().open().execute(c.changedSince);

        ChildProcess started({"start-and-end"});
        ASSERT_EQ(started.wait(), 0);
        EXPECT_EQ(storedDescriptions(), c.atEnd);
        EXPECT_EQ(rowsIn(waitingFile()), 0u);
        auto connection = TestHome::instance().open();
        EXPECT_EQ(archivetest::countRows(connection, "SELECT COUNT(*) FROM \"Waiting Lines Stored\""), 0);
    }
}

// A backlog an earlier run left is stored in slices: what other threads ask meanwhile (an error
// record, an instrument's settings read) is done between two slices, not after the whole backlog.
// Each row is stored once and in order, a result stored meanwhile after all of them, and the file
// goes back to its reserve once all are stored.
TEST_F(SampleWaitTest, ABacklogLeftByAnEarlierRunLetsRequestsInBetweenAndIsStoredOnceInOrder) {
    constexpr int kLeft = 1'200; // more than two slices, and more bytes than the file's reserve
    endThisProgramsHold();
    leaveRowsWaiting(kLeft);
    {
        auto connection = TestHome::instance().open();
        // The rows the table held as the error record went in.
        connection.execute("CREATE TABLE Seen (Rows INTEGER)");
        connection.execute("CREATE TRIGGER SeenMeanwhile AFTER INSERT ON Errors WHEN NEW.Reason = 'Meanwhile' "
                           "BEGIN INSERT INTO Seen SELECT COUNT(*) FROM Samples; END;");
    }
    g_rowsTaken = 0;
    g_recordAtNextRow = true;
    ASSERT_EQ(GetArchiveManager()->holdDatabase(), ArchiveManager::Hold::Held);
    ASSERT_TRUE(pumpUntil([] { return storedDescriptions().size() >= std::size_t(kLeft); }));
    Sample after = numberedSample(0);
    EXPECT_EQ(GetSampleArchive()->storeSample(&after), SampleArchive::kStored);

    std::vector<std::wstring> expected = leftDescriptions(kLeft);
    expected.push_back(L"Waiting 0");
    EXPECT_EQ(storedDescriptions(), expected);
    auto connection = TestHome::instance().open();
    const std::int64_t seen = archivetest::countRows(connection, "SELECT Rows FROM Seen");
    EXPECT_GT(seen, 0) << "the record was not stored while the rows were";
    EXPECT_LT(seen, kLeft) << "the record waited for the whole backlog";
    EXPECT_EQ(rowsIn(waitingFile()), 0u);
    EXPECT_LE(std::filesystem::file_size(waitingFile()), CSampleDatabase::kRowsAhead * CSampleDatabase::kBytesPerRow)
        << "the file was not cut back to its reserve";
    EXPECT_EQ(archivetest::countRows(connection, "SELECT COUNT(*) FROM \"Waiting Lines Stored\""), 0);
}

// Killed while a backlog is stored in slices, after a slice's commit and before its mark: the next
// start stores the rows of the backlog not stored yet, each once, and a row of that slice deleted or
// changed since stays so.
TEST_F(SampleWaitTest, ABacklogCutByAKillBetweenSlicesIsFinishedOnceByTheNextStart) {
    constexpr int kLeft = 1'200;
    endThisProgramsHold();
    leaveRowsWaiting(kLeft);
    {
        ChildProcess killed({"hold-and-die", std::to_string(kLeft / 2)});
        ASSERT_EQ(killed.wait(), 128 + SIGKILL);
    }
    std::vector<std::wstring> stored = storedDescriptions();
    ASSERT_GE(stored.size(), std::size_t(kLeft / 2));
    ASSERT_LT(stored.size(), std::size_t(kLeft)) << "the backlog was stored in one go";
    const std::vector<std::wstring> left = leftDescriptions(kLeft);
    ASSERT_EQ(stored, std::vector<std::wstring>(left.begin(), left.begin() + std::ptrdiff_t(stored.size())));
    // The last rows stored: of the slice the kill left unmarked.
    const std::wstring deleted = stored.back();
    const std::wstring changed = stored[stored.size() - 2];
    ASSERT_GT(rowsIn(waitingFile()), std::size_t(kLeft) - stored.size()) << "the kill came after the mark";
    {
        auto connection = TestHome::instance().open();
        db::Statement remove(connection, "DELETE FROM Samples WHERE Description = ?1");
        remove.bind(1, deleted);
        remove.step();
        db::Statement change(connection, "UPDATE Samples SET Description = 'Changed' WHERE Description = ?1");
        change.bind(1, changed);
        change.step();
    }
    ChildProcess started({"start-and-end"});
    ASSERT_EQ(started.wait(), 0);
    std::vector<std::wstring> expected;
    for (const std::wstring& description : left)
        if (description != deleted)
            expected.push_back(description == changed ? L"Changed" : description);
    EXPECT_EQ(storedDescriptions(), expected);
    EXPECT_EQ(rowsIn(waitingFile()), 0u);
    auto connection = TestHome::instance().open();
    EXPECT_EQ(archivetest::countRows(connection, "SELECT COUNT(*) FROM \"Waiting Lines Stored\""), 0);
}

// The program ends in order while rows wait (its disk still full, or the last store failing for no
// fault of the rows): the rows stay in the file, and the next start with room stores each once.
TEST_F(SampleWaitTest, RowsWaitingAtTheProgramsEndAreStoredOnceByTheNextStart) {
    const struct {
        const char* name;
        const char* end;   // "stop": the program ends the database thread; "return": its statics do
        const char* fault; // what the last store meets
    } cases[] = {
        {"ended by the program on a full disk", "stop", "full"},
        {"ended as the statics go, on a full disk", "return", "full"},
        {"ended while a statement cannot run", "stop", "not-the-rows"},
    };
    endThisProgramsHold();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestHome::instance().recreateDatabase();
        {
            auto connection = TestHome::instance().open();
            connection.execute("CREATE TRIGGER DiskFull BEFORE INSERT ON Samples BEGIN SELECT samples_disk_full(); END;");
        }
        std::filesystem::remove(waitingFile());
        ChildProcess ended({"end-while-waiting", c.end, c.fault});
        ASSERT_EQ(ended.wait(), 0);
        EXPECT_TRUE(storedDescriptions().empty());
        EXPECT_EQ(rowsIn(waitingFile()), 2u) << "the rows did not stay in the file";

        ChildProcess started({"start-and-end"});
        ASSERT_EQ(started.wait(), 0);
        EXPECT_EQ(storedDescriptions(), (std::vector<std::wstring>{L"Waiting 0", L"Waiting 1"}));
        EXPECT_EQ(rowsIn(waitingFile()), 0u);
    }
}

// Another program on the same database (a copied data folder naming it, say) takes nothing of the
// file while this one holds the database; once it holds it, it stores the rows.
TEST_F(SampleWaitTest, OnlyTheProgramThatHoldsTheDatabaseTakesTheRowsWaitingBesideIt) {
    g_samplesFault = SQLITE_FULL;
    for (int i = 0; i < 2; ++i) {
        Sample sample = numberedSample(i);
        ASSERT_EQ(GetSampleArchive()->storeSample(&sample), SampleArchive::kWaiting);
    }
    const std::string kept = bytesOf(waitingFile());
    ASSERT_EQ(rowsIn(waitingFile()), 2u);

    ChildProcess other({"start-and-end"});
    EXPECT_EQ(other.wait(), 3) << "the other program held the database";
    EXPECT_TRUE(storedDescriptions().empty()) << "the other program stored the rows";
    EXPECT_EQ(bytesOf(waitingFile()), kept) << "the other program changed the file";

    endThisProgramsHold();
    ChildProcess next({"start-and-end"});
    EXPECT_EQ(next.wait(), 0);
    EXPECT_EQ(storedDescriptions(), (std::vector<std::wstring>{L"Waiting 0", L"Waiting 1"}));
    EXPECT_EQ(rowsIn(waitingFile()), 0u);
}

// A FIFO where the file belongs is said and left; the rows then wait in memory only, and the trays
// waiting for them are told once the database took them.
TEST_F(SampleWaitTest, RowsWaitInMemoryOnlyWhileTheFileCannotBeTaken) {
    endThisProgramsHold();
    std::filesystem::remove(waitingFile());
    ASSERT_EQ(::mkfifo(waitingFile().c_str(), 0600), 0);
    archivetest::ReportedErrors reported;
    ASSERT_EQ(GetArchiveManager()->holdDatabase(), ArchiveManager::Hold::Held);
    const std::wstring left = L"The file " + waitingFile().wstring() +
                              L" beside the database is left as it is: a FIFO stands in its place. What waits for "
                              L"the database is held in memory only until it is stored, and is lost if the program "
                              L"ends before that.";
    ASSERT_TRUE(pumpUntil([&] { return contains(reported.reasons(), left); })) << "not said";

    archivetest::Notices notices;
    g_samplesFault = SQLITE_FULL;
    Sample sample = numberedSample(0);
    ASSERT_EQ(GetSampleArchive()->storeSample(&sample), SampleArchive::kWaiting);
    EXPECT_TRUE(GetSampleArchive()->waitsInMemoryOnly(sample.sampleGuid));
    EXPECT_EQ(GetSampleArchive()->rowsInMemoryOnly(), 1u);
    EXPECT_TRUE(contains(reported.reasons(), L"\"Waiting 0\" (KV 3.001) waits to be stored: the disk of the database "
                                             L"is full. It is kept in memory only"));

    const int before = notices.count;
    g_samplesFault = SQLITE_OK;
    ASSERT_TRUE(pumpUntil([&] { return !GetSampleArchive()->waitsInMemoryOnly(sample.sampleGuid); }));
    EXPECT_EQ(GetSampleArchive()->rowsInMemoryOnly(), 0u);
    EXPECT_EQ(storedDescriptions(), std::vector<std::wstring>{L"Waiting 0"});
    EXPECT_TRUE(pumpUntil([&] { return notices.count > before; })) << "the monitors were not told";
    struct stat status {};
    ASSERT_EQ(::lstat(waitingFile().c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

// Without its hold (a folder where the lock file belongs) the program changes nothing in the database:
// a result waits, and says why in those words (the lock file, the system's reason, owner and mode),
// not that the database is read-only, which it is not.
TEST_F(SampleWaitTest, AResultWaitingForAHoldThatCannotBeHadSaysWhy) {
    endThisProgramsHold();
    const std::filesystem::path lock = TestHome::instance().databaseFile().string() + ".lock";
    std::filesystem::remove(lock);
    std::filesystem::create_directory(lock);
    const std::unique_ptr<const std::filesystem::path, void (*)(const std::filesystem::path*)> removed(
        &lock, [](const std::filesystem::path* folder) { std::filesystem::remove(*folder); });
    ASSERT_EQ(::chmod(lock.c_str(), 0750), 0);
    ASSERT_EQ(GetArchiveManager()->holdDatabase(), ArchiveManager::Hold::Unavailable);
    const passwd* me = ::getpwuid(::geteuid());
    ASSERT_TRUE(me && me->pw_name);
    const std::wstring why =
        L"Is a directory; owner " + platform::format::utf8ToWide(me->pw_name) + L", mode 0750";
    EXPECT_EQ(GetArchiveManager()->holdRefusal(), why);

    archivetest::ReportedErrors reported;
    Sample sample = numberedSample(0);
    ASSERT_EQ(GetSampleArchive()->storeSample(&sample), SampleArchive::kWaiting);
    EXPECT_TRUE(
        contains(reported.reasons(), L"\"Waiting 0\" (KV 3.001) waits to be stored: this program changes "
                                     L"nothing in the database, since it cannot take its lock file " +
                                         lock.wstring() + L" (" + why + L")."))
        << (reported.reasons().empty() ? std::wstring() : reported.reasons().back());
    EXPECT_TRUE(storedDescriptions().empty());

    std::filesystem::remove(lock);
    ASSERT_EQ(GetArchiveManager()->holdDatabase(), ArchiveManager::Hold::Held);
    EXPECT_TRUE(pumpUntil([] { return storedDescriptions() == std::vector<std::wstring>{L"Waiting 0"}; }));
}

// On a small file system that fills up for real, the database, the file beside it and all: rows kept
// in the room the file set aside while the disk had some, or, when the disk filled before that, in
// memory only until the disk takes them; each stored once after a normal end by a start with room.
// Rows stored once the disk had a little room again are never stored again: what was changed or
// deleted since stays so at the next start.
TEST_F(SampleWaitTest, RowsWaitOnADiskThatFillsForReal) {
    const struct {
        const char* name;
        const char* scenario;
        std::vector<std::string> reports; // what the program saw, row by row
        std::vector<std::wstring> stored;
    } cases[] = {
        {"the disk fills after the room was set aside", "room-first",
         {"Waiting -1: stored, on disk", "Waiting 0: waiting, on disk", "Waiting 1: waiting, on disk",
          "Waiting 2: waiting, on disk"},
         {L"Waiting -1", L"Waiting 0", L"Waiting 1", L"Waiting 2"}},
        {"the disk was full before the room", "full-first",
         {"Waiting 0: waiting, in memory only", "Waiting 0: on disk once the disk had room"}, {L"Waiting 0"}},
        {"300 KiB came back, rows changed after", "room-returns-300",
         {"Waiting -1: stored, on disk", "Waiting 0: waiting, on disk", "Waiting 1: waiting, on disk",
          "Waiting 2: waiting, on disk", "all stored once the disk had room"},
         {L"Waiting -1", L"Changed", L"Waiting 2"}},
        {"1,500 KiB came back, rows changed after", "room-returns-1500",
         {"Waiting -1: stored, on disk", "Waiting 0: waiting, on disk", "Waiting 1: waiting, on disk",
          "Waiting 2: waiting, on disk", "all stored once the disk had room"},
         {L"Waiting -1", L"Changed", L"Waiting 2"}},
    };
    endThisProgramsHold();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChildProcess scenario({"small-disk", c.scenario, "{fd}"}, true);
        std::vector<std::string> lines;
        while (auto line = scenario.readLine(std::chrono::steady_clock::now() + 120s))
            lines.push_back(*line);
        ASSERT_EQ(scenario.wait(), 0);
        ASSERT_FALSE(lines.empty());
        if (lines[0].starts_with("skip: "))
            GTEST_SKIP() << "no small file system can be mounted here (" << lines[0].substr(6)
                         << "); CI runs this as the superuser";
        std::vector<std::string> reports, stored;
        for (const std::string& line : lines) {
            if (line.starts_with("stored: "))
                stored.push_back(line.substr(8));
            else
                reports.push_back(line);
        }
        std::vector<std::string> expectedReports = c.reports;
        expectedReports.insert(expectedReports.end(), {"ended: 0", "started: 0", "rows in the file: 0"});
        EXPECT_EQ(reports, expectedReports);
        std::vector<std::string> expectedStored;
        for (const std::wstring& description : c.stored)
            expectedStored.push_back(std::string(description.begin(), description.end()));
        EXPECT_EQ(stored, expectedStored);
    }
}

// The scenario on a disk of its own: the program ends on the full disk, the disk gets room, and the
// next start stores. What happened comes back on the pipe, then the stored rows, while the disk
// still exists.
int smallDiskScenario(const std::string& scenario, int fd) {
    const std::filesystem::path folder = std::getenv("ARCHIVE_TEST_HOME");
    const std::filesystem::path databaseDirectory = folder / "db";
    for (const std::string& why : {platform::test::SmallDisk::enterPrivateMounts(),
                                   platform::test::SmallDisk::mount(databaseDirectory, 8 << 20)}) {
        if (!why.empty()) {
            archivetest::writeLine(fd, "skip: " + why);
            return 0;
        }
    }
    platform::database::createDatabase(databaseDirectory / "samples.mdb");
    {
        ChildProcess program({"fill-and-store", scenario, "{fd}"}, true);
        while (auto line = program.readLine(std::chrono::steady_clock::now() + 60s))
            archivetest::writeLine(fd, *line);
        archivetest::writeLine(fd, "ended: " + std::to_string(program.wait()));
    }
    platform::test::SmallDisk::giveBack(databaseDirectory);
    if (scenario.starts_with("room-returns")) {
        // As the database manager or VI matching change stored rows.
        auto connection = TestHome::instance().open();
        connection.execute("UPDATE Samples SET Description = 'Changed' WHERE Description = 'Waiting 0'");
        connection.execute("DELETE FROM Samples WHERE Description = 'Waiting 1'");
    }
    ChildProcess next({"start-and-end"});
    archivetest::writeLine(fd, "started: " + std::to_string(next.wait()));
    archivetest::writeLine(fd, "rows in the file: " + std::to_string(rowsIn(waitingFile())));
    for (const std::wstring& description : storedDescriptions())
        archivetest::writeLine(fd, "stored: " + std::string(description.begin(), description.end()));
    return 0;
}

// Fills the database's disk, its log emptied first: a log that holds room from earlier writes (kept
// once a checkpoint let writes start over at its beginning) takes rows on a full disk for a while.
void fillTheDisk(const std::filesystem::path& databaseDirectory) {
    TestHome::instance().open().execute("PRAGMA wal_checkpoint(TRUNCATE)");
    platform::test::SmallDisk::fill(databaseDirectory);
}

// The program on the small disk: it works on the database before the disk fills, as a program
// does from its start; rows then meet the full disk. It ends in order.
int fillAndStore(const std::string& scenario, int fd) {
    const std::filesystem::path databaseDirectory = TestHome::instance().databaseDirectory();
    ArrayOfSamples none;
    GetSampleArchive()->retrieveSamples(&none, nullptr);
    const auto report = [&](const Sample& sample, const std::string& what) {
        archivetest::writeLine(fd, std::string(sample.description.begin(), sample.description.end()) + ": " + what);
    };
    const auto store = [&](int i) {
        Sample sample = numberedSample(i);
        const int answer = GetSampleArchive()->storeSample(&sample);
        report(sample, std::string(answer == SampleArchive::kWaiting ? "waiting" : "stored") + ", " +
                           (GetSampleArchive()->waitsInMemoryOnly(sample.sampleGuid) ? "in memory only" : "on disk"));
        return sample;
    };
    if (scenario == "room-first" || scenario.starts_with("room-returns-")) {
        if (GetArchiveManager()->holdDatabase() != ArchiveManager::Hold::Held)
            return 3;
        // The room is set aside as the hold's request is handled: before the first store.
        store(-1); // stored while the disk has room
        fillTheDisk(databaseDirectory);
        std::vector<Sample> waiting;
        for (int i = 0; i < 3; ++i)
            waiting.push_back(store(i));
        if (scenario != "room-first") {
            // That many KiB come back; the retry stores the rows.
            const std::size_t kib = std::size_t(std::stoi(scenario.substr(scenario.rfind('-') + 1)));
            platform::test::SmallDisk::giveBack(databaseDirectory, kib << 10);
            const auto deadline = std::chrono::steady_clock::now() + 60s;
            for (const Sample& sample : waiting) {
                while (!GetSampleArchive()->whyItWaits(sample.sampleGuid).empty()) {
                    if (std::chrono::steady_clock::now() > deadline)
                        return 4;
                    std::this_thread::sleep_for(20ms);
                }
            }
            archivetest::writeLine(fd, "all stored once the disk had room");
        }
    } else {
        fillTheDisk(databaseDirectory);
        if (GetArchiveManager()->holdDatabase() != ArchiveManager::Hold::Held)
            return 3;
        const Sample sample = store(0);
        platform::test::SmallDisk::giveBack(databaseDirectory, 256 << 10);
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (GetSampleArchive()->waitsInMemoryOnly(sample.sampleGuid)) {
            if (std::chrono::steady_clock::now() > deadline)
                return 4;
            std::this_thread::sleep_for(20ms);
        }
        report(sample, "on disk once the disk had room");
    }
    GetArchiveManager()->stopDatabaseThread();
    return 0;
}

// Row 0 stored, then an edit of it (its GUID, another description) while the disk is full; false
// when the row was not stored or the edit did not wait.
bool anEditWaitsOnAFullDisk() {
    Sample sample = numberedSample(0);
    if (GetSampleArchive()->storeSample(&sample) != SampleArchive::kStored)
        return false;
    g_samplesFault = SQLITE_FULL;
    sample.description = L"Edited 0";
    return GetSampleArchive()->storeSample(&sample) == SampleArchive::kWaiting;
}

// Rows 0 and 1 stored while the disk is full; false when either did not wait.
bool twoRowsWaitOnAFullDisk() {
    g_samplesFault = SQLITE_FULL;
    for (int i = 0; i < 2; ++i) {
        Sample sample = numberedSample(i);
        if (GetSampleArchive()->storeSample(&sample) != SampleArchive::kWaiting)
            return false;
    }
    return true;
}

int sampleWaitChild(int argc, char** argv) {
    const std::string mode = argc > 2 ? argv[2] : "";
    registerDiskFull();
    if ((mode == "start-and-die" || mode == "hold-and-die") && argc > 3)
        g_dieAfterRows = std::atoi(argv[3]); // as the hold stores the rows left in the file
    if (mode == "small-disk" && argc > 4)
        return smallDiskScenario(argv[3], std::atoi(argv[4]));
    TestHome::instance();
    if (mode == "fill-and-store" && argc > 4)
        return fillAndStore(argv[3], std::atoi(argv[4]));
    // Another program holding the database ends the child with 3.
    if (GetArchiveManager()->holdDatabase() != ArchiveManager::Hold::Held)
        return 3;
    if (mode == "wait-on-full-disk" && argc > 3) {
        if (!twoRowsWaitOnAFullDisk())
            return 2;
        archivetest::writeLine(std::atoi(argv[3]), "waiting");
        for (;;)
            std::this_thread::sleep_for(1s); // until killed
    }
    if (mode == "store-and-die" && argc > 3) {
        if (!twoRowsWaitOnAFullDisk())
            return 2;
        g_samplesFault = SQLITE_OK;
        g_dieAfterRows = std::atoi(argv[3]);
        // The rows waiting go first: the process dies as they are stored.
        Sample after = numberedSample(2);
        GetSampleArchive()->storeSample(&after);
        return 5;
    }
    if (mode == "edit-on-full-disk" && argc > 3) {
        if (!anEditWaitsOnAFullDisk())
            return 2;
        if (std::string(argv[3]) == "kill")
            ::kill(::getpid(), SIGKILL);
        GetArchiveManager()->stopDatabaseThread();
        return 0;
    }
    if (mode == "edit-and-die") {
        if (!anEditWaitsOnAFullDisk())
            return 2;
        g_samplesFault = SQLITE_OK;
        g_dieAfterRows = g_rowsTaken + 1;
        // The edit waiting goes first: the process dies once it is committed.
        Sample after = numberedSample(1);
        GetSampleArchive()->storeSample(&after);
        return 5;
    }
    if (mode == "hold-and-die") {
        // Dies at the first commit after that many rows, as the posted requests store the rows left
        // in the file; the thread's end would store the rest in one go.
        for (int second = 0; second < 120; ++second)
            std::this_thread::sleep_for(1s);
        return 6;
    }
    if (mode == "start-and-die") {
        // Dies as the hold's request stores the rows left in the file.
        GetArchiveManager()->stopDatabaseThread();
        return 5;
    }
    if (mode == "start-and-end") {
        // The rows left in the file are stored once the hold is taken, or as the thread ends.
        GetArchiveManager()->stopDatabaseThread();
        return 0;
    }
    if (mode == "end-while-waiting" && argc > 4) {
        if (!twoRowsWaitOnAFullDisk())
            return 2;
        g_samplesFault = std::string(argv[4]) == "full" ? SQLITE_FULL : SQLITE_ERROR;
        if (std::string(argv[3]) == "stop")
            GetArchiveManager()->stopDatabaseThread();
        return 0;
    }
    return 64;
}

const archivetest::ChildMode kSampleWaitModes({"wait-on-full-disk", "start-and-end", "end-while-waiting",
                                               "small-disk", "fill-and-store", "store-and-die",
                                               "start-and-die", "edit-on-full-disk", "edit-and-die", "hold-and-die"},
                                              sampleWaitChild);

} // namespace
