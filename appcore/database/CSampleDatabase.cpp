#include "appcore/database/CSampleDatabase.h"

#include "appcore/common/CoreStrings.h"
#include "appcore/database/ArrayOfSamples.h"
#include "appcore/database/DatabaseFields.h"
#include "appcore/database/SampleArchiveFilter.h"
#include "platform/database/DatabaseError.h"
#include "platform/database/Statement.h"
#include "platform/database/Transaction.h"
#include "viscocommon/ArchiveException.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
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

// Statements of one layout, with numbered placeholders: ?k binds the column of ordinal k.
struct LayoutStatements {
    std::string update;
    std::string insert;
};

LayoutStatements layoutStatements(int columnCount) {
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
    db::Statement& update;
    db::Statement& insert;
    int columnCount;
};

Writer prepareWriter() {
    static const LayoutStatements current = layoutStatements(kCurrentColumnCount);
    static const LayoutStatements older = layoutStatements(kOlderColumnCount);
    try {
        return {CArchiveWindow::cachedStatement(current.update), CArchiveWindow::cachedStatement(current.insert),
                kCurrentColumnCount};
    } catch (const db::DatabaseError&) {
        // An older table has no Constant 11 to 20 nor spare strings: they are not written.
        return {CArchiveWindow::cachedStatement(older.update), CArchiveWindow::cachedStatement(older.insert),
                kOlderColumnCount};
    }
}

// Overwrites the row with the sample's GUID, or inserts it, in one transaction.
void storeRow(db::Connection& connection, Writer& writer, const Sample& sample) {
    const std::vector<db::Value> values = rowValues(sample, writer.columnCount);
    db::Transaction transaction(connection);
    writer.update.reset();
    writer.update.bindAll(values);
    writer.update.step();
    if (connection.changes() == 0) {
        writer.insert.reset();
        writer.insert.bindAll(values);
        writer.insert.step();
    }
    transaction.commit();
}

// Columns of a query's result that fill a sample; absent ones keep the record's defaults.
struct SampleColumns {
    explicit SampleColumns(const db::Statement& statement) {
        const auto find = [&](const std::string& name) { return statement.findColumn(name); };
        guid = find("s_GUID");
        description = find("Description");
        timestamp = find("Timestamp");
        technician = find("Technician");
        instrumentType = find("Instrument Type");
        instrument = find("Instrument");
        tray = find("Tray");
        trayPosition = find("Tray Position");
        cup = find("Cup");
        bulb = find("Bulb");
        knownViscosity = find("Known Viscosity");
        averageDatum = find("Average Datum");
        averageTemperature = find("Average Temperature");
        density = find("Density");
        pressure = find("Pressure");
        averageViscosity = find("Average Viscosity");
        valid = find("Valid");
        for (int i = 0; i < Sample::kConstantCount; ++i)
            constants[std::size_t(i)] = find("Constant " + std::to_string(i + 1));
        for (int i = 0; i < Sample::kDatumCount; ++i)
            data[std::size_t(i)] = find("Datum " + std::to_string(i + 1));
        viMatchTime = find("VI Match Time");
        viLowGuid = find("VI Low GUID");
        spareString1 = find("Spare String 1");
        spareString2 = find("Spare String 2");
        storedRow = find("rowid");
    }

    void read(const db::Statement& s, Sample& sample) const {
        using namespace APPCORE;
        if (guid)
            if (const std::optional<Guid> value = guidAt(s, *guid))
                sample.sampleGuid = *value;
        if (description)
            sample.description = textAt(s, *description);
        if (timestamp)
            sample.timestamp = dateAt(s, *timestamp);
        if (technician)
            sample.technician = textAt(s, *technician);
        if (instrumentType)
            sample.instrumentType = textAt(s, *instrumentType);
        if (instrument)
            sample.instrument = textAt(s, *instrument);
        if (tray)
            sample.tray = textAt(s, *tray);
        if (trayPosition)
            sample.trayPosition = static_cast<std::int16_t>(integerAt(s, *trayPosition));
        if (cup)
            sample.cup = static_cast<std::int16_t>(integerAt(s, *cup));
        if (bulb)
            sample.bulb = static_cast<std::int16_t>(integerAt(s, *bulb));
        if (knownViscosity)
            sample.knownViscosity = doubleAt(s, *knownViscosity);
        if (averageDatum)
            sample.averageDatum = doubleAt(s, *averageDatum);
        if (averageTemperature)
            sample.averageTemperature = doubleAt(s, *averageTemperature);
        if (density)
            sample.density = doubleAt(s, *density);
        if (pressure)
            sample.pressure = doubleAt(s, *pressure);
        if (averageViscosity)
            sample.averageViscosity = doubleAt(s, *averageViscosity);
        if (valid)
            sample.valid = static_cast<std::int16_t>(integerAt(s, *valid));
        for (std::size_t i = 0; i < constants.size(); ++i)
            if (constants[i])
                sample.constants[i] = doubleAt(s, *constants[i]);
        for (std::size_t i = 0; i < data.size(); ++i)
            if (data[i])
                sample.data[i] = doubleAt(s, *data[i]);
        if (viMatchTime)
            sample.viMatchTime = dateAt(s, *viMatchTime);
        if (viLowGuid)
            if (const std::optional<Guid> value = guidAt(s, *viLowGuid))
                sample.viLowGuid = *value;
        if (spareString1)
            sample.spareString1 = textAt(s, *spareString1);
        if (spareString2)
            sample.spareString2 = textAt(s, *spareString2);
        if (storedRow)
            sample.storedRow = integerAt(s, *storedRow);
    }

    std::optional<int> guid, description, timestamp, technician, instrumentType, instrument, tray,
        trayPosition, cup, bulb, knownViscosity, averageDatum, averageTemperature, density, pressure,
        averageViscosity, valid, viMatchTime, viLowGuid, spareString1, spareString2, storedRow;
    std::array<std::optional<int>, Sample::kConstantCount> constants;
    std::array<std::optional<int>, Sample::kDatumCount> data;
};

} // namespace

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
    return static_cast<int>(answer);
}

int CSampleDatabase::storeSamples(ArrayOfSamples* samples) {
    const LRESULT answer = samples ? send(kStoreSamples, samples) : 0;
    if (answer == 0)
        fail(APPCORE::kSamplesWriteFailed, m_writeFailedText);
    return static_cast<int>(answer);
}

CArchiveWindow::LRESULT CSampleDatabase::handleRequest(UINT message, LPARAM request) {
    switch (message) {
    case kStoreSample: {
        const Sample& sample = *reinterpret_cast<const Sample*>(request);
        db::Connection& connection = openDatabase();
        Writer writer = prepareWriter();
        storeRow(connection, writer, sample);
        return 1;
    }
    case kRetrieveSamples:
        return retrieve(*reinterpret_cast<RetrieveRequest*>(request));
    case kStoreSamples:
        return storeAll(*reinterpret_cast<const ArrayOfSamples*>(request));
    default:
        return 0;
    }
}

CArchiveWindow::LRESULT CSampleDatabase::storeAll(const ArrayOfSamples& samples) {
    if (samples.IsEmpty())
        return 0;
    db::Connection& connection = openDatabase();
    Writer writer = prepareWriter();
    LRESULT stored = 0;
    // Each sample in a transaction of its own: one that fails leaves the others stored.
    for (const auto& sample : samples) {
        try {
            storeRow(connection, writer, *sample);
            stored = 1;
        } catch (const db::DatabaseError&) {
        }
    }
    return stored;
}

CArchiveWindow::LRESULT CSampleDatabase::retrieve(RetrieveRequest& request) {
    const db::BoundQuery query = request.filter ? request.filter->GetSql()
                                                : db::BoundQuery{"SELECT * FROM Samples", {}};
    db::Connection& connection = openDatabase();
    db::Statement statement(connection, query);
    // Only a query reads: one that changes nothing and returns columns (ATTACH, BEGIN and the like
    // change nothing in the file but are no queries either).
    if (!statement.isReadOnly() || statement.columnCount() == 0) {
        request.refused = true;
        return 0;
    }
    const SampleColumns columns(statement);
    // Every row starts from a new record's defaults, with a GUID of its own. The rest of them are
    // made once per query: the local time is read once, not for each of up to 10,000 rows.
    const Sample defaults;
    for (int row = 0; row < kMaxRows && statement.step(); ++row) {
        auto sample = std::make_unique<Sample>(defaults);
        sample->sampleGuid = Guid::create();
        sample->viLowGuid = sample->sampleGuid;
        columns.read(statement, *sample);
        request.out->Add(std::move(sample));
    }
    return 1;
}
