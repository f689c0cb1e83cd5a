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

// Reads the query page after page in rowid order, each page after the last rowid of the page before
// (readPage appends one page to rows), then appends copies of the rows to out in the order of key.
template <class Rows, class ReadPage, class Key>
void readByStoredRow(const db::BoundQuery& query, int rowsPerPage, const ReadPage& readPage, const Key& key,
                     Rows& out) {
    Rows rows;
    ReadByStoredRow(rowsPerPage, [&](std::int64_t after) {
        db::BoundQuery page = query;
        page.sql += " AND rowid > ? ORDER BY rowid LIMIT ?";
        page.values.emplace_back(after);
        page.values.emplace_back(std::int64_t{rowsPerPage});
        const int before = rows.GetSize();
        readPage(page, rows);
        const int read = rows.GetSize() - before;
        return StoredRowPage{read, read ? rows[rows.GetSize() - 1]->storedRow : after};
    });
    std::vector<std::pair<decltype(key(*rows[0])), int>> order;
    order.reserve(std::size_t(rows.GetSize()));
    for (int i = 0; i < rows.GetSize(); ++i)
        order.emplace_back(key(*rows[i]), i);
    std::sort(order.begin(), order.end());
    for (const auto& entry : order)
        out.Add(std::make_unique<std::remove_pointer_t<decltype(rows[0])>>(*rows[entry.second]));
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

db::BoundQuery TimeWindowTerms(const std::wstring& start, const std::wstring& end) {
    const auto bound = [](const std::wstring& text) {
        const auto stored = StoredTimeText(text);
        return stored ? db::Value(*stored) : db::Value();
    };
    return {"(Timestamp >= ? AND Timestamp <= ?)", {bound(start), bound(end)}};
}

void RetrieveAllSamples(SampleArchive& archive, const db::BoundQuery& query, ArrayOfSamples& rows, int rowsPerPage) {
    const auto readPage = [&archive](const db::BoundQuery& page, ArrayOfSamples& read) {
        CAvailableDataFilter filter(page);
        archive.retrieveSamples(&read, &filter);
    };
    // Time order; the GUIDs compare as the table's NOCASE column does.
    const auto timeAndGuid = [](const Sample& sample) {
        std::wstring guid = sample.sampleGuid.toString();
        for (wchar_t& c : guid)
            c = wchar_t(std::towupper(wint_t(c)));
        return std::make_pair(sample.timestamp.value(), guid);
    };
    readByStoredRow(query, rowsPerPage, readPage, timeAndGuid, rows);
}

void RetrieveAllErrors(ErrorArchive& archive, const db::BoundQuery& query, ArrayOfExceptionInfo& rows, int rowsPerPage) {
    const auto readPage = [&archive](const db::BoundQuery& page, ArrayOfExceptionInfo& read) {
        CErrorQueryFilter filter(page);
        archive.retrieveErrors(&read, &filter);
    };
    const auto timeAndRow = [](const ExceptionInfo& error) {
        return std::make_pair(error.timestamp.value(), error.storedRow);
    };
    readByStoredRow(query, rowsPerPage, readPage, timeAndRow, rows);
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

std::int64_t StoredRowFollow::readPass(SampleArchive& archive, const db::BoundQuery& window,
                                       const std::function<db::BoundQuery(const db::BoundQuery&)>& query,
                                       ArrayOfSamples& rows, int rowsPerPage) const {
    const std::int64_t newest = NewestStoredSample(archive);
    RetrieveAllSamples(archive, query(passTerms(window, newest)), rows, rowsPerPage);
    return newest;
}

db::BoundQuery StoredRowFollow::passTerms(const db::BoundQuery& window, std::int64_t newest) const {
    db::BoundQuery terms;
    if (m_doneTo) {
        terms.sql = "rowid > ?";
        terms.values.emplace_back(*m_doneTo);
    } else {
        terms = window;
    }
    terms.sql = "(" + terms.sql + " AND rowid <= ?)";
    terms.values.emplace_back(newest);
    return terms;
}

db::BoundQuery StoredRowFollow::passTerms(const db::BoundQuery& window, std::int64_t newest, bool newOnly) const {
    if (newOnly && m_readTo) {
        db::BoundQuery terms;
        terms.sql = "(rowid > ? AND rowid <= ?)";
        terms.values.emplace_back(*m_readTo);
        terms.values.emplace_back(newest);
        return terms;
    }
    if (m_doneTo || !m_windowTo)
        return passTerms(window, newest);
    // Rows stored after the first read went to some ports whatever their time stamps: a read again
    // for the others takes them all.
    db::BoundQuery terms;
    terms.sql = "(((" + window.sql + ") AND rowid <= ?) OR rowid > ?) AND rowid <= ?";
    terms.values = window.values;
    terms.values.emplace_back(*m_windowTo);
    terms.values.emplace_back(*m_windowTo);
    terms.values.emplace_back(newest);
    terms.sql = "(" + terms.sql + ")";
    return terms;
}

void StoredRowFollow::passRead(std::int64_t newest) {
    if (!m_doneTo && !m_windowTo)
        m_windowTo = newest;
    m_readTo = newest;
}
