#pragma once

// The queries of the plug-ins and their filter pages, as statements with placeholders and their
// values: the selection lists and the time window of a settings record are values bound to the
// statement, never text pasted into it. Column names come from the plug-in's code only.

#include "appcore/database/ErrorArchiveFilter.h"
#include "appcore/database/SampleArchiveFilter.h"
#include "platform/database/BoundQuery.h"

#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class ArrayOfExceptionInfo;
class OleDateTime;
class ArrayOfSamples;
class ErrorArchive;
class SampleArchive;

// The shared date format of the time window texts.
inline constexpr wchar_t kFilterDateFormat[] = L"%m/%d/%Y %H:%M:%S";

// The items of a selection text as the sample filter page stores it ('A','B', or A, B as typed):
// split at commas, quotes dropped, blanks at both ends removed; empty items stay.
std::vector<std::wstring> SelectionItems(const std::wstring& list);

// An item as a LIKE pattern with '\' as escape: the stored lists' wildcards "*" and "?" become "%"
// and "_"; "%", "_" and "\" of the item match themselves.
std::wstring LikePattern(const std::wstring& item);

// "(column LIKE ? ESCAPE '\' OR ...)" with one value per item of the list; an empty list gives an
// empty statement.
platform::database::BoundQuery BuildLikeTerms(const std::string& column, const std::wstring& list);

// A time window text ("%m/%d/%Y %H:%M:%S") as the database stores times ("YYYY-MM-DD HH:MM:SS");
// nothing when it is no such date and time.
std::optional<std::string> StoredTimeText(const std::wstring& filterText);

// Appends " AND <terms>" with its values; nothing for empty terms.
void AppendCondition(platform::database::BoundQuery& query, const platform::database::BoundQuery& terms);

// The distinct non-null values of a Samples column, restricted to the instruments of a selection
// text when it is not empty, and by a fixed condition of the plug-in when given.
platform::database::BoundQuery DistinctValuesQuery(const std::string& column, const std::wstring& instruments,
                                                   const std::string& fixedCondition = {});

// The rows of the Samples table read per statement (the archive returns at most 10,000 per request).
inline constexpr int kSampleRowsPerPage = 10'000;

// Reads a query page after page in the order the database stored its rows: readPage(after) reads the
// rows (at most rowsPerPage) stored after the rowid after, in rowid order, and tells how many it read
// and the rowid of the last; the next page starts after that one, until a page is short. Rows deleted
// meanwhile make none skipped, and rows stored meanwhile come in a later page.
struct StoredRowPage {
    int read = 0;
    std::int64_t last = 0;
};
void ReadByStoredRow(int rowsPerPage, const std::function<StoredRowPage(std::int64_t after)>& readPage);

// The start of a query that RetrieveAllSamples or RetrieveSamples reads: the rows with their rowid,
// the conditions follow, without an order.
inline constexpr char kSampleRowsSelect[] = "SELECT *, rowid AS rowid FROM Samples WHERE ";

// A time window as the Timestamp column holds times ("YYYY-MM-DD HH:MM:SS"), compared as stored; a
// text that is no date binds NULL, which selects nothing.
struct StoredTimeWindow {
    platform::database::Value start;
    platform::database::Value end;
};
StoredTimeWindow TimeWindowOf(const std::wstring& start, const std::wstring& end);

// "(Timestamp >= ? AND Timestamp <= ?)" with the window's bounds.
platform::database::BoundQuery WindowTerms(const StoredTimeWindow& window);
platform::database::BoundQuery TimeWindowTerms(const std::wstring& start, const std::wstring& end);

// What one read takes of a table: the rows of a time window (of those stored up to a rowid, when
// given), or the rows stored after one rowid up to another, whatever their time stamps.
struct RowSpan {
    static RowSpan Window(StoredTimeWindow window, std::optional<std::int64_t> storedUpTo = std::nullopt) {
        return {std::move(window), 0, storedUpTo};
    }
    static RowSpan Stored(std::int64_t after, std::int64_t upTo) { return {std::nullopt, after, upTo}; }

    std::optional<StoredTimeWindow> window; // nothing: the rows stored in (after, upTo]
    std::int64_t after = 0;
    std::optional<std::int64_t> upTo;
};

// The statement of a read: the plug-in's select (kSampleRowsSelect or kErrorRowsSelect), the terms
// that choose the rows, then the plug-in's conditions, without an order.
using RowsQuery = std::function<platform::database::BoundQuery(const platform::database::BoundQuery& terms)>;

// Where a row comes in the order in which the reads below hand their rows on: by its time, then by
// what orders the rows of one time (an upper-case GUID text, a rowid).
struct ReadOrder {
    double time = 0;
    std::wstring text;
    std::int64_t number = 0;
    auto operator<=>(const ReadOrder&) const = default;
};
ReadOrder SampleReadOrder(const Sample& row);
ReadOrder ErrorReadOrder(const ExceptionInfo& row);

// The rows of the spans that the query's conditions accept, appended to rows in time stamp order,
// s_GUID ordering the rows of one time stamp. A window is read through the time index page after
// page in the order (time stamp as stored, rowid), each page after the last row of the one before
// (or, when that row was deleted meanwhile, after the last row read that is still stored), so that
// a read costs what its rows cost; a span of rowids is read in rowid order. A window with more rows
// than one request reads loses none of them, and rows deleted meanwhile make no other row be
// skipped. Throws what the archive throws.
void RetrieveSamples(SampleArchive& archive, const std::vector<RowSpan>& spans, const RowsQuery& query,
                     ArrayOfSamples& rows, int rowsPerPage = kSampleRowsPerPage);

// Every row the query (kSampleRowsSelect and conditions) selects, appended to rows as RetrieveSamples
// orders them, read page after page in the order the database stored the rows (for a query whose
// rows no window chooses). Throws what the archive throws.
void RetrieveAllSamples(SampleArchive& archive, const platform::database::BoundQuery& query, ArrayOfSamples& rows,
                        int rowsPerPage = kSampleRowsPerPage);

// The rowid of the newest row stored in the Samples table; 0 when it is empty. Throws what the
// archive throws.
std::int64_t NewestStoredSample(SampleArchive& archive);

// The same for the Errors table: a query of kErrorRowsSelect and conditions, its rows appended in
// time stamp order, those of one time stamp in the order they were stored. The table has no time
// index: its windows are read in rowid order too.
inline constexpr char kErrorRowsSelect[] = "SELECT *, rowid AS rowid FROM Errors WHERE ";
void RetrieveErrors(ErrorArchive& archive, const std::vector<RowSpan>& spans, const RowsQuery& query,
                    ArrayOfExceptionInfo& rows, int rowsPerPage);
void RetrieveAllErrors(ErrorArchive& archive, const platform::database::BoundQuery& query, ArrayOfExceptionInfo& rows,
                       int rowsPerPage);
std::int64_t NewestStoredError(ErrorArchive& archive);

// The earliest time stamp of the Samples or the Errors table; nothing while the table holds none,
// or when the archive cannot be read.
std::optional<OleDateTime> FirstStoredSampleTime(SampleArchive& archive);
std::optional<OleDateTime> FirstStoredErrorTime(ErrorArchive& archive);

// Follows the rows a table gains by the order in which the database stored them (each new row gets a
// larger rowid than any row before it, also after the newest rows were deleted: the schema's "Freed
// Rowids"), not by their time stamps: those are local time, may be older than rows already shown
// when a row is stored late, and repeat an hour after the autumn clock change.
class StoredRowFollow {
public:
    // The reads of a pass up to newest, the newest row stored when it began (what is stored meanwhile
    // is left to the next pass): the window's rows until a pass was done, then the rows stored since
    // the last pass, whatever their time stamps.
    std::vector<RowSpan> passReads(const StoredTimeWindow& window, std::int64_t newest) const;
    // The same for a pass that follows reads marked with passRead: newOnly reads just the rows stored
    // since the last read; otherwise, until a pass was done, the window's rows up to the first read
    // (the window as it was then) and every row stored after it, whatever its time stamp, in two
    // reads, so that each costs what its rows cost.
    std::vector<RowSpan> passReads(const StoredTimeWindow& window, std::int64_t newest, bool newOnly) const;
    // A pass has read up to newest (whether or not it is done), the window being window.
    void passRead(std::int64_t newest, const StoredTimeWindow& window);
    // Reads the Samples rows of such a pass (RetrieveSamples of passReads), up to the newest row
    // stored now, which it returns. Throws what the archive throws.
    std::int64_t readPass(SampleArchive& archive, const StoredTimeWindow& window, const RowsQuery& query,
                          ArrayOfSamples& rows, int rowsPerPage = kSampleRowsPerPage) const;
    // The pass up to newest has handed on its rows.
    void passDone(std::int64_t newest) { m_doneTo = newest; }
    // The next pass reads the window again.
    void restart() {
        m_doneTo.reset();
        m_readTo.reset();
        m_windowTo.reset();
        m_firstWindow.reset();
    }
    // Whether a pass was done since the last restart.
    bool following() const { return m_doneTo.has_value(); }

private:
    std::optional<std::int64_t> m_doneTo;
    std::optional<std::int64_t> m_readTo;   // the end of the last read
    std::optional<std::int64_t> m_windowTo; // the end of the first read of the window
    std::optional<StoredTimeWindow> m_firstWindow; // the window of that read
};

// A filter of one statement that accepts every row, for the archive of Filter (its records Record).
template <class Filter, class Record>
class BoundQueryFilter : public Filter {
public:
    explicit BoundQueryFilter(platform::database::BoundQuery query) : m_query(std::move(query)) {}
    bool Accept(Record) override { return true; }
    platform::database::BoundQuery GetSql() override { return m_query; }

private:
    platform::database::BoundQuery m_query;
};

// The filter with which the pages read their lists, and the reads of the Samples rows.
using CAvailableDataFilter = BoundQueryFilter<SampleArchiveFilter, Sample>;
// The same for the error archive.
using CErrorQueryFilter = BoundQueryFilter<ErrorArchiveFilter, ExceptionInfo>;
