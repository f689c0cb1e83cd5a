#include "plugins/framework/SampleFilters.h"

#include "appcore/database/ArrayOfSamples.h"
#include "appcore/database/SampleArchive.h"

#include <boost/date_time/gregorian/gregorian.hpp>

#include <cstdio>
#include <cwchar>

namespace db = platform::database;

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

db::BoundQuery PageOf(db::BoundQuery query, int rowsPerPage, int page) {
    query.sql += " LIMIT ? OFFSET ?";
    query.values.emplace_back(std::int64_t{rowsPerPage});
    query.values.emplace_back(std::int64_t{rowsPerPage} * page);
    return query;
}

void RetrieveAllSamples(SampleArchive& archive, const db::BoundQuery& query, ArrayOfSamples& rows, int rowsPerPage) {
    for (int page = 0;; ++page) {
        CAvailableDataFilter filter(PageOf(query, rowsPerPage, page));
        const int before = rows.GetSize();
        archive.retrieveSamples(&rows, &filter);
        if (rows.GetSize() - before < rowsPerPage)
            return;
    }
}
