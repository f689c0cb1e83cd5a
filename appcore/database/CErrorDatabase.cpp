#include "appcore/database/CErrorDatabase.h"

#include "appcore/common/CoreErrorReport.h"
#include "appcore/common/CoreStrings.h"
#include "appcore/common/TextConversion.h"
#include "appcore/database/ArrayOfExceptionInfo.h"
#include "appcore/database/Backlog.h"
#include "appcore/database/DatabaseFields.h"
#include "appcore/database/ErrorArchiveFilter.h"
#include "appcore/database/WaitingFiles.h"
#include "platform/database/DatabaseError.h"
#include "platform/database/Statement.h"
#include "platform/database/Transaction.h"
#include "viscocommon/ArchiveException.h"

#include <algorithm>
#include <array>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace db = platform::database;

constexpr char kInsertSql[] =
    "INSERT INTO Errors (Timestamp, Reason, [Level], [Tray], [Sample], InstrumentType, Instrument, SampleID, "
    "Technician, [Bulb], TubeID) VALUES (COALESCE(?, datetime('now', 'localtime')), ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr char kProbeTubeIdSql[] = "SELECT DISTINCT TubeID FROM Errors";
constexpr char kAddTubeIdSql[] = "ALTER TABLE Errors ADD COLUMN TubeID TEXT(50) NULL";

// Columns of a query's result that fill a record; absent ones keep the record's defaults.
struct ErrorColumns {
    explicit ErrorColumns(const db::Statement& statement)
        : timestamp(statement.findColumn("Timestamp")), reason(statement.findColumn("Reason")),
          level(statement.findColumn("Level")), tray(statement.findColumn("Tray")),
          sample(statement.findColumn("Sample")), instrumentType(statement.findColumn("InstrumentType")),
          instrument(statement.findColumn("Instrument")), sampleID(statement.findColumn("SampleID")),
          technician(statement.findColumn("Technician")), bulb(statement.findColumn("Bulb")),
          tubeID(statement.findColumn("TubeID")), storedRow(statement.findColumn("rowid")) {}

    void read(const db::Statement& s, ExceptionInfo& record) const {
        using namespace APPCORE;
        if (timestamp)
            record.timestamp = dateAt(s, *timestamp);
        if (reason)
            record.reason = textAt(s, *reason);
        if (level)
            record.level = static_cast<std::int32_t>(integerAt(s, *level));
        if (tray)
            record.tray = static_cast<std::int32_t>(integerAt(s, *tray));
        if (sample)
            record.sample = static_cast<std::int32_t>(integerAt(s, *sample));
        if (instrumentType)
            record.instrumentType = textAt(s, *instrumentType);
        if (instrument)
            record.instrument = textAt(s, *instrument);
        if (sampleID)
            record.sampleID = textAt(s, *sampleID);
        if (technician)
            record.technician = textAt(s, *technician);
        if (bulb)
            record.bulb = static_cast<std::int32_t>(integerAt(s, *bulb));
        if (tubeID)
            record.tubeID = textAt(s, *tubeID);
        if (storedRow)
            record.storedRow = integerAt(s, *storedRow);
    }

    std::optional<int> timestamp, reason, level, tray, sample, instrumentType, instrument, sampleID,
        technician, bulb, tubeID, storedRow;
};

// Ordinals of the insert's values.
enum Field { kTimestamp, kReason, kLevel, kTray, kSample, kInstrumentType, kInstrument, kSampleID, kTechnician, kBulb,
             kTubeID };

constexpr char kCountEqualSql[] =
    "SELECT COUNT(*) FROM Errors WHERE Timestamp IS ?1 AND Reason IS ?2 AND [Level] IS ?3 AND [Tray] IS ?4 AND "
    "[Sample] IS ?5 AND InstrumentType IS ?6 AND Instrument IS ?7 AND SampleID IS ?8 AND Technician IS ?9 AND "
    "[Bulb] IS ?10 AND TubeID IS ?11";

// The values the insert binds, in its order. A record without its own time is stored with the time
// it is written, unless it is kept.
std::vector<db::Value> recordValues(const ExceptionInfo& record) {
    return {APPCORE::dateValue(record.timestamp), record.reason,         std::int64_t{record.level},
            std::int64_t{record.tray},             std::int64_t{record.sample}, record.instrumentType,
            record.instrument,                     record.sampleID,      record.technician,
            std::int64_t{record.bulb},             record.tubeID};
}

void insert(db::Statement& statement, const std::vector<db::Value>& values) {
    statement.reset();
    statement.bindAll(values);
    statement.step();
}

std::string recordText(const std::vector<db::Value>& values, Field field) {
    const db::Value& value = values.at(std::size_t(field));
    if (const auto* wide = std::get_if<std::wstring>(&value))
        return APPCORE::toUtf8(*wide);
    if (const auto* text = std::get_if<std::string>(&value))
        return *text;
    return {};
}

std::string recordNumber(const std::vector<db::Value>& values, Field field) {
    const auto* integer = std::get_if<std::int64_t>(&values.at(std::size_t(field)));
    return std::to_string(integer ? *integer : 0);
}

std::string inQuotes(const std::string& text) {
    return "\"" + text + "\"";
}

// The record, every field, in the exception log: an Errors row that could not be written must not
// vanish without a trace.
void logUnstored(const std::vector<db::Value>& values, const std::string& why) noexcept try {
    const std::string text = "An error record could not be stored in the Errors table (" + why + "): Reason " +
                             inQuotes(recordText(values, kReason)) + ", Level " + recordNumber(values, kLevel) +
                             ", InstrumentType " + inQuotes(recordText(values, kInstrumentType)) + ", Instrument " +
                             inQuotes(recordText(values, kInstrument)) + ", Tray " + recordNumber(values, kTray) +
                             ", Sample " + recordNumber(values, kSample) + ", SampleID " +
                             inQuotes(recordText(values, kSampleID)) + ", Technician " +
                             inQuotes(recordText(values, kTechnician)) + ", Bulb " + recordNumber(values, kBulb) +
                             ", TubeID " + inQuotes(recordText(values, kTubeID));
    APPCORE::logArchiveLine(text);
} catch (...) {
    // A log that cannot take the line must not cost the records behind this one their drain.
}

} // namespace

void CErrorDatabase::loadTexts() {
    m_initFailedText = APPCORE::loadCoreText(APPCORE::kErrorsInitFailed);
    m_readFailedText = APPCORE::loadCoreText(APPCORE::kErrorsReadFailed);
    m_writeFailedText = APPCORE::loadCoreText(APPCORE::kErrorsWriteFailed);
    m_queryRefusedText = APPCORE::loadCoreText(APPCORE::kErrorsQueryRefused);
}

int CErrorDatabase::upgradeErrorTable() {
    return post(kUpgradeTable) ? 1 : 0;
}

int CErrorDatabase::storeError(ExceptionInfo* record) {
    if (!record)
        return 0;
    {
        std::lock_guard lock(m_queueMutex);
        m_queue.push_back(*record);
    }
    return postInsertQueued() ? 1 : 0;
}

bool CErrorDatabase::postInsertQueued() {
    ++m_drainsPosted;
    if (post(kInsertQueued))
        return true;
    --m_drainsPosted;
    return false;
}

int CErrorDatabase::retrieveErrors(ArrayOfExceptionInfo* out, ErrorArchiveFilter* filter) {
    RetrieveRequest request{out, filter};
    const LRESULT answer = out ? send(kRetrieveErrors, &request) : 0;
    if (answer == 0) {
        ExceptionInfo info;
        const unsigned id = request.refused ? APPCORE::kErrorsQueryRefused : APPCORE::kErrorsReadFailed;
        const std::wstring& text = request.refused ? m_queryRefusedText : m_readFailedText;
        info.reason = text.empty() ? APPCORE::loadCoreText(id) : text;
        throw ArchiveException(info);
    }
    return static_cast<int>(answer);
}

void CErrorDatabase::OpenArchive() {
    m_drainsPosted = 0; // before the window takes requests
    CArchiveWindow::OpenArchive();
    // Records stored before the thread ran, or kept when it last stopped, are written on its first
    // tick; the timer stops once none is kept.
    m_recordsTakenFrom.clear();
    retryLater(true);
}

void CErrorDatabase::CloseArchive() {
    insertQueued(std::numeric_limits<std::size_t>::max());
    // What the file holds is the next holder's to store; what only memory holds stays for a start of
    // the thread in this process.
    std::erase_if(m_kept, [](const KeptRecord& kept) { return kept.inFile; });
    m_file.reset();
    m_recordsTakenFrom.clear();
}

void CErrorDatabase::takeWaitingFile() {
    postInsertQueued();
}

void CErrorDatabase::retryKept() {
    // A drain posted already goes on with the records kept.
    if (m_drainsPosted == 0)
        insertQueued();
}

CArchiveWindow::LRESULT CErrorDatabase::handleRequest(UINT message, LPARAM request) {
    switch (message) {
    case kRetrieveErrors:
        return retrieve(*reinterpret_cast<RetrieveRequest*>(request));
    case kInsertQueued:
        for (int posted = m_drainsPosted; posted > 0 && !m_drainsPosted.compare_exchange_weak(posted, posted - 1);) {
        }
        insertQueued();
        return 0;
    case kUpgradeTable:
        upgrade();
        return 1;
    default:
        return 0;
    }
}

void CErrorDatabase::insertQueued(std::size_t most) {
    takeRecordsLeftInTheFile();
    // Taken out under the lock and written outside it, so storeError never waits for the disk.
    // Only this thread drains the queue, so the records are still written in the order stored; the
    // records kept from earlier drains go first.
    std::deque<KeptRecord> records;
    records.swap(m_kept);
    const auto takeTheQueue = [&] {
        std::lock_guard lock(m_queueMutex);
        for (const ExceptionInfo& record : m_queue)
            records.push_back({{{}, recordValues(record)}, false});
        m_queue.clear();
    };
    // More kept than a slice (an earlier run's file): the oldest are written, the others and the
    // queue behind them wait for the next slice.
    const bool slice = records.size() > most;
    if (!slice)
        takeTheQueue();
    const std::size_t count = slice ? most : records.size();
    bool nextSlice = false;
    if (!records.empty()) {
        // A record of an earlier run's file may be stored already (that run ended between its commit
        // and the file's mark). Equal rows are distinct errors, so it goes in unless the table
        // holds as many equal rows as the file held up to it (counted as the file was taken: the
        // slices before took theirs).
        // As one backlog. A record the table refuses goes to the exception log with its
        // texts. Once the file refuses (locked past the busy time-out, gone, full), every record is
        // kept and tried again on the retry timer: a full disk usually takes the exception log with
        // it. A failure that is no database error keeps its record the same way.
        const APPCORE::BacklogWrite written =
            APPCORE::writeBacklog(count, [&](db::Connection&, std::size_t i) {
                const std::vector<db::Value>& values = records[i].entry.values;
                if (records[i].fromEarlier) {
                    db::Statement& equalRows = cachedStatement(kCountEqualSql);
                    equalRows.reset();
                    equalRows.bindAll(values);
                    const std::int64_t equal = equalRows.step() ? equalRows.columnInt64(0) : 0;
                    equalRows.reset();
                    if (equal >= records[i].occurrence)
                        return;
                }
                insert(cachedStatement(kInsertSql), values);
            }, slice ? std::chrono::steady_clock::now() + kSliceTime : std::chrono::steady_clock::time_point::max());
        // Refused, the queued records are kept behind the others, as a drain keeps them.
        if (slice && written.failed)
            takeTheQueue();
        nextSlice = slice && !written.failed;
        std::vector<KeptRecord> done;
        if (!written.anyLeft()) {
            // The records kept already stay as they are, so that a drain on a full disk costs the
            // new records only, not all that wait; the new ones are kept behind them.
            const auto firstNew = std::find_if(records.begin(), records.end(),
                                               [](const KeptRecord& record) { return !record.logged; });
            const std::size_t from = std::size_t(firstNew - records.begin());
            std::deque<KeptRecord> fresh(std::make_move_iterator(firstNew),
                                         std::make_move_iterator(records.end()));
            records.erase(firstNew, records.end());
            m_kept.swap(records);
            for (std::size_t i = 0; i < fresh.size(); ++i)
                keep(std::move(fresh[i]), written.why(from + i));
        } else {
            for (std::size_t i = 0; i < records.size(); ++i) {
                const APPCORE::BacklogWrite::Fate fate = written.fate(i);
                if (fate == APPCORE::BacklogWrite::Fate::Unwritten && i >= written.rows.size() && !written.failed) {
                    // Not tried, kept already: it waits for the next slice as it is.
                    m_kept.push_back(std::move(records[i]));
                    continue;
                }
                if (fate == APPCORE::BacklogWrite::Fate::Unwritten) {
                    keep(std::move(records[i]), written.why(i));
                    continue;
                }
                if (fate == APPCORE::BacklogWrite::Fate::Refused)
                    logUnstored(records[i].entry.values, written.why(i));
                done.push_back(std::move(records[i]));
            }
        }
        APPCORE::markStoredInTheFile(m_file, done);
    }
    // The next slice once the requests that came meanwhile are answered; while the database refuses
    // records, the retry timer tries again.
    if (nextSlice && m_drainsPosted == 0)
        postInsertQueued();
    moveIntoTheFile();
    retryLater(!m_kept.empty());
}

void CErrorDatabase::keep(KeptRecord kept, const std::string& why) {
    // Logged the first time it is kept: a trace that lasts if the program ends before the table
    // takes records again.
    if (!kept.logged) {
        logUnstored(kept.entry.values, why + "; kept to be stored once the table takes records again");
        const db::Value now = APPCORE::dateValue(OleDateTime::now());
        if (const auto* text = std::get_if<std::string>(&now))
            kept.entry.since = *text;
        // Stored with the time it happened, not the time the table takes it.
        if (std::holds_alternative<std::monostate>(kept.entry.values[kTimestamp]))
            kept.entry.values[kTimestamp] = now;
    }
    kept.logged = true;
    if (m_kept.size() >= kMostKept) {
        logUnstored(m_kept.front().entry.values,
                    "more than " + std::to_string(kMostKept) + " error records waited to be stored; dropped");
        APPCORE::markStoredInTheFile(m_file, std::array{m_kept.front()});
        m_kept.pop_front();
    }
    m_kept.push_back(std::move(kept));
}

void CErrorDatabase::takeRecordsLeftInTheFile() {
    std::optional<APPCORE::WaitingRowsFile::Taken> taken =
        APPCORE::takeWaitingFile(m_file, m_recordsTakenFrom, kWaitingFileSuffix, kMostKept * kBytesPerRecord);
    if (!taken)
        return;
    std::deque<KeptRecord> earlier;
    std::map<std::vector<db::Value>, std::int64_t> seen;
    for (std::size_t i = 0; i < taken->entries.size(); ++i) {
        APPCORE::WaitingRowsFile::Entry& entry = taken->entries[i];
        entry.values.resize(std::size_t(kTubeID) + 1); // the insert binds each of its values
        const std::int64_t occurrence = ++seen[entry.values];
        earlier.push_back({std::move(entry), true, true, taken->lines[i], true, occurrence});
    }
    m_kept.insert(m_kept.begin(), std::make_move_iterator(earlier.begin()), std::make_move_iterator(earlier.end()));
}

void CErrorDatabase::moveIntoTheFile() {
    APPCORE::moveIntoTheFile(m_file, m_kept, [](const KeptRecord&) {});
}

void CErrorDatabase::upgrade() {
    try {
        db::Connection& connection = openDatabase();
        try {
            db::Statement probe(connection, kProbeTubeIdSql);
            return; // the column exists
        } catch (const db::DatabaseError&) {
        }
        db::Transaction transaction(connection);
        connection.execute(kAddTubeIdSql);
        transaction.commit();
    } catch (const db::DatabaseError&) {
        // The user is told on the error monitor: no message box can be shown from this thread.
        ExceptionInfo info;
        info.reason = APPCORE::loadCoreText(APPCORE::kTubeIdColumnFailed);
        ArchiveException error(info);
        APPCORE::reportCoreError(error);
    }
}

CArchiveWindow::LRESULT CErrorDatabase::retrieve(RetrieveRequest& request) {
    const db::BoundQuery query = request.filter ? request.filter->GetSql()
                                                : db::BoundQuery{"SELECT * FROM Errors", {}};
    db::Connection& connection = openDatabase();
    db::Statement statement(connection, query);
    // Only a query reads: one that changes nothing and returns columns (ATTACH, BEGIN and the like
    // change nothing in the file but are no queries either).
    if (!statement.isReadOnly() || statement.columnCount() == 0) {
        request.refused = true;
        return 0;
    }
    const ErrorColumns columns(statement);
    for (int row = 0; row < kMaxRows && statement.step(); ++row) {
        auto record = std::make_unique<ExceptionInfo>();
        columns.read(statement, *record);
        request.out->Add(std::move(record));
    }
    return 1;
}
