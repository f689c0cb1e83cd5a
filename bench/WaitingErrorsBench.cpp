// Errors records a previous run left in their file beside the database (samples.mdb.waiting-errors),
// stored at the start against a full Errors table: each is looked for among the equal rows the table
// holds already, so that none is stored twice. The figures: how long until every record is stored and
// how long a samples request sent at the hold waits meanwhile. They should stay near those of an
// empty table, not grow with records × rows.
//
// Usage: waiting_errors_bench [records [rows]]   (default 1000 300000)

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
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
namespace db = platform::database;

class NoSamples final : public SampleArchiveFilter {
public:
    bool Accept(Sample) override { return true; }
    db::BoundQuery GetSql() override { return {"SELECT * FROM Samples LIMIT 1", {}}; }
};

std::int64_t errorRows(const std::filesystem::path& database) {
    db::Connection connection(database);
    db::Statement count(connection, "SELECT COUNT(*) FROM Errors");
    return count.step() ? count.columnInt64(0) : -1;
}

// A record as the errors archive keeps it in its file: time, reason, level, tray, sample, instrument
// type, instrument, sample ID, technician, bulb, tube ID.
APPCORE::WaitingRowsFile::Entry record(int i) {
    char time[32];
    std::snprintf(time, sizeof time, "2024-01-02 %02d:%02d:%02d.%03d", (i / 3600) % 24, (i / 60) % 60, i % 60,
                  i % 1000);
    return {"2024-01-02 03:04:05",
            {std::string(time), std::string("Kept ") + std::to_string(i), std::int64_t{2}, std::int64_t{1},
             std::int64_t{i}, std::string("TLX-40"), std::string("Bath 1"), std::string("S") + std::to_string(i),
             std::string("Manager"), std::int64_t{1}, std::string("T1")}};
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    const int records = argc > 1 ? std::max(1, std::atoi(argv[1])) : benchsize::pick(1'000, 20);
    const int rows = argc > 2 ? std::max(0, std::atoi(argv[2])) : benchsize::pick(300'000, 1'000);

    const std::filesystem::path folder = benchfolder::makeCoreDatabaseFolder("waiting_errors_bench");
    if (folder.empty())
        return 1;
    const std::filesystem::path database = folder / "db" / "samples.mdb";
    bool allStoredOnce = true;
    // A file of this release, and one made before the table's index, which its first open makes.
    for (const bool olderFile : {false, true}) {
        std::filesystem::remove(database);
        db::createDatabase(database);
        {
            // Rows of other times, as a table of years holds them.
            db::Connection connection(database);
            db::Statement fill(connection,
                               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                               "INSERT INTO Errors (Timestamp, Reason, Level, Tray, Sample, InstrumentType, "
                               "Instrument, SampleID, Technician, Bulb, TubeID) SELECT "
                               "datetime('2020-01-01', '+' || i || ' minutes'), 'Old ' || i, 2, 1, i, "
                               "'TLX-40', 'Bath 1', 'S' || i, 'Manager', 1, 'T1' FROM n");
            fill.bindInt64(1, rows);
            fill.step();
            if (olderFile)
                connection.execute("DROP INDEX ErrorsByTimestamp");
        }
        {
            std::ofstream file(database.string() + ".waiting-errors", std::ios::binary | std::ios::trunc);
            for (int i = 0; i < records; ++i)
                file << APPCORE::WaitingRowsFile::line(record(i));
        }
        GetArchiveManager()->startDatabaseThread();
        const Clock::time_point start = Clock::now();
        GetArchiveManager()->holdDatabase();
        ArrayOfSamples none;
        NoSamples filter;
        GetSampleArchive()->retrieveSamples(&none, &filter);
        const double requestWait = secondsSince(start);
        const std::int64_t expected = std::int64_t{rows} + records;
        while (errorRows(database) < expected && secondsSince(start) < 3600)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const double allStored = secondsSince(start);
        GetArchiveManager()->stopDatabaseThread();
        const bool stored = errorRows(database) == expected;
        allStoredOnce = allStoredOnce && stored;
        std::printf("%d records kept in their file against %d Errors rows (%s): all stored after %.2f s, a request "
                    "sent at the hold waited %.2f s%s\n",
                    records, rows, olderFile ? "a file made before the index" : "a file of this release",
                    allStored, requestWait, stored ? "" : " (NOT EACH STORED ONCE)");
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return allStoredOnce ? 0 : 1;
}
