// Throughput of the archives on a fresh samples.mdb, each figure beside a plain SQLite reference
// measured in the same run on its own file in the same folder (same schema, statements and pragmas,
// one connection for the whole run):
// - samples stored per second through the sample archive, one request each;
// - the kinematic filter (one instrument, one day, time order) at 10k, 100k and 300k rows, against
//   the same rows read by the same index, on a connection opened as the archive's, into plain values
//   and into samples (the work the filter does: the figure to hold);
// - the VI pairs of a dynamic report's window (the pairs matched in one hour) at the same sizes,
//   against a plain join of the two rows by the indexes, and a later pass of that report, idle and
//   after one new pair (both should cost alike at every size: at most 1 ms and 5 ms at 300k rows);
// - the reports' and exports' own reads (RetrieveSamples over StoredRowFollow's spans, with a
//   sample-run report's conditions) against the plain statements on the reference's indexes: a
//   fixed window of one day at the same sizes, and at the largest a moving window's pass that is not
//   done (read again: the first read's window and every row stored since) and one that was done,
//   with nothing new, after an hour at a row a second and after ten such hours; then the VI follow's
//   pass that is not done after the pairs of those rows (each should stay within a small factor of
//   its reference);
// - reading 10k rows into samples, in alternating passes with plain readers of the same statement (see
//   below), the median of each and of the per-pass ratios;
// - how long a request sent to an idle database thread takes to be answered.
//
// Usage: bench_archives [stores]   (default 2000 stores)

#include "appcore/database/ArchiveManager.h"
#include "appcore/database/ArrayOfSamples.h"
#include "appcore/database/InterimSampleStore.h"
#include "appcore/database/SampleArchive.h"
#include "appcore/database/SampleArchiveFilter.h"
#include "kincore/StdKVSampleArchiveFilter.h"
#include "platform/database/Schema.h"
#include "platform/database/Utf8.h"
#include "platform/system/Clock.h"
#include "platform/system/Registry.h"
#include "plugins/framework/SampleFilters.h"
#include "plugins/framework/VIPairs.h"

#include "BenchSize.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <condition_variable>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The median of several timed runs of the same work, in milliseconds.
double medianMs(int runs, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const Clock::time_point start = Clock::now();
        work();
        times.push_back(millisecondsSince(start));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

class Query final : public SampleArchiveFilter {
public:
    explicit Query(platform::database::BoundQuery query) : m_query(std::move(query)) {}
    bool Accept(Sample) override { return true; }
    platform::database::BoundQuery GetSql() override { return m_query; }

private:
    platform::database::BoundQuery m_query;
};

constexpr int kInstruments = 10;

std::string instrumentName(int i) {
    return "Bench " + std::to_string(i % kInstruments);
}

std::string storedText(const boost::posix_time::ptime& time) {
    std::string text = boost::posix_time::to_iso_extended_string(time);
    text[10] = ' ';
    return text;
}

// One row a minute from 2020-01-01, the instruments taking turns.
std::string minuteText(int i) {
    return storedText(boost::posix_time::time_from_string("2020-01-01 00:00:00") +
                      boost::posix_time::minutes(i));
}

// The filter pages' form of minuteText(minute) ("%m/%d/%Y %H:%M:%S").
std::wstring filterText(int minute) {
    const std::string iso = minuteText(minute);
    return std::wstring(iso.begin() + 5, iso.begin() + 7) + L"/" +
           std::wstring(iso.begin() + 8, iso.begin() + 10) + L"/" +
           std::wstring(iso.begin(), iso.begin() + 4) + L" " + std::wstring(iso.begin() + 11, iso.end());
}

// Rows stored after the bulk: numbered from kLaterRows, one a second after the bulk's minute last.
constexpr int kLaterRows = 700'000'000;
std::string laterText(int last, int i) {
    return storedText(boost::posix_time::time_from_string(minuteText(last)) +
                      boost::posix_time::seconds(i - kLaterRows + 1));
}

std::string guidText(int i) {
    char guid[40];
    std::snprintf(guid, sizeof guid, "{%08X-0000-4000-8000-%012X}", i, i);
    return guid;
}

// Plain SQLite on one connection, as the reference.
class Raw {
public:
    explicit Raw(const std::filesystem::path& file, int flags = SQLITE_OPEN_READWRITE) {
        sqlite3_open_v2(file.c_str(), &m_db, flags, nullptr);
        sqlite3_busy_timeout(m_db, 5000);
        exec("PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL;");
    }
    ~Raw() {
        sqlite3_finalize(m_match);
        sqlite3_finalize(m_link);
        sqlite3_close_v2(m_db);
    }
    Raw(const Raw&) = delete;
    Raw& operator=(const Raw&) = delete;

    void exec(const char* sql) { sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); }
    sqlite3_stmt* prepare(const std::string& sql) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            std::fprintf(stderr, "prepare: %s\n", sqlite3_errmsg(m_db));
        return statement;
    }
    sqlite3* db() const { return m_db; }

    // Rows of the bulk: `count` of them, numbered from `first`, stamped by time (one a minute).
    void fill(int first, int count, const std::function<std::string(int)>& time = minuteText) {
        exec("BEGIN");
        sqlite3_stmt* insert =
            prepare("INSERT INTO Samples (s_GUID, Description, Timestamp, Instrument, "
                    "\"Instrument Type\", \"Average Viscosity\", \"Known Viscosity\", Valid, "
                    "\"Constant 1\", \"Datum 1\", \"VI Match Time\", \"VI Low GUID\") "
                    "VALUES (?, ?, ?, ?, 'TLX62', ?, 0, 1, 0.01, 300.5, "
                    "'1938-01-01 00:00:00', ?)");
        for (int i = first; i < first + count; ++i) {
            const std::string guid = guidText(i);
            const std::string description = "Sample " + std::to_string(i);
            const std::string stamp = time(i);
            const std::string instrument = instrumentName(i);
            sqlite3_bind_text(insert, 1, guid.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, description.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 3, stamp.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 4, instrument.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(insert, 5, 10.0 + i % 100);
            sqlite3_bind_text(insert, 6, guid.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        exec("COMMIT");
    }

    // Pairs rows first and first + 1 of every ten, as the VI matching does, at the high row's time
    // (by default a minute after the low row's).
    void pairUp(int first, int count, const std::function<std::string(int)>& time = minuteText) {
        exec("BEGIN");
        for (int i = first - first % 10 + (first % 10 ? 10 : 0); i + 1 < first + count; i += 10)
            stampAndLink(i, i + 1, time(i + 1));
        exec("COMMIT");
    }

    // Pairs two rows as the VI matching does, in a transaction of their own.
    void pairOne(int low, int high, const std::string& time) {
        exec("BEGIN");
        stampAndLink(low, high, time);
        exec("COMMIT");
    }

private:
    // Both rows stamped with the match time, the high row linked to the low row.
    void stampAndLink(int low, int high, const std::string& time) {
        if (!m_match) {
            m_match = prepare("UPDATE Samples SET \"VI Match Time\" = ?1 WHERE s_GUID IN (?2, ?3)");
            m_link = prepare("UPDATE Samples SET \"VI Low GUID\" = ?2 WHERE s_GUID = ?3");
        }
        const std::string lowGuid = guidText(low), highGuid = guidText(high);
        for (sqlite3_stmt* s : {m_match, m_link}) {
            sqlite3_bind_text(s, 1, time.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(s, 2, lowGuid.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(s, 3, highGuid.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(s);
            sqlite3_reset(s);
        }
    }

    sqlite3_stmt* m_match = nullptr;
    sqlite3_stmt* m_link = nullptr;
    sqlite3* m_db = nullptr;
};

// Reads every column of every row the statement gives into plain values; returns the row count.
int readAllColumns(sqlite3_stmt* statement) {
    int rows = 0;
    std::vector<std::string> texts;
    double sum = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        texts.clear();
        for (int c = 0; c < sqlite3_column_count(statement); ++c) {
            switch (sqlite3_column_type(statement, c)) {
            case SQLITE_TEXT:
                texts.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, c)));
                break;
            case SQLITE_NULL:
                break;
            default:
                sum += sqlite3_column_double(statement, c);
            }
        }
        ++rows;
    }
    sqlite3_reset(statement);
    return rows + (sum < 0 ? 1 : 0);
}

// The stored form "YYYY-MM-DD HH:MM:SS" as a date; the empty date for any other text.
OleDateTime dateFromText(std::string_view text) {
    const auto digits = [&](std::size_t pos, std::size_t count) {
        int value = 0;
        for (std::size_t i = pos; i < pos + count; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return -1;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    if (text.size() != 19)
        return OleDateTime();
    const int year = digits(0, 4), month = digits(5, 2), day = digits(8, 2), hours = digits(11, 2),
              minutes = digits(14, 2), seconds = digits(17, 2);
    if (year < 0 || month < 0 || day < 0 || hours < 0 || hours > 23 || minutes < 0 || minutes > 59 ||
        seconds < 0 || seconds > 59)
        return OleDateTime();
    try {
        return OleDateTime(platform::clock::toOleDate(boost::posix_time::ptime(
            boost::gregorian::date(static_cast<unsigned short>(year), static_cast<unsigned short>(month),
                                   static_cast<unsigned short>(day)),
            boost::posix_time::time_duration(hours, minutes, seconds))));
    } catch (const std::exception&) {
        return OleDateTime();
    }
}

// Reads every row the statement gives into samples, as the archive builds them.
ArrayOfSamples readRecords(sqlite3_stmt* statement) {
    // The columns by name, in one pass over the result's names.
    std::unordered_map<std::string_view, int> columns;
    for (int c = sqlite3_column_count(statement) - 1; c >= 0; --c)
        columns[sqlite3_column_name(statement, c)] = c;
    const auto find = [&](const std::string& name) {
        const auto found = columns.find(name);
        return found == columns.end() ? -1 : found->second;
    };
    const int guid = find("s_GUID"), description = find("Description"), timestamp = find("Timestamp"),
              technician = find("Technician"), instrumentType = find("Instrument Type"),
              instrument = find("Instrument"), tray = find("Tray"), trayPosition = find("Tray Position"),
              cup = find("Cup"), bulb = find("Bulb"), known = find("Known Viscosity"),
              datum = find("Average Datum"), temperature = find("Average Temperature"),
              density = find("Density"), pressure = find("Pressure"), viscosity = find("Average Viscosity"),
              valid = find("Valid"), viMatch = find("VI Match Time"), viLow = find("VI Low GUID"),
              spare1 = find("Spare String 1"), spare2 = find("Spare String 2");
    std::array<int, Sample::kConstantCount> constants{};
    std::array<int, Sample::kDatumCount> data{};
    for (int i = 0; i < Sample::kConstantCount; ++i)
        constants[std::size_t(i)] = find("Constant " + std::to_string(i + 1));
    for (int i = 0; i < Sample::kDatumCount; ++i)
        data[std::size_t(i)] = find("Datum " + std::to_string(i + 1));

    const auto textView = [&](int c) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
        return std::string_view(text ? text : "", std::size_t(sqlite3_column_bytes(statement, c)));
    };
    const auto wide = [&](int c) {
        return sqlite3_column_type(statement, c) == SQLITE_NULL ? std::wstring()
                                                                : platform::database::utf8::toWide(textView(c));
    };
    const auto date = [&](int c) {
        return sqlite3_column_type(statement, c) == SQLITE_TEXT ? dateFromText(textView(c))
                                                                : OleDateTime(sqlite3_column_double(statement, c));
    };
    const auto number = [&](int c) { return sqlite3_column_double(statement, c); };
    const auto integer = [&](int c) { return static_cast<std::int16_t>(sqlite3_column_int64(statement, c)); };

    ArrayOfSamples out;
    const Sample defaults;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        auto sample = std::make_unique<Sample>(defaults);
        sample->sampleGuid = Guid::create();
        sample->viLowGuid = Guid::parse(textView(viLow)).value_or(sample->sampleGuid);
        if (const std::optional<Guid> value = Guid::parse(textView(guid)))
            sample->sampleGuid = *value;
        sample->description = wide(description);
        sample->timestamp = date(timestamp);
        sample->technician = wide(technician);
        sample->instrumentType = wide(instrumentType);
        sample->instrument = wide(instrument);
        sample->tray = wide(tray);
        sample->trayPosition = integer(trayPosition);
        sample->cup = integer(cup);
        sample->bulb = integer(bulb);
        sample->knownViscosity = number(known);
        sample->averageDatum = number(datum);
        sample->averageTemperature = number(temperature);
        sample->density = number(density);
        sample->pressure = number(pressure);
        sample->averageViscosity = number(viscosity);
        sample->valid = integer(valid);
        for (std::size_t i = 0; i < constants.size(); ++i)
            sample->constants[i] = number(constants[i]);
        for (std::size_t i = 0; i < data.size(); ++i)
            sample->data[i] = number(data[i]);
        sample->viMatchTime = date(viMatch);
        sample->spareString1 = wide(spare1);
        sample->spareString2 = wide(spare2);
        out.Add(std::move(sample));
    }
    sqlite3_reset(statement);
    return out;
}

// One thread that runs the work handed to it and waits for the next, as the archive's database thread
// does: where memory is taken and given back changes what it costs.
class Worker {
public:
    Worker() : m_thread([this] { loop(); }) {}
    ~Worker() {
        run({});
        m_thread.join();
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Runs the work on the thread and returns once it is done; empty work ends the thread.
    void run(std::function<void()> work) {
        std::unique_lock lock(m_mutex);
        m_work = std::move(work);
        m_pending = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return !m_pending; });
    }

private:
    void loop() {
        for (;;) {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_pending; });
            if (!m_work) {
                m_pending = false;
                m_changed.notify_all();
                return;
            }
            m_work();
            m_pending = false;
            m_changed.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::function<void()> m_work;
    bool m_pending = false;
    std::thread m_thread;
};

// The conditions of a sample-run report's statement (kinematic and check runs, successful ones).
constexpr char kReportConditions[] = " AND \"Average Viscosity\" <> 0 AND \"Known Viscosity\" >= 0";

platform::database::BoundQuery reportQuery(const platform::database::BoundQuery& terms) {
    return {kSampleRowsSelect + terms.sql + kReportConditions, terms.values};
}

void bindTexts(sqlite3_stmt* statement, const std::vector<std::string>& texts) {
    for (std::size_t i = 0; i < texts.size(); ++i)
        sqlite3_bind_text(statement, int(i) + 1, texts[i].c_str(), -1, SQLITE_TRANSIENT);
}

// The first column of the statement's one row, as a number.
std::int64_t firstNumber(sqlite3_stmt* statement) {
    const std::int64_t number =
        sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : 0;
    sqlite3_reset(statement);
    return number;
}

// Runs the work, adds the milliseconds it took to times and returns what it gave.
template <class Work> auto timed(std::vector<double>& times, const Work& work) {
    const Clock::time_point start = Clock::now();
    auto result = work();
    times.push_back(millisecondsSince(start));
    return result;
}

// Reads the filter's rows through the archive as a caller does, and frees them; returns how many.
std::size_t retrieveCount(SampleArchiveFilter& filter) {
    ArrayOfSamples out;
    GetSampleArchive()->retrieveSamples(&out, &filter);
    return std::size_t(out.GetSize());
}

// The plan SQLite makes for the statement, its steps joined by "; ".
std::string queryPlan(Raw& raw, const std::string& sql) {
    sqlite3_stmt* plan = raw.prepare("EXPLAIN QUERY PLAN " + sql);
    std::string steps;
    while (plan && sqlite3_step(plan) == SQLITE_ROW)
        steps += (steps.empty() ? "" : "; ") + std::string(reinterpret_cast<const char*>(sqlite3_column_text(plan, 3)));
    sqlite3_finalize(plan);
    return steps;
}

void printRatio(const char* what, double suiteMs, double referenceMs) {
    std::printf("%-36s suite %9.3f ms  reference %9.3f ms  reference/suite %.2f\n", what, suiteMs,
                referenceMs, referenceMs / suiteMs);
}

} // namespace

int main(int argc, char** argv) {
    const int stores = argc > 1 ? std::max(10, std::atoi(argv[1])) : benchsize::pick(2'000, 10);
    const int kIdleRequests = benchsize::pick(1'000, 10);
    const int kQueryRuns = benchsize::pick(21, 3);
    const int kFilterRuns = benchsize::pick(101, 3);
    const int kReadPasses = benchsize::pick(21, 3);
    const std::vector<int> tableSizes = benchsize::pick<std::vector<int>>({10'000, 100'000, 300'000}, {200});

    std::string pattern = (std::filesystem::temp_directory_path() / "bench_archives.XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return 1;
    const std::filesystem::path folder = pattern;
    setenv("ORVANTA_HOME", (folder / "home").c_str(), 1);
    std::filesystem::create_directories(folder / "db");
    const std::filesystem::path suiteFile = folder / "db" / "samples.mdb";
    const std::filesystem::path referenceFile = folder / "db" / "reference.mdb";
    platform::database::createDatabase(suiteFile);
    platform::database::createDatabase(referenceFile);
    platform::registry::writeString(platform::registry::kLocalMachine,
                                    L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0", L"Archive Directory",
                                    (folder / "db").wstring() + L"/");
    GetArchiveManager()->startDatabaseThread();

    // Stores, one request each, as the instruments make them; the suite and the reference take turns
    // in blocks, so that a disk that changes speed meets both alike.
    constexpr int kBlock = 25;
    double storeMs = 0;
    double referenceStoreMs = 0;
    {
        // The archive's own statements: every column of the current layout bound, update by GUID,
        // insert when no row changed, one transaction each.
        Raw raw(referenceFile);
        // The table's columns in ordinal order, as the schema made them.
        std::vector<std::string> names;
        sqlite3_stmt* columnList = raw.prepare("SELECT name FROM pragma_table_info('Samples') ORDER BY cid");
        while (sqlite3_step(columnList) == SQLITE_ROW)
            names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(columnList, 0)));
        sqlite3_finalize(columnList);
        constexpr int kGuid = 46;
        std::string set, columns, values;
        for (std::size_t c = 0; c < names.size(); ++c) {
            const std::string placeholder = "?" + std::to_string(c + 1);
            if (c + 1 != kGuid)
                set += (set.empty() ? "" : ", ") + ('"' + names[c] + "\" = ") + placeholder;
            columns += (c ? ", \"" : "\"") + names[c] + '"';
            values += (c ? ", " : "") + placeholder;
        }
        sqlite3_stmt* update =
            raw.prepare("UPDATE Samples SET " + set + " WHERE s_GUID = ?" + std::to_string(kGuid));
        sqlite3_stmt* insert = raw.prepare("INSERT INTO Samples (" + columns + ") VALUES (" + values + ")");
        const std::vector<int> textColumns = {1, 4, 6, 10, 11, 12, 46, 47, 48, 60, 61};
        for (int block = 0; block < stores; block += kBlock) {
            Clock::time_point start = Clock::now();
            for (int i = block; i < std::min(stores, block + kBlock); ++i) {
                Sample sample;
                sample.description = L"Sample " + std::to_wstring(i);
                sample.instrument = L"Stored";
                sample.constants.fill(i);
                sample.data.fill(i * 0.5);
                GetSampleArchive()->storeSample(&sample);
            }
            storeMs += millisecondsSince(start);
            start = Clock::now();
            for (int i = block; i < std::min(stores, block + kBlock); ++i) {
                char guid[40];
                std::snprintf(guid, sizeof guid, "{%08X-0000-4000-8000-%012X}", i + 900'000'000, i);
                const std::string description = "Sample " + std::to_string(i);
                raw.exec("BEGIN IMMEDIATE");
                for (sqlite3_stmt* s : {update, insert}) {
                    for (int c = 1; c <= 61; ++c) {
                        if (std::find(textColumns.begin(), textColumns.end(), c) == textColumns.end())
                            sqlite3_bind_double(s, c, c < 16 ? 1.0 : i * 0.5);
                        else
                            sqlite3_bind_text(s, c, "", -1, SQLITE_STATIC);
                    }
                    sqlite3_bind_text(s, 1, description.c_str(), -1, SQLITE_TRANSIENT);
                    sqlite3_bind_text(s, 4, "2020-01-01 00:00:00", -1, SQLITE_STATIC);
                    sqlite3_bind_text(s, 12, "Stored", -1, SQLITE_STATIC);
                    sqlite3_bind_text(s, 46, guid, -1, SQLITE_TRANSIENT);
                    sqlite3_bind_text(s, 47, "1938-01-01 00:00:00", -1, SQLITE_STATIC);
                    sqlite3_bind_text(s, 48, guid, -1, SQLITE_TRANSIENT);
                }
                sqlite3_step(update);
                sqlite3_reset(update);
                if (sqlite3_changes(raw.db()) == 0) {
                    sqlite3_step(insert);
                    sqlite3_reset(insert);
                }
                raw.exec("COMMIT");
            }
            referenceStoreMs += millisecondsSince(start);
        }
        sqlite3_finalize(update);
        sqlite3_finalize(insert);
    }
    std::printf("store: %d samples, suite %.0f stores/s, reference %.0f stores/s, suite/reference %.2f\n",
                stores, stores * 1000.0 / storeMs, stores * 1000.0 / referenceStoreMs,
                referenceStoreMs / storeMs);

    // The kinematic filter: one instrument, one day, in time order, as the table grows. The
    // reference runs the plain range with the filter's conditions on its own file, through the same
    // (Instrument, Timestamp) index of the schema (the plans are printed), and reads it twice: every
    // column into plain values, and every row into a sample as the archive builds it.
    KV_COMMON::StdKVSampleArchiveFilter filter;
    filter.includeSamples = true;
    filter.includeStandards = true;
    filter.instruments = {L"Bench 3"};
    filter.startTime = boost::posix_time::time_from_string("2020-01-02 00:00:00");
    filter.endTime = boost::posix_time::time_from_string("2020-01-02 23:59:59");
    Query kinematic(filter.query());
    {
        Raw suiteRaw(suiteFile);
        Raw raw(referenceFile);
        const std::string rangeSql = "SELECT * FROM Samples WHERE Instrument = ? AND Timestamp >= ? AND "
                                     "Timestamp <= ? AND \"Average Viscosity\" <> 0 AND \"Known Viscosity\" >= 0 "
                                     "ORDER BY Timestamp";
        std::printf("filter's plan: %s\nreference's plan: %s\n", queryPlan(suiteRaw, kinematic.GetSql().sql).c_str(),
                    queryPlan(raw, rangeSql).c_str());
        // On a connection of its own, opened as the archive opens its (without the engine's mutex,
        // which would cost the reference a lock at every column read that the archive does not take).
        Raw filterRaw(referenceFile, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
        sqlite3_stmt* range = filterRaw.prepare(rangeSql);
        sqlite3_bind_text(range, 1, "Bench 3", -1, SQLITE_STATIC);
        sqlite3_bind_text(range, 2, "2020-01-02 00:00:00", -1, SQLITE_STATIC);
        sqlite3_bind_text(range, 3, "2020-01-02 23:59:59", -1, SQLITE_STATIC);
        // The reference pairs: the low rows matched in the window by their match time, each joined to
        // its high row by the link.
        sqlite3_stmt* pairsRange = raw.prepare(
            "SELECT L.*, H.* FROM Samples AS L INNER JOIN Samples AS H ON H.\"VI Low GUID\" = L.s_GUID "
            "AND H.s_GUID <> L.s_GUID WHERE L.\"VI Match Time\" >= ? AND L.\"VI Match Time\" <= ? "
            "ORDER BY L.\"VI Match Time\"");
        // The reference reads of the reports' windows: the time index, then the rowids.
        sqlite3_stmt* windowRange = raw.prepare(
            std::string("SELECT *, rowid AS rowid FROM Samples WHERE Timestamp >= ? AND Timestamp <= ? "
                        "AND +rowid <= ?") +
            kReportConditions + " ORDER BY Timestamp, rowid");
        sqlite3_stmt* storedRange =
            raw.prepare(std::string("SELECT *, rowid AS rowid FROM Samples WHERE rowid > ? AND "
                                    "rowid <= ?") +
                        kReportConditions + " ORDER BY rowid");
        sqlite3_stmt* newestRow = raw.prepare("SELECT max(rowid) FROM Samples");
        int filled = 0;
        for (int rows : tableSizes) {
            suiteRaw.fill(filled, rows - filled);
            raw.fill(filled, rows - filled);
            suiteRaw.pairUp(filled, rows - filled);
            raw.pairUp(filled, rows - filled);
            filled = rows;
            // The filter and both references run by run in turn, so that a machine that changes speed
            // meets them alike.
            std::size_t found = 0, records = 0;
            int referenceRows = 0;
            std::vector<double> suiteTimes, columnTimes, recordTimes, columnRatios, recordRatios;
            for (int run = 0; run < kFilterRuns; ++run) {
                found = timed(suiteTimes, [&] { return retrieveCount(kinematic); });
                referenceRows = timed(columnTimes, [&] { return readAllColumns(range); });
                records = timed(recordTimes, [&] { return std::size_t(readRecords(range).GetSize()); });
                columnRatios.push_back(suiteTimes.back() / columnTimes.back());
                recordRatios.push_back(suiteTimes.back() / recordTimes.back());
            }
            const std::string what = "filter at " + std::to_string(rows) + " rows (" + std::to_string(found) +
                                     "/" + std::to_string(referenceRows) + " found)";
            printRatio(what.c_str(), median(suiteTimes), median(columnTimes));
            printRatio(("filter, reference building records (" + std::to_string(records) + ")").c_str(),
                       median(suiteTimes), median(recordTimes));
            std::printf("%-36s suite/reference per run: median %.2f, building records %.2f (%d runs)\n", "",
                        median(columnRatios), median(recordRatios), kFilterRuns);

            // A sample-run report's fixed window of one day, every instrument, read as its pass reads it.
            const StoredTimeWindow day = TimeWindowOf(filterText(rows - 1440), filterText(rows - 1));
            std::size_t dayRows = 0;
            const double windowMs = medianMs(kQueryRuns, [&] {
                ArrayOfSamples out;
                RetrieveSamples(*GetSampleArchive(), {RowSpan::Window(day)}, reportQuery, out);
                dayRows = std::size_t(out.GetSize());
            });
            bindTexts(windowRange, {minuteText(rows - 1440), minuteText(rows - 1)});
            sqlite3_bind_int64(windowRange, 3, firstNumber(newestRow));
            int referenceDayRows = 0;
            const double referenceWindowMs =
                medianMs(kQueryRuns, [&] { referenceDayRows = readAllColumns(windowRange); });
            printRatio(("report's day at " + std::to_string(rows) + " rows (" + std::to_string(dayRows) +
                        "/" + std::to_string(referenceDayRows) + ")")
                           .c_str(),
                       windowMs, referenceWindowMs);

            // The last hour of rows, as a dynamic VI report's pass reads it.
            VIPairSelection selection;
            selection.dynamic = true;
            selection.start = filterText(rows - 60);
            selection.end = filterText(rows);
            std::size_t pairs = 0;
            const double suitePairsMs =
                medianMs(kQueryRuns, [&] { pairs = RetrieveVIPairs(*GetSampleArchive(), selection).size(); });
            const std::string from = minuteText(rows - 60), to = minuteText(rows);
            sqlite3_bind_text(pairsRange, 1, from.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(pairsRange, 2, to.c_str(), -1, SQLITE_TRANSIENT);
            int referencePairs = 0;
            const double referencePairsMs = medianMs(kQueryRuns, [&] { referencePairs = readAllColumns(pairsRange); });
            const std::string pairsWhat = "VI pairs at " + std::to_string(rows) + " rows (" + std::to_string(pairs) +
                                          "/" + std::to_string(referencePairs) + " found)";
            printRatio(pairsWhat.c_str(), suitePairsMs, referencePairsMs);

            // A later pass of that report, which finds no new pair: it lists the pairs it follows,
            // one in ten rows here, every 30 s.
            VIPairFollow follow;
            follow.readPass(*GetSampleArchive(), selection);
            follow.passDone();
            std::size_t fresh = 0;
            const double followMs =
                medianMs(kQueryRuns, [&] { fresh = follow.readPass(*GetSampleArchive(), selection).size(); });
            std::printf("%-36s suite %9.3f ms (%zu new; wanted: at most 1 ms)%s\n",
                        ("VI follow pass at " + std::to_string(rows) + " rows").c_str(), followMs, fresh,
                        benchsize::verdict(followMs <= 1.0));
            // A pass after one pair made since the last, matched at an earlier clock time: rows
            // 2 and 3 of a ten are never paired by the bulk.
            std::vector<double> newPairTimes;
            std::size_t made = 0;
            for (int run = 0; run < kQueryRuns; ++run) {
                const int low = rows - 10 * (run + 1) + 2;
                suiteRaw.pairOne(low, low + 1, minuteText(rows - 600));
                const Clock::time_point start = Clock::now();
                made += follow.readPass(*GetSampleArchive(), selection).size();
                newPairTimes.push_back(millisecondsSince(start));
                follow.passDone();
            }
            std::printf("%-36s suite %9.3f ms (%zu of %d new; wanted: at most 5 ms)%s\n",
                        ("VI follow pass, one new pair, at " + std::to_string(rows)).c_str(), median(newPairTimes),
                        made, kQueryRuns, benchsize::verdict(median(newPairTimes) <= 5.0));
        }

        // At the largest size, a moving window of the last day whose first read is not handed on yet
        // (a port took rows it has not written): each pass reads it again, with every row stored since,
        // and the VI follow of the last hour the same with the pairs linked since.
        {
            const int last = filled;
            const StoredTimeWindow window = TimeWindowOf(filterText(last - 1440), filterText(last));
            StoredRowFollow follow;
            const std::int64_t firstEnd = NewestStoredSample(*GetSampleArchive());
            const std::int64_t referenceFirstEnd = firstNumber(newestRow);
            follow.passRead(firstEnd, window);
            VIPairSelection selection;
            selection.dynamic = true;
            selection.start = filterText(last - 60);
            selection.end = filterText(last);
            VIPairFollow pairFollow;
            pairFollow.readPass(*GetSampleArchive(), selection);
            sqlite3_stmt* logEnd = raw.prepare("SELECT max(Seq) FROM \"VI Links\"");
            const std::int64_t referenceFirstLink = firstNumber(logEnd);
            sqlite3_stmt* linkedPairs = raw.prepare(
                "SELECT L.*, H.* FROM \"VI Links\" AS K INNER JOIN Samples AS H ON H.s_GUID = K.s_GUID "
                "INNER JOIN Samples AS L ON L.s_GUID = H.\"VI Low GUID\" AND L.s_GUID <> H.s_GUID "
                "WHERE K.Seq > ? AND K.Seq <= ? ORDER BY L.\"VI Match Time\"");
            const std::string from = minuteText(last - 60), to = minuteText(last);
            const std::string dayFrom = minuteText(last - 1440), dayTo = minuteText(last);
            const struct {
                const char* what;
                int rows; // stored since the first read, one a second
            } scenarios[] = {{"nothing new", 0},
                             {"after an hour", benchsize::pick(3'600, 20)},
                             {"after ten hours", benchsize::pick(36'000, 60)}};
            int added = 0;
            for (const auto& scenario : scenarios) {
                const auto later = [last](int i) { return laterText(last, i); };
                for (Raw* file : {&suiteRaw, &raw}) {
                    file->fill(kLaterRows + added, scenario.rows - added, later);
                    file->pairUp(kLaterRows + added, scenario.rows - added, later);
                }
                added = scenario.rows;
                const std::int64_t newest = NewestStoredSample(*GetSampleArchive());
                const std::int64_t referenceNewest = firstNumber(newestRow);
                std::size_t read = 0;
                const auto readSpans = [&](const std::vector<RowSpan>& spans) {
                    ArrayOfSamples out;
                    RetrieveSamples(*GetSampleArchive(), spans, reportQuery, out);
                    read = std::size_t(out.GetSize());
                };
                const double notDoneMs =
                    medianMs(kQueryRuns, [&] { readSpans(follow.passReads(window, newest, false)); });
                const std::size_t notDoneRows = read;
                const double doneMs =
                    medianMs(kQueryRuns, [&] { readSpans({RowSpan::Stored(firstEnd, newest)}); });
                bindTexts(windowRange, {dayFrom, dayTo});
                sqlite3_bind_int64(windowRange, 3, referenceFirstEnd);
                sqlite3_bind_int64(storedRange, 1, referenceFirstEnd);
                sqlite3_bind_int64(storedRange, 2, referenceNewest);
                int referenceRows = 0;
                const double referenceDoneMs =
                    medianMs(kQueryRuns, [&] { referenceRows = readAllColumns(storedRange); });
                const double referenceNotDoneMs = medianMs(kQueryRuns, [&] {
                    referenceRows = readAllColumns(windowRange) + readAllColumns(storedRange);
                });
                printRatio(("pass not done, " + std::string(scenario.what) + " (" +
                            std::to_string(notDoneRows) + "/" + std::to_string(referenceRows) + ")")
                               .c_str(),
                           notDoneMs, referenceNotDoneMs);
                printRatio(("pass done, " + std::string(scenario.what)).c_str(), doneMs, referenceDoneMs);

                std::size_t pairs = 0;
                const double pairsMs = medianMs(
                    kQueryRuns, [&] { pairs = pairFollow.readPass(*GetSampleArchive(), selection).size(); });
                bindTexts(pairsRange, {from, to});
                sqlite3_bind_int64(linkedPairs, 1, referenceFirstLink);
                sqlite3_bind_int64(linkedPairs, 2, firstNumber(logEnd));
                int referencePairs = 0;
                const double referencePairsMs = medianMs(kQueryRuns, [&] {
                    referencePairs = readAllColumns(pairsRange) + readAllColumns(linkedPairs);
                });
                printRatio(("VI pass not done, " + std::string(scenario.what) + " (" + std::to_string(pairs) +
                            "/" + std::to_string(referencePairs) + ")")
                               .c_str(),
                           pairsMs, referencePairsMs);
            }
            sqlite3_finalize(logEnd);
            sqlite3_finalize(linkedPairs);
        }
        sqlite3_finalize(range);
        sqlite3_finalize(pairsRange);
        sqlite3_finalize(windowRange);
        sqlite3_finalize(storedRange);
        sqlite3_finalize(newestRow);

        // Reading 10k rows into samples against plain readers of the same statement, a pass of each in
        // turn so that a machine that changes speed meets them alike:
        // - columns: every column into plain values, nothing kept (on a serialized connection, as
        //   SQLite opens one by default, and on one opened without the mutex, as the archive opens its);
        // - records: every row into a sample, texts widened, dates and GUIDs parsed, on a thread of its
        //   own: the work the archive does, without its requests, checks and lookups.
        constexpr char kFirst10k[] = "SELECT * FROM Samples WHERE rowid > ? ORDER BY rowid LIMIT 10000";
        Query first10k({kFirst10k, {std::int64_t{stores}}});
        Raw rawNoMutex(referenceFile, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
        sqlite3_stmt* all = raw.prepare(kFirst10k);
        sqlite3_stmt* allNoMutex = rawNoMutex.prepare(kFirst10k);
        sqlite3_bind_int64(all, 1, stores);
        sqlite3_bind_int64(allNoMutex, 1, stores);
        std::size_t read = 0;
        int referenceRows = 0;
        std::vector<double> suiteTimes, columnTimes, noMutexTimes, recordTimes, ratios;
        Worker worker;
        for (int pass = 0; pass < kReadPasses; ++pass) {
            read = timed(suiteTimes, [&] { return retrieveCount(first10k); });
            referenceRows = timed(columnTimes, [&] { return readAllColumns(all); });
            timed(noMutexTimes, [&] { return readAllColumns(allNoMutex); });
            // Built on a thread of its own and freed by the caller, as the archive's samples are.
            timed(recordTimes, [&] {
                ArrayOfSamples records;
                worker.run([&] { records = readRecords(allNoMutex); });
                return records.GetSize();
            });
            ratios.push_back(suiteTimes.back() / columnTimes.back());
        }
        const std::string what = "read " + std::to_string(read) + "/" + std::to_string(referenceRows) + " rows";
        printRatio(what.c_str(), median(suiteTimes), median(columnTimes));
        std::printf("%-36s suite/reference per pass: median %.2f, min %.2f, max %.2f (%d passes)\n", "",
                    median(ratios), *std::min_element(ratios.begin(), ratios.end()),
                    *std::max_element(ratios.begin(), ratios.end()), kReadPasses);
        printRatio("read, reference without mutex", median(suiteTimes), median(noMutexTimes));
        printRatio("read, reference building records", median(suiteTimes), median(recordTimes));
        sqlite3_finalize(all);
        sqlite3_finalize(allNoMutex);
    }

    Clock::time_point start = Clock::now();
    std::vector<std::shared_ptr<APPCORE::InterimSample>> interim;
    InterimRetrieveSamples(interim,
                           {"SELECT * FROM Samples WHERE Instrument = ?", {std::wstring(L"Stored")}});
    std::printf("interim retrieve: %zu samples in %.0f ms\n", interim.size(), millisecondsSince(start));

    std::vector<double> answers;
    Query nothing(
        {"SELECT * FROM Samples WHERE s_GUID = ?", {std::string("{00000000-0000-0000-0000-000000000000}")}});
    for (int i = 0; i < kIdleRequests; ++i) {
        ArrayOfSamples none;
        start = Clock::now();
        GetSampleArchive()->retrieveSamples(&none, &nothing);
        answers.push_back(millisecondsSince(start));
    }
    std::sort(answers.begin(), answers.end());
    std::printf("idle request answered: median %.3f ms, 99th percentile %.3f ms\n",
                answers[answers.size() / 2], answers[answers.size() * 99 / 100]);

    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return benchsize::endStatus(0);
}
