// Rows that wait for the database (samples.mdb.waiting).
//
// Left waiting by a previous run, taken and stored at the start once the program holds the
// database: for each count, the processor time taking the file costs, how long until every row is
// stored, against a plain insert of the same rows in one transaction, and the longest a read sent
// meanwhile waited (reads one after the other from the hold on, as the instrument groups read their
// settings at a start); the medians of five rounds, the two in turn. Targets: all stored within 1.5
// times the plain insert; no read waits more than a tenth of the second a group takes to come.
//
// On a disk that is full for real (a small tmpfs in a mount namespace of the bench's own; skipped
// where none can be mounted): what a result stored costs while that many rows wait, against a
// result stored while the disk has room. Target: at most twice, at any count up to 8,000 rows
// waiting, past the rows the waiting file keeps room for (CSampleDatabase::kRowsAhead): those after
// them wait in memory only.
//
// Usage: waiting_rows_bench [rows...]   (default 2000 8000 60000)

#include "appcore/database/ArchiveManager.h"
#include "appcore/database/ArrayOfSamples.h"
#include "appcore/database/CSampleDatabase.h"
#include "appcore/database/Sample.h"
#include "appcore/database/SampleArchive.h"
#include "appcore/database/SampleArchiveFilter.h"
#include "appcore/database/WaitingRowsFile.h"
#include "platform/database/Connection.h"
#include "platform/database/Schema.h"
#include "platform/database/Statement.h"
#include "platform/database/Transaction.h"
#include "platform/system/Registry.h"
#include "platform/system/tests/SmallDisk.h"

#include "BenchSize.h"
#include "CoreDatabaseFolder.h"

#include <sys/mount.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace db = platform::database;

constexpr int kCurrentColumnCount = 61;
constexpr int kGuidOrdinal = 46;

class FirstRow final : public SampleArchiveFilter {
public:
    bool Accept(Sample) override { return true; }
    db::BoundQuery GetSql() override { return {"SELECT * FROM Samples LIMIT 1", {}}; }
};

// A row as the archive keeps it: the current layout's values, a GUID of its own.
APPCORE::WaitingRowsFile::Entry row(int i) {
    std::vector<db::Value> values(kCurrentColumnCount, db::Value(0.125 * i));
    values[0] = std::string("Waiting ") + std::to_string(i);
    char guid[40];
    std::snprintf(guid, sizeof guid, "{%08X-0000-4000-8000-%012X}", i, i);
    values[kGuidOrdinal - 1] = std::string(guid);
    return {"2024-01-02 03:04:05", std::move(values)};
}

std::int64_t storedRows(const std::filesystem::path& database) {
    db::Connection connection(database);
    db::Statement count(connection, "SELECT COUNT(*) FROM Samples");
    return count.step() ? count.columnInt64(0) : -1;
}

// The processor time of this thread: a figure a loaded machine does not inflate.
double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void useDirectory(const std::filesystem::path& directory) {
    platform::registry::writeString(platform::registry::kLocalMachine, L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0",
                                    L"Archive Directory", directory.wstring() + L"/");
}

// The seconds a result stored takes; its answer into answer.
double timedStore(int i, int& answer) {
    Sample sample;
    sample.description = L"Result " + std::to_wstring(i);
    const Clock::time_point start = Clock::now();
    answer = GetSampleArchive()->storeSample(&sample);
    return secondsSince(start);
}

// The same rows inserted in one transaction: their description and GUID, the number in every other
// column of the table, as row(i) has them.
double plainInsertSeconds(const std::filesystem::path& database, int count) {
    std::filesystem::remove(database);
    db::createDatabase(database);
    db::Connection connection(database);
    std::vector<std::string> names;
    {
        db::Statement info(connection, "SELECT name FROM pragma_table_info('Samples') ORDER BY cid");
        while (info.step())
            names.push_back(info.columnText(0));
    }
    std::string columns, placeholders;
    for (const std::string& name : names) {
        columns += (columns.empty() ? "\"" : ", \"") + name + "\"";
        placeholders += placeholders.empty() ? "?" : ", ?";
    }
    const Clock::time_point start = Clock::now();
    db::Transaction transaction(connection);
    db::Statement insert(connection, "INSERT INTO Samples (" + columns + ") VALUES (" + placeholders + ")");
    for (int i = 0; i < count; ++i) {
        const APPCORE::WaitingRowsFile::Entry entry = row(i);
        std::vector<db::Value> values;
        for (const std::string& name : names)
            values.push_back(name == "Description" ? entry.values[0]
                             : name == "s_GUID"    ? entry.values[kGuidOrdinal - 1]
                                                   : db::Value(0.125 * i));
        insert.reset();
        insert.bindAll(values);
        insert.step();
    }
    transaction.commit();
    return secondsSince(start);
}

double medianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The longest a read may wait while rows left waiting are stored.
constexpr double kLongestReadWait = 0.1;

struct LeftWaiting {
    double takeSeconds = 0;  // the processor time of taking the file alone
    double longestWait = 0;  // of the reads sent from the hold on until all were stored
    double allStored = 0;    // until every row is stored
};

// Rows left waiting stored at the hold, once; false when not every row was stored.
bool storeLeftWaiting(const std::filesystem::path& folder, const std::filesystem::path& database, int count,
                      LeftWaiting& seconds) {
    std::filesystem::remove(database);
    db::createDatabase(database);
    {
        // Written at once: a row appended as the archive does it is synced, one by one.
        std::ofstream file(database.string() + ".waiting", std::ios::binary | std::ios::trunc);
        for (int i = 0; i < count; ++i)
            file << APPCORE::WaitingRowsFile::line(row(i));
    }
    bool stored = true;
    // The file alone, as the archive takes it (a copy, left for the archive to take after).
    {
        const std::filesystem::path copy = folder / "db" / "copy.waiting";
        std::filesystem::copy_file(database.string() + ".waiting", copy,
                                   std::filesystem::copy_options::overwrite_existing);
        APPCORE::WaitingRowsFile file(copy, 0);
        const double cpuBefore = threadCpuSeconds();
        stored = file.take().entries.size() == std::size_t(count);
        seconds.takeSeconds = threadCpuSeconds() - cpuBefore;
    }
    GetArchiveManager()->startDatabaseThread();
    const Clock::time_point start = Clock::now();
    GetArchiveManager()->holdDatabase();
    FirstRow filter;
    seconds.longestWait = 0;
    // Until the last row is stored, or ten minutes.
    while (storedRows(database) < count && secondsSince(start) < 600) {
        ArrayOfSamples first;
        const Clock::time_point sent = Clock::now();
        GetSampleArchive()->retrieveSamples(&first, &filter);
        seconds.longestWait = std::max(seconds.longestWait, secondsSince(sent));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    seconds.allStored = secondsSince(start);
    int answer = 0;
    timedStore(count, answer);
    GetArchiveManager()->stopDatabaseThread();
    return stored && answer == SampleArchive::kStored && storedRows(database) == count + 1;
}

// Each count in rounds, the plain insert and the rows left waiting in turn: the medians, so that a
// moment the machine was busy elsewhere does not make the figure.
int leftWaiting(const std::filesystem::path& folder, const std::vector<int>& counts) {
    std::filesystem::create_directories(folder / "db");
    const std::filesystem::path database = folder / "db" / "samples.mdb";
    useDirectory(folder / "db");
    const int rounds = benchsize::pick(5, 1);
    int status = 0;
    for (const int count : counts) {
        std::vector<double> plain, take, longest, all;
        for (int round = 0; round < rounds; ++round) {
            plain.push_back(plainInsertSeconds(database, count));
            LeftWaiting seconds;
            status = storeLeftWaiting(folder, database, count, seconds) ? status : 1;
            take.push_back(seconds.takeSeconds);
            longest.push_back(seconds.longestWait);
            all.push_back(seconds.allStored);
        }
        std::printf("%6d rows left waiting (median of %d rounds): the file taken in %.2f s of processor time; all "
                    "stored after %.2f s (%.2f times a plain insert of them, %.2f s; wanted: at most 1.5)%s; the "
                    "reads sent meanwhile waited at most %.3f s (wanted: at most %.1f)%s%s\n",
                    count, rounds, medianOf(take), medianOf(all), medianOf(all) / medianOf(plain), medianOf(plain),
                    benchsize::verdict(medianOf(all) <= 1.5 * medianOf(plain)), medianOf(longest),
                    kLongestReadWait, benchsize::verdict(medianOf(longest) <= kLongestReadWait),
                    status == 0 ? "" : " (NOT ALL STORED)");
    }
    return status;
}

// Results stored on a full disk while more and more rows wait, against results stored with room.
int onAFullDisk(const std::filesystem::path& folder, int mostWaiting) {
    const std::filesystem::path disk = folder / "disk";
    std::filesystem::create_directories(disk);
    if (const std::string why = platform::test::SmallDisk::mount(disk, 64 << 20); !why.empty()) {
        std::printf("full disk: skipped (%s)\n", why.c_str());
        return 0;
    }
    useDirectory(disk);
    db::createDatabase(disk / "samples.mdb");
    GetArchiveManager()->startDatabaseThread();
    GetArchiveManager()->holdDatabase();
    int status = 0;
    int next = 0;
    // The median of that many results stored: a store the retry timer or an Errors record delays is
    // no figure of the store. The results that waited are counted.
    int waited = 0;
    const auto median = [&](int stores) {
        std::vector<double> seconds;
        for (int i = 0; i < stores; ++i) {
            int answer = 0;
            seconds.push_back(timedStore(next++, answer));
            waited += answer == SampleArchive::kWaiting;
            status = answer != 0 ? status : 1;
        }
        std::sort(seconds.begin(), seconds.end());
        return seconds[seconds.size() / 2];
    };
    median(20); // the statements prepared, the file's room set aside
    const double withRoom = median(200);
    status = waited == 0 ? status : 1;
    std::printf("full disk: a result stored with room takes %.3f ms\n", withRoom * 1e3);
    {
        // The log emptied first: a log that holds room already takes rows on a full disk for a while.
        db::Connection connection(disk / "samples.mdb");
        connection.execute("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    platform::test::SmallDisk::fill(disk);
    constexpr int kGroup = 21;
    int waiting = 0;
    for (int mark : {0, 250, 1000, 2000, 4000, mostWaiting - kGroup}) {
        if (mark < waiting || mark > mostWaiting - kGroup)
            continue;
        while (waiting < mark) {
            int answer = 0;
            timedStore(next++, answer);
            waited += answer == SampleArchive::kWaiting;
            ++waiting;
        }
        const double full = median(kGroup);
        std::printf("full disk: with %4d to %4d rows waiting a result stored takes %.3f ms (%.2f times one with "
                    "room; wanted: at most 2)%s\n",
                    waiting, waiting + kGroup - 1, full * 1e3, full / withRoom,
                    benchsize::verdict(full <= 2 * withRoom));
        waiting += kGroup;
    }
    platform::test::SmallDisk::giveBack(disk);
    int answer = 0;
    const double allStored = timedStore(next++, answer);
    // The database may take a few rows into room it holds already (its log's) before it refuses.
    std::printf("full disk: room again, %d rows waited and were stored before the next result in %.3f s\n", waited,
                allStored);
    status = waited > 0 && storedRows(disk / "samples.mdb") == next ? status : 1;
    status = answer == SampleArchive::kStored ? status : 1;
    GetArchiveManager()->stopDatabaseThread();
    // A mount point cannot be removed: the bench's folder goes whole only without it.
    ::umount2(disk.c_str(), MNT_DETACH);
    return status;
}

} // namespace

int main(int argc, char** argv) {
    // Before any thread: the mounts are the process's own from here on.
    const std::string noMounts = platform::test::SmallDisk::enterPrivateMounts();
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.push_back(std::max(1, std::atoi(argv[i])));
    if (counts.empty())
        counts = benchsize::pick<std::vector<int>>({2'000, 8'000, 60'000}, {200});

    const std::filesystem::path folder = benchfolder::makeCoreDatabaseFolder("waiting_rows_bench");
    if (folder.empty())
        return 1;
    int status = leftWaiting(folder, counts);
    if (noMounts.empty())
        status |= onAFullDisk(folder, benchsize::pick(8'000, 60));
    else
        std::printf("full disk: skipped (%s)\n", noMounts.c_str());
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return benchsize::endStatus(status);
}
