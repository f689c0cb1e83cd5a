/*
 * Reads candidate rows for pairing out of the Samples table and writes accepted pairs back. Rows
 * from unpairedRows go through the matcher and return to storePair, which finds them again by GUID
 * and moves their match time past the never-paired mark, so the next query leaves them out. Dates
 * pass through dateText and dateFromStoredText, whose fixed-width text sorts in time order.
 */
#include "vicompare/matching/ViSampleStore.h"

#include "platform/database/Connection.h"
#include "platform/database/DatabaseError.h"
#include "platform/database/Statement.h"
#include "platform/database/Transaction.h"
#include "platform/system/Clock.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <cmath>
#include <cstdio>
#include <cwctype>
#include <sqlite3.h>

namespace db = platform::database;

namespace VICOMPARE {

namespace {

// Gives nothing for NULL, a value that is not text, or an empty text. Upper case lets matchRows
// compare GUIDs by plain string equality.
std::optional<std::wstring> guidColumn(const db::Statement& row, int column) {
    if (row.columnType(column) != db::Statement::ColumnType::Text)
        return std::nullopt;
    std::wstring text = row.columnWideText(column);
    if (text.empty())
        return std::nullopt;
    for (wchar_t& c : text)
        c = std::towupper(c);
    return text;
}

OleDateTime dateColumn(const db::Statement& row, int column) {
    switch (row.columnType(column)) {
    case db::Statement::ColumnType::Text:
        return dateFromStoredText(row.columnTextView(column));
    case db::Statement::ColumnType::Integer:
    case db::Statement::ColumnType::Real:
        return OleDateTime(row.columnDouble(column));
    default:
        return OleDateTime(0.0, OleDateTime::Status::invalid);
    }
}

// An UPDATE that matches no row is no error to SQLite, so the count of changed rows is checked.
// The throw leaves storePair before its commit, so the other row's change is not kept either.
void updateOneRow(db::Connection& connection, db::Statement& update) {
    update.step();
    if (connection.changes() != 1)
        throw db::DatabaseError(SQLITE_NOTFOUND, "the row to pair is no longer in the Samples table",
                                update.sql());
}

} // namespace

// Fractions of a second are cut, not rounded: 12:00:00.9 becomes "12:00:00". A date that has no
// ptime gives an empty text.
std::string dateText(const OleDateTime& date) {
    const std::optional<boost::posix_time::ptime> time = date.toPtime();
    if (!time)
        return {};
    const auto day = time->date();
    const auto clock = time->time_of_day();
    char text[80]; // room for any int in each field, so that no text can be cut
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", int(day.year()), int(day.month()),
                  int(day.day()), int(clock.hours()), int(clock.minutes()), int(clock.seconds()));
    return text;
}

OleDateTime dateFromStoredText(std::string_view text) {
    int year = 0, month = 0, day = 0, hours = 0, minutes = 0;
    double seconds = 0;
    // sscanf needs a terminated string, which a string_view does not promise.
    const std::string copy(text);
    // All six fields must be read, so a date without a time is refused. Seconds may carry a
    // fraction: "14:07:09.25" gives 9.25, added below as 9250000 microseconds.
    if (std::sscanf(copy.c_str(), "%4d-%2d-%2d %2d:%2d:%lf", &year, &month, &day, &hours, &minutes, &seconds) != 6 ||
        hours > 23 || minutes > 59 || seconds < 0 || seconds >= 60)
        return OleDateTime(0.0, OleDateTime::Status::invalid);
    try {
        // The boost date constructor throws for a day that does not exist, such as 30 February;
        // the catch turns that into an invalid date.
        const boost::posix_time::ptime time(
            boost::gregorian::date(static_cast<unsigned short>(year), static_cast<unsigned short>(month),
                                   static_cast<unsigned short>(day)),
            boost::posix_time::hours(hours) + boost::posix_time::minutes(minutes) +
                boost::posix_time::microseconds(std::llround(seconds * 1e6)));
        return OleDateTime(platform::clock::toOleDate(time));
    } catch (const std::exception&) {
        return OleDateTime(0.0, OleDateTime::Status::invalid);
    }
}

ViSampleStore::ViSampleStore(std::filesystem::path databaseFile) : m_file(std::move(databaseFile)) {}

std::vector<ViRow> ViSampleStore::unpairedRows(const std::vector<std::wstring>& tubes) {
    std::string placeholders;
    // One placeholder for each tube: three tubes give "?,?,?", bound as parameters 1 to 3, and the
    // never-paired date then becomes parameter 4.
    for (std::size_t i = 0; i < tubes.size(); ++i)
        placeholders += i == 0 ? "?" : ",?";
    db::Connection connection(m_file);
    // A comparison with NULL is not true in SQL, so a row with NULL in either viscosity or in the
    // match time is left out. The order by Timestamp is what matchRows relies on within one
    // description.
    db::Statement query(connection,
                        "SELECT s_GUID, Description, Timestamp, Valid, \"VI Low GUID\" FROM Samples"
                        " WHERE Tray IN (" + placeholders + ") AND \"Known Viscosity\" = 0"
                        " AND \"Average Viscosity\" <> 0 AND \"VI Match Time\" <= ?"
                        " ORDER BY Description, Timestamp");
    int index = 1;
    for (const std::wstring& tube : tubes)
        query.bindText(index++, tube);
    query.bindText(index, std::string_view(kNeverPaired));

    std::vector<ViRow> rows;
    while (query.step()) {
        const std::optional<std::wstring> guid = guidColumn(query, 0);
        if (!guid)
            continue; // a row without an identity cannot be written back
        ViRow row;
        row.sampleGuid = *guid;
        row.description = query.isNull(1) ? std::wstring() : query.columnWideText(1);
        row.timestamp = dateColumn(query, 2);
        // NULL counts as valid; only a stored zero makes the row invalid.
        row.valid = query.isNull(3) || query.columnDouble(3) != 0;
        // A low row without a link of its own stands for itself: row {A} with no VI Low GUID
        // passes {A} on to its high partner.
        row.viLowGuid = guidColumn(query, 4).value_or(*guid);
        rows.push_back(std::move(row));
    }
    return rows;
}

void ViSampleStore::storePair(const ViRow& low, const ViRow& high, const OleDateTime& pairedAt) {
    // One text serves both rows, so the two match times of a pair are identical.
    const std::string when = dateText(pairedAt);
    db::Connection connection(m_file);
    // Must be open before the first update: it keeps the low row from being marked when the high
    // row turns out to be gone.
    db::Transaction transaction(connection);
    db::Statement markLow(connection, "UPDATE Samples SET \"VI Match Time\" = ? WHERE s_GUID = ?");
    markLow.bindText(1, when);
    markLow.bindText(2, low.sampleGuid);
    updateOneRow(connection, markLow);
    db::Statement markHigh(connection,
                           "UPDATE Samples SET \"VI Match Time\" = ?, \"VI Low GUID\" = ? WHERE s_GUID = ?");
    markHigh.bindText(1, when);
    markHigh.bindText(2, low.viLowGuid);
    markHigh.bindText(3, high.sampleGuid);
    updateOneRow(connection, markHigh);
    transaction.commit();
}

std::vector<std::wstring> ViSampleStore::tubes() {
    db::Connection connection(m_file);
    db::Statement query(connection, "SELECT DISTINCT Tray FROM Samples");
    std::vector<std::wstring> result;
    while (query.step()) {
        // Rows without a tube are skipped, so no empty name is made up for them.
        if (!query.isNull(0))
            result.push_back(query.columnWideText(0));
    }
    return result;
}

} // namespace VICOMPARE
