#include "plugins/framework/SampleFilters.h"

#include "appcore/database/ArrayOfExceptionInfo.h"
#include "appcore/database/ArrayOfSamples.h"
#include "appcore/database/ErrorArchive.h"
#include "appcore/database/SampleArchive.h"
#include "viscocommon/ArchiveException.h"
#include "viscocommon/OleDateTime.h"

#include <boost/date_time/gregorian/gregorian.hpp>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <memory>
#include <type_traits>
#include <utility>

namespace db = platform::database;

namespace {

// One request of a statement to an archive, appending the rows it gives.
template <class Rows> using ReadRequest = std::function<void(const db::BoundQuery& query, Rows& rows)>;

// The terms of a page of a window read through the time index: after the row anchor (its time stamp
// as stored, then its rowid), or from the window's start.
db::BoundQuery timePageTerms(const RowSpan& span, const char* table, std::optional<std::int64_t> anchor) {
    db::BoundQuery terms;
    if (anchor) {
        // The anchor's time stamp is read as stored, never rebuilt from the parsed time. A deleted
        // anchor makes it NULL and the page empty, which tells the reader to start after another row.
        terms.sql =
            std::string("((Timestamp, rowid) > ((SELECT Timestamp FROM ") + table + " WHERE rowid = ?), ?)";
        terms.values = {db::Value(*anchor), db::Value(*anchor)};
    } else {
        terms.sql = "(Timestamp >= ?";
        terms.values = {span.window->start};
    }
    terms.sql += " AND Timestamp <= ?";
    terms.values.push_back(span.window->end);
    if (span.upTo) {
        // "+" keeps the rowid bound out of the plan: the walk goes by the time index.
        terms.sql += " AND +rowid <= ?";
        terms.values.emplace_back(*span.upTo);
    }
    terms.sql += ")";
    return terms;
}

// The terms of a page of a span read in rowid order, after the rowid after.
db::BoundQuery rowidPageTerms(const RowSpan& span, std::int64_t after) {
    db::BoundQuery terms = span.window ? WindowTerms(*span.window) : db::BoundQuery{};
    terms.sql = "(" + (terms.sql.empty() ? std::string() : terms.sql + " AND ") + "rowid > ?";
    terms.values.emplace_back(after);
    if (span.upTo) {
        terms.sql += " AND rowid <= ?";
        terms.values.emplace_back(*span.upTo);
    }
    terms.sql += ")";
    return terms;
}

// Of the rows read from index first on, the one read last that the table still holds.
template <class Rows>
std::optional<std::int64_t> lastStillStored(const ReadRequest<Rows>& read, const char* table,
                                            const Rows& rows, int first) {
    constexpr int kRowsAsked = 500;
    for (int end = rows.GetSize(); end > first; end -= kRowsAsked) {
        const int begin = std::max(first, end - kRowsAsked);
        db::BoundQuery query{std::string("SELECT rowid AS rowid FROM ") + table + " WHERE rowid IN (", {}};
        for (int i = begin; i < end; ++i) {
            query.sql += i == begin ? "?" : ", ?";
            query.values.emplace_back(rows[i]->storedRow);
        }
        query.sql += ")";
        Rows stored;
        read(query, stored);
        std::vector<std::int64_t> found;
        for (int i = 0; i < stored.GetSize(); ++i)
            found.push_back(stored[i]->storedRow);
        for (int i = end - 1; i >= begin; --i) {
            if (std::find(found.begin(), found.end(), rows[i]->storedRow) != found.end())
                return rows[i]->storedRow;
        }
    }
    return std::nullopt;
}

// Appends the rows of one span to rows, page after page. A window of a table with a time index
// (timeIndexed) is walked in the order (time stamp, rowid), anything else in rowid order.
template <class Rows>
void readSpan(const RowSpan& span, const RowsQuery& query, int rowsPerPage, const ReadRequest<Rows>& read,
              const char* table, bool timeIndexed, Rows& rows) {
    const int first = rows.GetSize();
    const bool byTime = span.window && timeIndexed;
    std::optional<std::int64_t> after = byTime ? std::nullopt : std::optional<std::int64_t>(span.after);
    for (;;) {
        db::BoundQuery page =
            query(byTime ? timePageTerms(span, table, after) : rowidPageTerms(span, *after));
        page.sql += byTime ? " ORDER BY Timestamp, rowid LIMIT ?" : " ORDER BY rowid LIMIT ?";
        page.values.emplace_back(std::int64_t{rowsPerPage});
        const int before = rows.GetSize();
        read(page, rows);
        const int pageRows = rows.GetSize() - before;
        if (pageRows == rowsPerPage && pageRows > 0) {
            after = rows[rows.GetSize() - 1]->storedRow;
            continue;
        }
        if (pageRows > 0 || !byTime || !after)
            return;
        // An empty page after a full one: the end, unless the row it started after was deleted
        // meanwhile. Then it goes on after the last row read that is still stored (every row read
        // after that one is gone, so none comes twice), or from the start when none is.
        const std::optional<std::int64_t> anchor = lastStillStored(read, table, rows, first);
        if (anchor == after)
            return;
        after = anchor;
    }
}

// Moves the rows to out in the order of less.
template <class Rows, class Less> void moveInOrder(Rows& rows, const Less& less, Rows& out) {
    using Row = std::remove_pointer_t<decltype(rows[0])>;
    std::vector<Row*> order;
    order.reserve(std::size_t(rows.GetSize()));
    for (int i = 0; i < rows.GetSize(); ++i)
        order.push_back(rows[i]);
    const auto before = [&](const Row* a, const Row* b) { return less(*a, *b); };
    // A window read through the time index comes in that order already (a time stamp stored as
    // written sorts as its time): the rows are handed over as they are.
    if (out.IsEmpty() && std::is_sorted(order.begin(), order.end(), before)) {
        out = std::move(rows);
        return;
    }
    std::stable_sort(order.begin(), order.end(), before);
    for (Row* row : order)
        out.Add(std::make_unique<Row>(std::move(*row)));
    rows.RemoveAll();
}

// Reads the spans of a table, one after the other, and appends their rows to rows in the order of less.
template <class Rows, class Less>
void readSpans(const ReadRequest<Rows>& request, const char* table, bool timeIndexed,
               const std::vector<RowSpan>& spans, const RowsQuery& query, int rowsPerPage, const Less& less,
               Rows& rows) {
    Rows read;
    for (const RowSpan& span : spans)
        readSpan(span, query, rowsPerPage, request, table, timeIndexed, read);
    moveInOrder(read, less, rows);
}

// The upper-case text of a GUID: GUIDs compare as the table's NOCASE column does.
std::wstring upperGuid(const Guid& guid) {
    std::wstring text = guid.toString();
    for (wchar_t& c : text)
        c = wchar_t(std::towupper(wint_t(c)));
    return text;
}

// SampleReadOrder(a) < SampleReadOrder(b), the GUIDs' texts made only for rows of one time stamp.
bool sampleBefore(const Sample& a, const Sample& b) {
    if (a.timestamp.value() != b.timestamp.value())
        return a.timestamp.value() < b.timestamp.value();
    return upperGuid(a.sampleGuid) < upperGuid(b.sampleGuid);
}

bool errorBefore(const ExceptionInfo& a, const ExceptionInfo& b) {
    return ErrorReadOrder(a) < ErrorReadOrder(b);
}

ReadRequest<ArrayOfSamples> sampleRequest(SampleArchive& archive) {
    return [&archive](const db::BoundQuery& query, ArrayOfSamples& rows) {
        CAvailableDataFilter filter(query);
        archive.retrieveSamples(&rows, &filter);
    };
}

ReadRequest<ArrayOfExceptionInfo> errorRequest(ErrorArchive& archive) {
    return [&archive](const db::BoundQuery& query, ArrayOfExceptionInfo& rows) {
        CErrorQueryFilter filter(query);
        archive.retrieveErrors(&rows, &filter);
    };
}

// Reads a statement of its own conditions page after page in rowid order.
template <class Rows>
void readByStoredRow(const db::BoundQuery& query, int rowsPerPage, const ReadRequest<Rows>& read,
                     Rows& rows) {
    ReadByStoredRow(rowsPerPage, [&](std::int64_t after) {
        db::BoundQuery page = query;
        page.sql += " AND rowid > ? ORDER BY rowid LIMIT ?";
        page.values.emplace_back(after);
        page.values.emplace_back(std::int64_t{rowsPerPage});
        const int before = rows.GetSize();
        read(page, rows);
        const int pageRows = rows.GetSize() - before;
        return StoredRowPage{pageRows, pageRows ? rows[rows.GetSize() - 1]->storedRow : after};
    });
}

// The earliest time stamp of a table, read by read(query, rows); nothing when there is none or the
// archive cannot be read.
template <class Rows, class Read>
std::optional<OleDateTime> firstStoredTime(const std::string& table, const Read& read) {
    Rows first;
    try {
        read(db::BoundQuery{"SELECT Timestamp FROM " + table + " WHERE Timestamp IS NOT NULL ORDER BY Timestamp LIMIT 1",
                            {}},
             first);
    } catch (const ArchiveException&) {
        return std::nullopt;
    }
    if (first.IsEmpty() || !first[0]->timestamp.isValid())
        return std::nullopt;
    return first[0]->timestamp;
}

} // namespace

std::vector<std::wstring> SelectionItems(const std::wstring& list) {
    std::vector<std::wstring> items;
    if (list.find_first_not_of(L" ") == std::wstring::npos)
        return items;
    std::wstring item;
    const auto finish = [&] {
        const std::size_t first = item.find_first_not_of(L' ');
        const std::size_t last = item.find_last_not_of(L' ');
        items.push_back(first == std::wstring::npos ? std::wstring() : item.substr(first, last - first + 1));
        item.clear();
    };
    for (wchar_t c : list) {
        if (c == L',')
            finish();
        else if (c != L'\'' && c != L'"')
            item += c;
    }
    finish();
    return items;
}

std::wstring LikePattern(const std::wstring& item) {
    std::wstring pattern;
    for (wchar_t c : item) {
        switch (c) {
        case L'*':
            pattern += L'%';
            break;
        case L'?':
            pattern += L'_';
            break;
        case L'%':
        case L'_':
        case L'\\':
            pattern += L'\\';
            pattern += c;
            break;
        default:
            pattern += c;
        }
    }
    return pattern;
}

db::BoundQuery BuildLikeTerms(const std::string& column, const std::wstring& list) {
    db::BoundQuery terms;
    for (const std::wstring& item : SelectionItems(list)) {
        terms.sql += terms.sql.empty() ? "(" : " OR ";
        terms.sql += column + " LIKE ? ESCAPE '\\'";
        terms.values.emplace_back(LikePattern(item));
    }
    if (!terms.sql.empty())
        terms.sql += ")";
    return terms;
}

std::optional<std::string> StoredTimeText(const std::wstring& filterText) {
    unsigned month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0;
    wchar_t rest = 0;
    if (std::swscanf(filterText.c_str(), L"%2u/%2u/%4u %2u:%2u:%2u%lc", &month, &day, &year, &hour, &minute, &second,
                     &rest) != 6)
        return std::nullopt;
    if (hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    try {
        boost::gregorian::date date(static_cast<unsigned short>(year), static_cast<unsigned short>(month),
                                    static_cast<unsigned short>(day));
        (void)date;
    } catch (const std::out_of_range&) {
        return std::nullopt;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", year, month, day, hour, minute, second);
    return std::string(text);
}

void AppendCondition(db::BoundQuery& query, const db::BoundQuery& terms) {
    if (terms.sql.empty())
        return;
    query.sql += " AND " + terms.sql;
    query.values.insert(query.values.end(), terms.values.begin(), terms.values.end());
}

db::BoundQuery DistinctValuesQuery(const std::string& column, const std::wstring& instruments,
                                   const std::string& fixedCondition) {
    db::BoundQuery query{"SELECT DISTINCT " + column + " FROM Samples WHERE " + column + " IS NOT NULL", {}};
    if (!fixedCondition.empty())
        query.sql += " AND " + fixedCondition;
    const std::vector<std::wstring> items = SelectionItems(instruments);
    if (!items.empty()) {
        query.sql += " AND Instrument IN (";
        for (std::size_t i = 0; i < items.size(); ++i) {
            query.sql += i ? ", ?" : "?";
            query.values.emplace_back(items[i]);
        }
        query.sql += ")";
    }
    query.sql += ";";
    return query;
}

void ReadByStoredRow(int rowsPerPage, const std::function<StoredRowPage(std::int64_t after)>& readPage) {
    std::int64_t after = 0; // rowids start at 1
    for (;;) {
        const StoredRowPage page = readPage(after);
        if (page.read < rowsPerPage)
            return;
        after = page.last;
    }
}

ReadOrder SampleReadOrder(const Sample& row) {
    return {row.timestamp.value(), upperGuid(row.sampleGuid), 0};
}

ReadOrder ErrorReadOrder(const ExceptionInfo& row) {
    // Those of one time stamp in the order they were stored.
    return {row.timestamp.value(), {}, row.storedRow};
}

StoredTimeWindow TimeWindowOf(const std::wstring& start, const std::wstring& end) {
    const auto bound = [](const std::wstring& text) {
        const auto stored = StoredTimeText(text);
        return stored ? db::Value(*stored) : db::Value();
    };
    return {bound(start), bound(end)};
}

db::BoundQuery WindowTerms(const StoredTimeWindow& window) {
    return {"(Timestamp >= ? AND Timestamp <= ?)", {window.start, window.end}};
}

db::BoundQuery TimeWindowTerms(const std::wstring& start, const std::wstring& end) {
    return WindowTerms(TimeWindowOf(start, end));
}

void RetrieveSamples(SampleArchive& archive, const std::vector<RowSpan>& spans, const RowsQuery& query,
                     ArrayOfSamples& rows, int rowsPerPage) {
    readSpans(sampleRequest(archive), "Samples", true, spans, query, rowsPerPage, sampleBefore, rows);
}

void RetrieveAllSamples(SampleArchive& archive, const db::BoundQuery& query, ArrayOfSamples& rows, int rowsPerPage) {
    ArrayOfSamples read;
    readByStoredRow(query, rowsPerPage, sampleRequest(archive), read);
    moveInOrder(read, sampleBefore, rows);
}

void RetrieveErrors(ErrorArchive& archive, const std::vector<RowSpan>& spans, const RowsQuery& query,
                    ArrayOfExceptionInfo& rows, int rowsPerPage) {
    readSpans(errorRequest(archive), "Errors", false, spans, query, rowsPerPage, errorBefore, rows);
}

void RetrieveAllErrors(ErrorArchive& archive, const db::BoundQuery& query, ArrayOfExceptionInfo& rows, int rowsPerPage) {
    ArrayOfExceptionInfo read;
    readByStoredRow(query, rowsPerPage, errorRequest(archive), read);
    moveInOrder(read, errorBefore, rows);
}

std::optional<OleDateTime> FirstStoredSampleTime(SampleArchive& archive) {
    return firstStoredTime<ArrayOfSamples>("Samples", [&archive](const db::BoundQuery& query, ArrayOfSamples& rows) {
        CAvailableDataFilter filter(query);
        archive.retrieveSamples(&rows, &filter);
    });
}

std::optional<OleDateTime> FirstStoredErrorTime(ErrorArchive& archive) {
    return firstStoredTime<ArrayOfExceptionInfo>("Errors", [&archive](const db::BoundQuery& query,
                                                                      ArrayOfExceptionInfo& rows) {
        CErrorQueryFilter filter(query);
        archive.retrieveErrors(&rows, &filter);
    });
}

std::int64_t NewestStoredError(ErrorArchive& archive) {
    ArrayOfExceptionInfo newest;
    CErrorQueryFilter filter({"SELECT rowid AS rowid FROM Errors ORDER BY rowid DESC LIMIT 1", {}});
    archive.retrieveErrors(&newest, &filter);
    return newest.IsEmpty() ? 0 : newest[0]->storedRow;
}

std::int64_t NewestStoredSample(SampleArchive& archive) {
    ArrayOfSamples newest;
    CAvailableDataFilter filter({"SELECT rowid AS rowid FROM Samples ORDER BY rowid DESC LIMIT 1", {}});
    archive.retrieveSamples(&newest, &filter);
    return newest.IsEmpty() ? 0 : newest[0]->storedRow;
}

std::int64_t StoredRowFollow::readPass(SampleArchive& archive, const StoredTimeWindow& window,
                                       const RowsQuery& query, ArrayOfSamples& rows, int rowsPerPage) const {
    const std::int64_t newest = NewestStoredSample(archive);
    RetrieveSamples(archive, passReads(window, newest), query, rows, rowsPerPage);
    return newest;
}

std::vector<RowSpan> StoredRowFollow::passReads(const StoredTimeWindow& window, std::int64_t newest) const {
    if (m_doneTo)
        return {RowSpan::Stored(*m_doneTo, newest)};
    return {RowSpan::Window(window, newest)};
}

std::vector<RowSpan> StoredRowFollow::passReads(const StoredTimeWindow& window, std::int64_t newest,
                                                bool newOnly) const {
    if (newOnly && m_readTo)
        return {RowSpan::Stored(*m_readTo, newest)};
    if (m_doneTo || !m_windowTo)
        return passReads(window, newest);
    // Rows stored after the first read went to some ports whatever their time stamps: a read again
    // for the others takes them all, and the window's rows that read took, not more.
    return {RowSpan::Window(*m_firstWindow, std::min(*m_windowTo, newest)),
            RowSpan::Stored(*m_windowTo, newest)};
}

void StoredRowFollow::passRead(std::int64_t newest, const StoredTimeWindow& window) {
    if (!m_doneTo && !m_windowTo) {
        m_windowTo = newest;
        m_firstWindow = window;
    }
    m_readTo = newest;
}
