#include "kincore/StdKVSampleArchiveFilter.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <cstdio>
#include <limits>

namespace KV_COMMON {

namespace {

namespace db = platform::database;

// The time as the Samples table stores it, "YYYY-MM-DD HH:MM:SS" and ".mmm" when there is a fraction
// of a second, so that comparing the texts orders them as the times and an index can serve the range.
// A fraction finer than a millisecond is rounded to the nearest one, as the date functions would.
std::string storedTimeText(const boost::posix_time::ptime& exact) {
    const boost::posix_time::ptime time = exact + boost::posix_time::microseconds(500);
    const boost::gregorian::date day = time.date();
    const boost::posix_time::time_duration clock = time.time_of_day();
    char text[48];
    int length =
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", int(day.year()), int(day.month()),
                      int(day.day()), int(clock.hours()), int(clock.minutes()), int(clock.seconds()));
    const long long milliseconds =
        clock.fractional_seconds() * 1'000 / boost::posix_time::time_duration::ticks_per_second();
    if (milliseconds != 0)
        length += std::snprintf(text + length, sizeof text - std::size_t(length), ".%03lld", milliseconds);
    return std::string(text, std::size_t(length));
}

// "AND (<column> = ? OR <column> = ? ...) ", one placeholder per value. The text columns compare
// without regard to letter case by their collation; an equality, unlike a LIKE, lets SQLite serve
// the instrument from the (Instrument, Timestamp) index.
void appendEqualsClause(db::BoundQuery& query, const std::string& column, const std::vector<std::wstring>& values) {
    query.sql += "AND (";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            query.sql += " OR ";
        query.sql += column + " = ?";
        query.values.emplace_back(values[i]);
    }
    query.sql += ") ";
}

} // namespace

StdKVSampleArchiveFilter::StdKVSampleArchiveFilter() = default;
StdKVSampleArchiveFilter::StdKVSampleArchiveFilter(const StdKVSampleArchiveFilter& other) = default;
StdKVSampleArchiveFilter&
StdKVSampleArchiveFilter::operator=(const StdKVSampleArchiveFilter& other) = default;
StdKVSampleArchiveFilter::~StdKVSampleArchiveFilter() = default;

db::BoundQuery StdKVSampleArchiveFilter::query() const {
    db::BoundQuery query;
    query.sql = "SELECT * FROM Samples "
                "WHERE (Samples.Timestamp >= ? AND Samples.Timestamp <= ?) ";
    query.values.emplace_back(storedTimeText(startTime));
    query.values.emplace_back(storedTimeText(endTime));
    if (!includeZeroResults)
        query.sql += "AND Samples.[Average Viscosity] <> 0 ";
    if (validOnly)
        query.sql += "AND Samples.[Valid] <> 0 ";
    if (minTemperature != std::numeric_limits<double>::lowest()) {
        query.sql += "AND (Samples.[Average Temperature] > ?) ";
        query.values.emplace_back(minTemperature);
    }
    if (maxTemperature != std::numeric_limits<double>::max()) {
        query.sql += "AND (Samples.[Average Temperature] < ?) ";
        query.values.emplace_back(maxTemperature);
    }
    if (includeSamples && includeStandards)
        query.sql += "AND Samples.[Known Viscosity] >= 0 ";
    else if (includeSamples)
        query.sql += "AND Samples.[Known Viscosity] = 0 ";
    else if (includeStandards)
        query.sql += "AND Samples.[Known Viscosity] > 0 ";
    else
        query.sql += "AND Samples.[Known Viscosity] = -1000 ";
    if (!instruments.empty())
        appendEqualsClause(query, "Samples.Instrument", instruments);
    if (!trays.empty())
        appendEqualsClause(query, "Samples.Tray", trays);
    if (!technicians.empty())
        appendEqualsClause(query, "Samples.Technician", technicians);
    if (!descriptions.empty())
        appendEqualsClause(query, "Samples.Description", descriptions);
    if (!bulbs.empty()) {
        std::vector<std::wstring> bulbTexts;
        for (std::int32_t bulb : bulbs)
            bulbTexts.push_back(std::to_wstring(bulb));
        appendEqualsClause(query, "Samples.[Bulb]", bulbTexts);
    }
    query.sql += "ORDER BY Samples.Timestamp";
    return query;
}

} // namespace KV_COMMON
