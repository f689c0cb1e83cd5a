// Rows a previous run left waiting beside the database (samples.mdb.waiting), taken and stored at
// the start once the program holds the database: for each count, the processor time taking the file
// costs, how long until every row is stored (one transaction) and the file holds none, and how long
// an archive request sent at the hold waits meanwhile. Linear work: 60,000 rows take seconds, not
// the minutes of a search through the rows taken for each row.
//
// Usage: waiting_rows_bench [rows...]   (default 8000 60000)

#include "appcore/database/ArchiveManager.h"
#include "appcore/database/ArrayOfSamples.h"
#include "appcore/database/SampleArchive.h"
#include "appcore/database/SampleArchiveFilter.h"
#include "appcore/database/WaitingRowsFile.h"
#include "platform/database/Connection.h"
#include "platform/database/Schema.h"
#include "platform/database/Statement.h"

#include "BenchSize.h"
#include "CoreDatabaseFolder.h"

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

} // namespace

int main(int argc, char** argv) {
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.push_back(std::max(1, std::atoi(argv[i])));
    if (counts.empty())
        counts = benchsize::pick<std::vector<int>>({8'000, 60'000}, {200});

    const std::filesystem::path folder = benchfolder::makeCoreDatabaseFolder("waiting_rows_bench");
    if (folder.empty())
        return 1;
    const std::filesystem::path database = folder / "db" / "samples.mdb";
    int status = 0;
    for (const int count : counts) {
        std::filesystem::remove(database);
        db::createDatabase(database);
        {
            // Written at once: a row appended as the archive does it is synced, one by one.
            std::ofstream file(database.string() + ".waiting", std::ios::binary | std::ios::trunc);
            for (int i = 0; i < count; ++i)
                file << APPCORE::WaitingRowsFile::line(row(i));
        }
        // The file alone, as the archive takes it (a copy, left for the archive to take after).
        double takeSeconds = 0;
        {
            const std::filesystem::path copy = folder / "db" / "copy.waiting";
            std::filesystem::copy_file(database.string() + ".waiting", copy,
                                       std::filesystem::copy_options::overwrite_existing);
            APPCORE::WaitingRowsFile file(copy, 0);
            const double cpuBefore = threadCpuSeconds();
            const std::size_t taken = file.take().entries.size();
            takeSeconds = threadCpuSeconds() - cpuBefore;
            status = taken == std::size_t(count) ? status : 1;
        }
        GetArchiveManager()->startDatabaseThread();
        const Clock::time_point start = Clock::now();
        GetArchiveManager()->holdDatabase();
        ArrayOfSamples first;
        FirstRow filter;
        GetSampleArchive()->retrieveSamples(&first, &filter);
        const double requestWait = secondsSince(start);
        while (storedRows(database) < count && secondsSince(start) < 3600)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const double allStored = secondsSince(start);
        GetArchiveManager()->stopDatabaseThread();
        const bool stored = storedRows(database) == count;
        std::printf("%6d rows left waiting: the file taken in %.2f s of processor time; all stored after %.2f s, a request sent at the "
                    "hold waited %.2f s%s\n",
                    count, takeSeconds, allStored, requestWait, stored ? "" : " (NOT ALL STORED)");
        status = stored ? status : 1;
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return status;
}
