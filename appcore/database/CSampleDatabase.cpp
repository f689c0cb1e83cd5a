#include "appcore/database/CSampleDatabase.h"

#include "appcore/common/CoreErrorReport.h"
#include "appcore/common/CoreStrings.h"
#include "appcore/common/TextConversion.h"
#include "appcore/database/ArchiveManager.h"
#include "appcore/database/ArrayOfSamples.h"
#include "appcore/database/Backlog.h"
#include "appcore/database/DatabaseFields.h"
#include "appcore/database/DatabaseRefusal.h"
#include "appcore/database/SampleArchiveFilter.h"
#include "appcore/database/WaitingFiles.h"
#include "platform/database/DatabaseError.h"
#include "platform/database/Statement.h"
#include "platform/database/Transaction.h"
#include "platform/system/Format.h"
#include "appcore/instruments/InstrumentManager.h"
#include "viscocommon/ArchiveException.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

namespace {

namespace db = platform::database;

constexpr int kCurrentColumnCount = 61;
constexpr int kOlderColumnCount = 49;
constexpr int kGuidOrdinal = 46;

// The Samples table's columns in ordinal order (from 1); the older layout has the first 49.
const std::vector<std::string>& columnNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n = {"Description", "Average Viscosity", "Average Datum", "Timestamp", "Valid",
                                      "Tray", "Cup", "Bulb", "Known Viscosity", "Technician",
                                      "Instrument Type", "Instrument", "Average Temperature", "Density",
                                      "Pressure"};
        for (int i = 1; i <= 10; ++i)
            n.push_back("Constant " + std::to_string(i));
        for (int i = 1; i <= 20; ++i)
            n.push_back("Datum " + std::to_string(i));
        n.insert(n.end(), {"s_GUID", "VI Match Time", "VI Low GUID", "Tray Position"});
        for (int i = 11; i <= 20; ++i)
            n.push_back("Constant " + std::to_string(i));
        n.insert(n.end(), {"Spare String 1", "Spare String 2"});
        return n;
    }();
    return names;
}

std::string quoted(const std::string& column) {
    return '"' + column + '"';
}

// Statements of one layout, with numbered placeholders (?k binds the column of ordinal k): the
// update of the row with the GUID, and the insert.
std::array<std::string, 2> layoutStatements(int columnCount) {
    const std::vector<std::string>& names = columnNames();
    std::string set;
    std::string columns;
    std::string values;
    for (int ordinal = 1; ordinal <= columnCount; ++ordinal) {
        const std::string& name = names[std::size_t(ordinal - 1)];
        const std::string placeholder = "?" + std::to_string(ordinal);
        if (ordinal != kGuidOrdinal)
            set += (set.empty() ? "" : ", ") + quoted(name) + " = " + placeholder;
        columns += (ordinal == 1 ? "" : ", ") + quoted(name);
        values += (ordinal == 1 ? "" : ", ") + placeholder;
    }
    return {"UPDATE Samples SET " + set + " WHERE s_GUID = ?" + std::to_string(kGuidOrdinal),
            "INSERT INTO Samples (" + columns + ") VALUES (" + values + ")"};
}

// Whether the table holds a row with the GUID. Asked apart from the insert: an insert that selects
// from its own table copies what it selects aside first, which made a backlog of thousands of rows
// take half as long again.
constexpr char kHoldsGuid[] = "SELECT 1 FROM Samples WHERE s_GUID = ?1";

db::Value text(const std::wstring& value) {
    return APPCORE::cutText(value, CSampleDatabase::kMaxTextLength);
}

// The values of a sample in ordinal order, for a layout of columnCount columns.
std::vector<db::Value> rowValues(const Sample& s, int columnCount) {
    std::vector<db::Value> v = {text(s.description),
                                s.averageViscosity,
                                s.averageDatum,
                                APPCORE::dateValue(s.timestamp),
                                std::int64_t{s.valid},
                                text(s.tray),
                                std::int64_t{s.cup},
                                std::int64_t{s.bulb},
                                s.knownViscosity,
                                text(s.technician),
                                text(s.instrumentType),
                                text(s.instrument),
                                s.averageTemperature,
                                s.density,
                                s.pressure};
    for (int i = 0; i < 10; ++i)
        v.emplace_back(s.constants[std::size_t(i)]);
    for (double datum : s.data)
        v.emplace_back(datum);
    v.insert(v.end(), {s.sampleGuid.toString(), APPCORE::dateValue(s.viMatchTime), s.viLowGuid.toString(),
                       std::int64_t{s.trayPosition}});
    for (int i = 10; i < Sample::kConstantCount; ++i)
        v.emplace_back(s.constants[std::size_t(i)]);
    v.insert(v.end(), {text(s.spareString1), text(s.spareString2)});
    v.resize(std::size_t(columnCount));
    return v;
}

// Prepared statements of the layout the table has: the current one, else the older one. They are
// kept with the database thread's connection.
struct Writer {
    const std::array<std::string, 2>& current; // layoutStatements
    const std::array<std::string, 2>& older;

    enum class Way {
        Overwrite, // overwrites the row with the sample's GUID, or inserts it
        Insert     // inserts it unless the table holds a row with its GUID
    };

    // The values are the current layout's; an older table takes its first columns.
    void write(db::Connection& connection, const std::vector<db::Value>& values, Way way) const {
        if (values.size() != std::size_t(kCurrentColumnCount)) {
            // A row of another length (a file's line) binds null where it has no value.
            std::vector<db::Value> resized(values);
            resized.resize(std::size_t(kCurrentColumnCount));
            return write(connection, resized, way);
        }
        if (way == Way::Insert && held(values[kGuidOrdinal - 1]))
            return;
        // The statements come with the archive: it outlives the thread's last store. The first one
        // tells the layout: the current one's cannot be prepared on an older table.
        const std::size_t first = way == Way::Overwrite ? 0 : 1;
        db::Statement* statement = nullptr;
        try {
            statement = &CArchiveWindow::cachedStatement(current[first]);
        } catch (const db::DatabaseError&) {
        }
        if (statement)
            return run(connection, values, current, first, *statement);
        // An older table has no Constant 11 to 20 nor spare strings: they are not written.
        const std::vector<db::Value> olderValues(values.begin(), values.begin() + kOlderColumnCount);
        run(connection, olderValues, older, first, CArchiveWindow::cachedStatement(older[first]));
    }

private:
    static bool held(const db::Value& guid) {
        db::Statement& holds = CArchiveWindow::cachedStatement(kHoldsGuid);
        holds.reset();
        holds.bind(1, guid);
        const bool found = holds.step();
        holds.reset();
        return found;
    }

    // Runs statement (statements[first]); an update that met no row is followed by the insert.
    static void run(db::Connection& connection, const std::vector<db::Value>& values,
                    const std::array<std::string, 2>& statements, std::size_t first, db::Statement& statement) {
        statement.reset();
        statement.bindAll(values);
        statement.step();
        if (first == 1 || connection.changes() != 0)
            return;
        db::Statement& insert = CArchiveWindow::cachedStatement(statements[1]);
        insert.reset();
        insert.bindAll(values);
        insert.step();
    }
};

// A value of a row in the current layout, by its column's ordinal (from 1); null past its end.
const db::Value* valueAt(const std::vector<db::Value>& values, int ordinal) {
    return std::size_t(ordinal) <= values.size() ? &values[std::size_t(ordinal - 1)] : nullptr;
}

std::wstring textOf(const std::vector<db::Value>& values, int ordinal) {
    const db::Value* value = valueAt(values, ordinal);
    if (const auto* wide = value ? std::get_if<std::wstring>(value) : nullptr)
        return *wide;
    if (const auto* text = value ? std::get_if<std::string>(value) : nullptr)
        return platform::format::utf8ToWide(*text);
    return {};
}

double numberOf(const std::vector<db::Value>& values, int ordinal) {
    const db::Value* value = valueAt(values, ordinal);
    if (const auto* real = value ? std::get_if<double>(value) : nullptr)
        return *real;
    if (const auto* integer = value ? std::get_if<std::int64_t>(value) : nullptr)
        return double(*integer);
    return 0;
}

constexpr int kDescriptionOrdinal = 1, kViscosityOrdinal = 2, kTubeOrdinal = 6, kCupOrdinal = 7, kBulbOrdinal = 8,
              kKnownViscosityOrdinal = 9, kTechnicianOrdinal = 10, kInstrumentTypeOrdinal = 11, kInstrumentOrdinal = 12,
              kTrayPositionOrdinal = 49;

// What the row's Average Viscosity is, as the user reads it: a polymer row (Known Viscosity -1) holds
// the relative viscosity, or -1 on a solvent blank, which has none.
std::wstring resultOf(const std::vector<db::Value>& values) {
    const double viscosity = numberOf(values, kViscosityOrdinal);
    const bool polymer = numberOf(values, kKnownViscosityOrdinal) == -1;
    if (polymer && viscosity == -1)
        return APPCORE::loadCoreText(APPCORE::kRowIsSolventBlank);
    // Stored texts keep the classic decimal point.
    return platform::format::formatW(std::locale::classic(),
                                     APPCORE::loadCoreText(polymer ? APPCORE::kRowRelativeViscosity
                                                                   : APPCORE::kRowKinematicViscosity),
                                     platform::format::formatW(std::locale::classic(), L"%.6g", viscosity));
}

// A record for the error monitor, stored in the Errors table with the time it happened, about the
// waiting row: its instrument, tray, sample and tube, and the text of id with the sample's name,
// its result (resultOf) and the further argument.
void reportAbout(const std::vector<db::Value>& values, unsigned id, const std::wstring& argument) {
    ExceptionInfo info;
    info.archived = true;
    info.instrumentType = textOf(values, kInstrumentTypeOrdinal);
    info.instrument = textOf(values, kInstrumentOrdinal);
    info.technician = textOf(values, kTechnicianOrdinal);
    info.sampleID = textOf(values, kDescriptionOrdinal);
    info.tubeID = textOf(values, kTubeOrdinal);
    info.tray = std::int32_t(numberOf(values, kTrayPositionOrdinal));
    info.sample = std::int32_t(numberOf(values, kCupOrdinal));
    info.bulb = std::int32_t(numberOf(values, kBulbOrdinal));
    info.reason = platform::format::formatW(std::locale::classic(), APPCORE::loadCoreText(id), info.sampleID,
                                            resultOf(values), argument);
    ArchiveException error(info);
    APPCORE::reportCoreError(error);
}

// The row in the exception log too: a trace where the file beside the database could not be written.
void logWaiting(const APPCORE::WaitingRowsFile::Entry& entry, const std::string& what) noexcept try {
    APPCORE::logArchiveLine("A sample row waits to be stored (" + what + "): " + APPCORE::WaitingRowsFile::line(entry));
} catch (...) {
}

// Columns of a query's result that fill a sample; absent ones keep the record's defaults. Found in
// one pass over the result's names: a read of a few rows would otherwise spend more on looking up 60
// names than on its rows.
class SampleColumns {
public:
    explicit SampleColumns(const db::Statement& statement) {
        m_at.fill(kAbsent);
        const std::unordered_map<std::string, int>& fields = fieldsByName();
        for (int column = 0, count = statement.columnCount(); column < count; ++column) {
            const auto found = fields.find(statement.columnName(column));
            // The first column of a name counts, as a lookup by name finds it.
            if (found != fields.end() && m_at[std::size_t(found->second)] == kAbsent)
                m_at[std::size_t(found->second)] = column;
        }
    }

    // Reads every cell of the row once, then takes the sample's fields from them.
    void read(const db::Statement& s, Sample& sample) {
        using namespace APPCORE;
        s.rowCells(m_cells);
        // A row without a GUID of its own gets a new one, as a new record does. Without a link to a
        // low row it names itself, as a new record's does: no VI pair.
        const std::optional<Guid> guid = has(kGuid) ? guidOf(cell(kGuid)) : std::nullopt;
        sample.sampleGuid = guid ? *guid : Guid::create();
        const std::optional<Guid> lowGuid = has(kVILowGuid) ? guidOf(cell(kVILowGuid)) : std::nullopt;
        sample.viLowGuid = lowGuid.value_or(sample.sampleGuid);
        readText(s, kDescription, sample.description);
        if (has(kTimestamp))
            sample.timestamp = dateOf(cell(kTimestamp));
        readText(s, kTechnician, sample.technician);
        readText(s, kInstrumentType, sample.instrumentType);
        readText(s, kInstrument, sample.instrument);
        readText(s, kTray, sample.tray);
        readInteger(kTrayPosition, sample.trayPosition);
        readInteger(kCup, sample.cup);
        readInteger(kBulb, sample.bulb);
        readNumber(kKnownViscosity, sample.knownViscosity);
        readNumber(kAverageDatum, sample.averageDatum);
        readNumber(kAverageTemperature, sample.averageTemperature);
        readNumber(kDensity, sample.density);
        readNumber(kPressure, sample.pressure);
        readNumber(kAverageViscosity, sample.averageViscosity);
        readInteger(kValid, sample.valid);
        for (int i = 0; i < Sample::kConstantCount; ++i)
            readNumber(kFirstConstant + i, sample.constants[std::size_t(i)]);
        for (int i = 0; i < Sample::kDatumCount; ++i)
            readNumber(kFirstDatum + i, sample.data[std::size_t(i)]);
        if (has(kVIMatchTime))
            sample.viMatchTime = dateOf(cell(kVIMatchTime));
        readText(s, kSpareString1, sample.spareString1);
        readText(s, kSpareString2, sample.spareString2);
        if (has(kStoredRow))
            sample.storedRow = integerOf(cell(kStoredRow));
    }

private:
    enum Field {
        kGuid, kDescription, kTimestamp, kTechnician, kInstrumentType, kInstrument, kTray, kTrayPosition, kCup,
        kBulb, kKnownViscosity, kAverageDatum, kAverageTemperature, kDensity, kPressure, kAverageViscosity, kValid,
        kVIMatchTime, kVILowGuid, kSpareString1, kSpareString2, kStoredRow, kFirstConstant,
        kFirstDatum = kFirstConstant + Sample::kConstantCount, kFieldCount = kFirstDatum + Sample::kDatumCount
    };
    static constexpr int kAbsent = -1;

    static const std::unordered_map<std::string, int>& fieldsByName() {
        static const std::unordered_map<std::string, int> fields = [] {
            std::unordered_map<std::string, int> f = {
                {"s_GUID", kGuid},
                {"Description", kDescription},
                {"Timestamp", kTimestamp},
                {"Technician", kTechnician},
                {"Instrument Type", kInstrumentType},
                {"Instrument", kInstrument},
                {"Tray", kTray},
                {"Tray Position", kTrayPosition},
                {"Cup", kCup},
                {"Bulb", kBulb},
                {"Known Viscosity", kKnownViscosity},
                {"Average Datum", kAverageDatum},
                {"Average Temperature", kAverageTemperature},
                {"Density", kDensity},
                {"Pressure", kPressure},
                {"Average Viscosity", kAverageViscosity},
                {"Valid", kValid},
                {"VI Match Time", kVIMatchTime},
                {"VI Low GUID", kVILowGuid},
                {"Spare String 1", kSpareString1},
                {"Spare String 2", kSpareString2},
                {"rowid", kStoredRow}};
            for (int i = 0; i < Sample::kConstantCount; ++i)
                f.emplace("Constant " + std::to_string(i + 1), kFirstConstant + i);
            for (int i = 0; i < Sample::kDatumCount; ++i)
                f.emplace("Datum " + std::to_string(i + 1), kFirstDatum + i);
            return f;
        }();
        return fields;
    }

    int at(int field) const { return m_at[std::size_t(field)]; }
    bool has(int field) const { return at(field) != kAbsent; }
    const db::Statement::Cell& cell(int field) const { return m_cells[std::size_t(at(field))]; }

    void readText(const db::Statement& s, int field, std::wstring& value) const {
        if (!has(field))
            return;
        // A blob holds no text: read through the statement, which refuses it.
        const db::Statement::Cell& c = cell(field);
        value = c.type == db::Statement::ColumnType::Blob ? APPCORE::textAt(s, at(field)) : APPCORE::textOf(c);
    }
    void readNumber(int field, double& value) const {
        if (has(field))
            value = APPCORE::doubleOf(cell(field));
    }
    void readInteger(int field, std::int16_t& value) const {
        if (has(field))
            value = static_cast<std::int16_t>(APPCORE::integerOf(cell(field)));
    }

    std::array<int, kFieldCount> m_at{};
    std::vector<db::Statement::Cell> m_cells; // the row being read
};

} // namespace

CSampleDatabase::CSampleDatabase()
    : m_current(layoutStatements(kCurrentColumnCount)), m_older(layoutStatements(kOlderColumnCount)) {}

void CSampleDatabase::loadTexts() {
    m_initFailedText = APPCORE::loadCoreText(APPCORE::kSamplesInitFailed);
    m_readFailedText = APPCORE::loadCoreText(APPCORE::kSamplesReadFailed);
    m_writeFailedText = APPCORE::loadCoreText(APPCORE::kSamplesWriteFailed);
    m_queryRefusedText = APPCORE::loadCoreText(APPCORE::kSamplesQueryRefused);
}

void CSampleDatabase::fail(unsigned textId, const std::wstring& text) const {
    ExceptionInfo info;
    // Texts are loaded when the database thread opens the archive; before that, load them here.
    info.reason = text.empty() ? APPCORE::loadCoreText(textId) : text;
    throw ArchiveException(info);
}

int CSampleDatabase::retrieveSamples(ArrayOfSamples* out, SampleArchiveFilter* filter) {
    RetrieveRequest request{out, filter};
    const LRESULT answer = out ? send(kRetrieveSamples, &request) : 0;
    if (request.refused)
        fail(APPCORE::kSamplesQueryRefused, m_queryRefusedText);
    if (answer == 0)
        fail(APPCORE::kSamplesReadFailed, m_readFailedText);
    return static_cast<int>(answer);
}

int CSampleDatabase::storeSample(Sample* sample) {
    const LRESULT answer = sample ? send(kStoreSample, sample) : 0;
    if (answer == 0)
        fail(APPCORE::kSamplesWriteFailed, m_writeFailedText);
    return answer == kWaiting ? kWaiting : kStored;
}

int CSampleDatabase::storeSamples(ArrayOfSamples* samples) {
    const LRESULT answer = samples ? send(kStoreSamples, samples) : 0;
    if (answer == 0)
        fail(APPCORE::kSamplesWriteFailed, m_writeFailedText);
    return static_cast<int>(answer);
}

CArchiveWindow::LRESULT CSampleDatabase::handleRequest(UINT message, LPARAM request) {
    switch (message) {
    case kStoreSample:
        return store(*reinterpret_cast<const Sample*>(request));
    case kRetrieveSamples:
        return retrieve(*reinterpret_cast<RetrieveRequest*>(request));
    case kStoreSamples:
        return storeAll(*reinterpret_cast<const ArrayOfSamples*>(request));
    case kStoreWaiting:
        for (int posted = m_storesPosted; posted > 0 && !m_storesPosted.compare_exchange_weak(posted, posted - 1);) {
        }
        storeWaiting(false, true);
        return 1;
    default:
        return 0;
    }
}

CArchiveWindow::LRESULT CSampleDatabase::store(const Sample& sample) {
    APPCORE::WaitingRowsFile::Entry entry{{}, rowValues(sample, kCurrentColumnCount)};
    // Rows that wait go first: the rows reach the table in the order they came.
    takeRowsLeftInTheFile();
    if (!m_waiting.empty())
        storeWaiting(false);
    if (!m_waiting.empty()) {
        keepWaiting(std::move(entry), m_lastRefusal);
        return kWaiting;
    }
    // Written as a row that waits is: only the table's refusal of the row itself refuses the result;
    // whatever else fails, the row waits and is stored once the database takes rows again.
    const APPCORE::BacklogWrite written =
        APPCORE::writeBacklog(1, [&](db::Connection& connection, std::size_t) {
            Writer{m_current, m_older}.write(connection, entry.values, Writer::Way::Overwrite);
        });
    if (written.fate(0) == APPCORE::BacklogWrite::Fate::Stored)
        return kStored;
    if (written.fate(0) == APPCORE::BacklogWrite::Fate::Refused)
        return 0;
    logWaiting(entry, written.why(0));
    keepWaiting(std::move(entry), APPCORE::whyTheFileRefused(written.code));
    return kWaiting;
}

void CSampleDatabase::keepWaiting(APPCORE::WaitingRowsFile::Entry entry, const std::wstring& why) {
    const db::Value since = APPCORE::dateValue(OleDateTime::now());
    if (const auto* text = std::get_if<std::string>(&since))
        entry.since = *text;
    takeRowsLeftInTheFile();
    const std::wstring guid = textOf(entry.values, kGuidOrdinal);
    {
        std::lock_guard lock(m_whyMutex);
        m_whyWaiting[guid] = platform::format::formatW(std::locale::classic(),
                                                       APPCORE::loadCoreText(APPCORE::kWaitsToBeStored), why);
        m_inMemoryOnly.insert(guid);
    }
    m_waiting.push_back({std::move(entry), guid, false});
    ++m_notInFile;
    // Rows held in memory only before it go into the file first, so that the file keeps their order.
    const std::size_t moved = moveIntoTheFile();
    const WaitingRow& kept = m_waiting.back();
    reportAbout(kept.entry.values, kept.inFile ? APPCORE::kSampleWaits : APPCORE::kSampleWaitsInMemory, why);
    // Trays held for an earlier row in memory only go on once it is on disk.
    if (moved > (kept.inFile ? 1u : 0u))
        if (InstrumentManager* manager = GetInstrumentManager())
            manager->notifyMonitors();
    retryLater(true);
}

std::size_t CSampleDatabase::moveIntoTheFile() {
    // Looked for only where they may be: a store on a full disk would otherwise cost a look at every
    // row that waits.
    if (m_notInFile == 0)
        return 0;
    std::vector<std::wstring> moved;
    m_allInFileBefore = std::min(m_allInFileBefore, m_waiting.size());
    struct Rows {
        std::deque<WaitingRow>::iterator from, to;
        auto begin() const { return from; }
        auto end() const { return to; }
    } after{m_waiting.begin() + std::ptrdiff_t(m_allInFileBefore), m_waiting.end()};
    APPCORE::moveIntoTheFile(m_file, after, [&](const WaitingRow& row) { moved.push_back(row.guid); });
    m_notInFile -= moved.size();
    while (m_allInFileBefore < m_waiting.size() && m_waiting[m_allInFileBefore].inFile)
        ++m_allInFileBefore;
    std::lock_guard lock(m_whyMutex);
    for (const std::wstring& guid : moved)
        m_inMemoryOnly.erase(guid);
    return moved.size();
}

void CSampleDatabase::storeWaiting(bool quietly, bool inSlices) {
    if (!takeRowsLeftInTheFile(!inSlices)) {
        // Looked at again once the requests that came meanwhile are answered.
        if (m_storesPosted == 0)
            postStoreWaiting();
        return;
    }
    // On disk first: the database may refuse them a while yet.
    const bool safeNow = moveIntoTheFile() > 0;
    if (m_waiting.empty()) {
        retryLater(false);
        dropLinesStoredOnceNoneWaits();
        return;
    }
    const std::size_t count = inSlices ? std::min(m_waiting.size(), kRowsPerSlice) : m_waiting.size();
    const auto until = inSlices ? std::chrono::steady_clock::now() + kSliceTime
                                : std::chrono::steady_clock::time_point::max();
    // A row of the file is stored with the database's record of its line, in one transaction. A row an
    // earlier run left may have been stored by that run (it ended between the commit and the file's
    // mark): one whose line the database recorded is stored already, whatever became of it since (a
    // row deleted stays deleted). A numbered line without a record was never stored, and is written
    // as what it is: a new row, or an edit of a stored one. Only a line without a number (an older
    // release's) may have been stored without a trace: a row the table holds already is not
    // overwritten by that copy.
    const APPCORE::BacklogWrite written =
        APPCORE::writeBacklog(count, [&](db::Connection& connection, std::size_t i) {
            const WaitingRow& row = m_waiting[i];
            const bool recorded = row.inFile && row.entry.id > 0;
            if (recorded && row.fromEarlier && m_earlierLinesMayBeStored && APPCORE::lineStored(row.entry.id))
                return;
            Writer{m_current, m_older}.write(connection, row.entry.values,
                                             row.fromEarlier && row.entry.id <= 0 ? Writer::Way::Insert
                                                                                  : Writer::Way::Overwrite);
            if (recorded)
                APPCORE::recordLineStored(row.entry.id, kWaitingFileSuffix);
        }, until);
    if (written.failed)
        m_lastRefusal = APPCORE::whyTheFileRefused(written.code);
    if (!written.anyLeft()) {
        retryLater(true);
        if (safeNow && !quietly)
            if (InstrumentManager* manager = GetInstrumentManager())
                manager->notifyMonitors();
        return;
    }
    // The rows tried that stay go back before those after them.
    const std::size_t tried = written.rows.size();
    std::deque<WaitingRow> left, done;
    for (std::size_t i = 0; i < tried; ++i) {
        if (written.fate(i) == APPCORE::BacklogWrite::Fate::Unwritten) {
            left.push_back(std::move(m_waiting[i]));
            continue;
        }
        m_notInFile -= m_waiting[i].inFile ? 0 : 1;
        done.push_back(std::move(m_waiting[i]));
    }
    m_waiting.erase(m_waiting.begin(), m_waiting.begin() + std::ptrdiff_t(tried));
    m_waiting.insert(m_waiting.begin(), std::make_move_iterator(left.begin()), std::make_move_iterator(left.end()));
    m_allInFileBefore = 0;
    retryLater(!m_waiting.empty());
    m_linesMayBeRecorded = true;
    APPCORE::markStoredInTheFile(m_file, done);
    dropLinesStoredOnceNoneWaits();
    {
        std::lock_guard lock(m_whyMutex);
        for (const WaitingRow& row : done) {
            m_whyWaiting.erase(row.guid);
            m_inMemoryOnly.erase(row.guid);
        }
    }
    // Told once the archive says they no longer wait.
    for (std::size_t i = 0, row = 0; i < tried; ++i) {
        const APPCORE::BacklogWrite::Fate fate = written.fate(i);
        if (fate == APPCORE::BacklogWrite::Fate::Unwritten)
            continue;
        const WaitingRow& stored = done[row++];
        if (fate == APPCORE::BacklogWrite::Fate::Refused) {
            // The engine's words, with the statement, are for the developer only.
            logWaiting(stored.entry, "the table refused it: " + written.why(i));
            reportAbout(stored.entry.values, APPCORE::kSampleRefusedLater, {});
        } else if (!quietly) {
            reportAbout(stored.entry.values, APPCORE::kSampleStoredLater,
                        platform::format::utf8ToWide(stored.entry.since));
        }
    }
    // The tray lines that said their row waits say it no longer, and trays held for a row in memory
    // only go on.
    if ((!done.empty() || safeNow) && !quietly)
        if (InstrumentManager* manager = GetInstrumentManager())
            manager->notifyMonitors();
    // The next slice once the requests that came meanwhile (the records of this one among them) are
    // answered; while the database refuses rows, the retry timer tries again.
    if (inSlices && !written.failed && !m_waiting.empty() && m_storesPosted == 0)
        postStoreWaiting();
}

void CSampleDatabase::dropLinesStoredOnceNoneWaits() {
    if (m_linesMayBeRecorded && m_file && m_file->unmarkedRows() == 0)
        m_linesMayBeRecorded = !APPCORE::dropLinesStored(kWaitingFileSuffix);
}

bool CSampleDatabase::takeRowsLeftInTheFile(bool wait) {
    // Read on a thread of its own: a file of tens of thousands of rows takes a good part of a second,
    // which the requests that come meanwhile (an instrument's settings read) need not wait for.
    if (!m_taking.valid()) {
        if (!APPCORE::fileToTake(m_file, m_rowsTakenFrom, kWaitingFileSuffix, kRowsAhead * kBytesPerRow))
            return true;
        try {
            m_taking = std::async(std::launch::async, [file = &*m_file] { return file->take(); });
        } catch (const std::system_error&) {
            std::promise<APPCORE::WaitingRowsFile::Taken> here; // no thread to be had: read here
            here.set_value(m_file->take());
            m_taking = here.get_future();
        }
    }
    constexpr std::chrono::milliseconds kLookAgainAfter{10};
    if (!wait && m_taking.wait_for(kLookAgainAfter) != std::future_status::ready)
        return false;
    std::optional<APPCORE::WaitingRowsFile::Taken> taken = APPCORE::fileTaken(m_file, m_taking.get());
    if (!taken)
        return true;
    m_linesMayBeRecorded = true; // by an earlier run, of lines marked since
    // Records only this program writes, and it holds the database: none now, none of these rows
    // can be stored but by this run, which takes them out of the backlog as it does. Looked up once
    // for a backlog that may hold thousands of rows.
    m_earlierLinesMayBeStored = APPCORE::anyLineStored(kWaitingFileSuffix);
    const std::size_t count = taken->entries.size();
    std::vector<std::wstring> guids;
    guids.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        guids.push_back(textOf(taken->entries[i].values, kGuidOrdinal));
    // Views of guids and of the rows this run keeps, both left as they are until the roles are set.
    std::unordered_map<std::wstring_view, std::size_t> last; // the last copy of each GUID
    last.reserve(count);
    std::unordered_map<std::wstring_view, std::vector<std::size_t>> ownCopies; // of GUIDs this run keeps
    for (const WaitingRow& row : m_waiting)
        ownCopies.try_emplace(row.guid);
    for (std::size_t i = 0; i < count; ++i) {
        last.insert_or_assign(guids[i], i);
        if (const auto own = ownCopies.find(guids[i]); own != ownCopies.end())
            own->second.push_back(i);
    }
    enum class Role : char { Superseded, Earlier, Own };
    std::vector<Role> roles(count, Role::Superseded);
    // Rows this run keeps already (the thread started again) find their own lines in the file taken
    // anew, first copies first; one whose line is not there goes in again.
    for (WaitingRow& row : m_waiting) {
        std::vector<std::size_t>& copies = ownCopies[row.guid];
        row.inFile = !copies.empty();
        if (row.inFile) {
            row.line = taken->lines[copies.front()];
            row.entry.id = taken->entries[copies.front()].id; // the number its record names
            roles[copies.front()] = Role::Own;
            copies.erase(copies.begin());
        }
    }
    // The others an earlier run left go before the rows of this run. Of a sample written more than
    // once the last copy holds what it wrote last: the copies before it are marked stored. A last copy
    // this run took as its own leaves none.
    for (const auto& [guid, i] : last)
        if (roles[i] != Role::Own)
            roles[i] = Role::Earlier;
    const std::wstring line = platform::format::formatW(std::locale::classic(),
                                                        APPCORE::loadCoreText(APPCORE::kWaitsToBeStored),
                                                        APPCORE::loadCoreText(APPCORE::kWaitsFromEarlier));
    std::deque<WaitingRow> earlier, superseded;
    for (std::size_t i = 0; i < count; ++i) {
        if (roles[i] == Role::Own)
            continue;
        (roles[i] == Role::Earlier ? earlier : superseded)
            .push_back({std::move(taken->entries[i]), std::move(guids[i]), true, taken->lines[i], true});
    }
    APPCORE::markStoredInTheFile(m_file, superseded);
    {
        std::lock_guard lock(m_whyMutex);
        for (const WaitingRow& row : earlier)
            m_whyWaiting[row.guid] = line;
    }
    // This run's rows, few, follow them.
    m_notInFile = std::size_t(std::count_if(m_waiting.begin(), m_waiting.end(),
                                            [](const WaitingRow& row) { return !row.inFile; }));
    m_allInFileBefore = 0;
    earlier.insert(earlier.end(), std::make_move_iterator(m_waiting.begin()), std::make_move_iterator(m_waiting.end()));
    m_waiting.swap(earlier);
    return true;
}

void CSampleDatabase::takeWaitingFile() {
    postStoreWaiting();
}

void CSampleDatabase::postStoreWaiting() {
    ++m_storesPosted;
    if (!post(kStoreWaiting))
        --m_storesPosted;
}

void CSampleDatabase::OpenArchive() {
    m_storesPosted = 0; // before the window takes requests
    CArchiveWindow::OpenArchive();
    // The rows a killed run left in the file are stored once the thread runs: the program's start
    // does not wait for them.
    m_rowsTakenFrom.clear();
    postStoreWaiting();
}

void CSampleDatabase::CloseArchive() {
    // Whatever the database still refuses stays in the file beside it for the next start; what only
    // memory holds goes with the program (its record on the error monitor said so, and the Errors
    // records the table refuses are kept in their own file).
    storeWaiting(true);
    m_file.reset();
    m_rowsTakenFrom.clear();
}

void CSampleDatabase::retryKept() {
    // A slice posted already goes on with the backlog.
    if (m_storesPosted == 0)
        storeWaiting(false, true);
}

std::wstring CSampleDatabase::whyItWaits(const Guid& sample) {
    std::lock_guard lock(m_whyMutex);
    const auto found = m_whyWaiting.find(sample.toString());
    return found == m_whyWaiting.end() ? std::wstring() : found->second;
}

bool CSampleDatabase::waitsInMemoryOnly(const Guid& sample) {
    std::lock_guard lock(m_whyMutex);
    return m_inMemoryOnly.count(sample.toString()) != 0;
}

std::size_t CSampleDatabase::rowsInMemoryOnly() {
    std::lock_guard lock(m_whyMutex);
    return m_inMemoryOnly.size();
}

CArchiveWindow::LRESULT CSampleDatabase::storeAll(const ArrayOfSamples& samples) {
    if (samples.IsEmpty())
        return 0;
    LRESULT stored = 0;
    // Each sample as storeSample stores it: one that fails leaves the others stored.
    for (const auto& sample : samples) {
        try {
            if (store(*sample) != 0)
                stored = 1;
        } catch (const db::DatabaseError&) {
        }
    }
    return stored;
}

CArchiveWindow::LRESULT CSampleDatabase::retrieve(RetrieveRequest& request) {
    const db::BoundQuery query = request.filter ? request.filter->GetSql()
                                                : db::BoundQuery{"SELECT * FROM Samples", {}};
    openDatabase();
    // Prepared once and kept: a filter's reads every few seconds, of a few rows each, would spend a
    // good part of their time in preparing the statement again.
    db::Statement& statement = cachedQuery(query.sql);
    // Only a query reads: one that changes nothing and returns columns (ATTACH, BEGIN and the like
    // change nothing in the file but are no queries either).
    if (!statement.isReadOnly() || statement.columnCount() == 0) {
        request.refused = true;
        return 0;
    }
    // Reset however the read ends (all rows, the most rows, a failure): a statement left part way
    // would hold its read of the file open until its next use.
    const struct Reset {
        db::Statement& statement;
        ~Reset() { statement.reset(); }
    } reset{statement};
    statement.reset();
    statement.bindAll(query.values);
    // Looked up at the first row: a query kept from before the file's schema changed is prepared
    // again by its first step, and "SELECT *" may then give other columns.
    std::optional<SampleColumns> columns;
    // Every row starts from a new record's defaults (GUIDs aside, which the columns give): made once
    // per query, so the local time is read once, not for each of up to 10,000 rows.
    const Sample defaults;
    for (int row = 0; row < kMaxRows && statement.step(); ++row) {
        if (!columns)
            columns.emplace(statement);
        auto sample = std::make_unique<Sample>(defaults);
        columns->read(statement, *sample);
        request.out->Add(std::move(sample));
    }
    return 1;
}
