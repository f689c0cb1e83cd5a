#pragma once

// The queries of the plug-ins and their filter pages, as statements with placeholders and their
// values: the selection lists and the time window of a settings record are values bound to the
// statement, never text pasted into it. Column names come from the plug-in's code only.

#include "appcore/database/SampleArchiveFilter.h"
#include "platform/database/BoundQuery.h"

#include <optional>
#include <string>
#include <vector>

class ArrayOfSamples;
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

// One page of the query: " LIMIT ? OFFSET ?" appended. The query must order its rows completely
// (time stamp, then s_GUID), so that pages neither repeat nor skip a row.
platform::database::BoundQuery PageOf(platform::database::BoundQuery query, int rowsPerPage, int page);

// Every row the query selects, appended to rows page after page until a short page: a window with
// more rows than one request reads loses none of them. Throws what the archive throws.
void RetrieveAllSamples(SampleArchive& archive, const platform::database::BoundQuery& query, ArrayOfSamples& rows,
                        int rowsPerPage = kSampleRowsPerPage);

// The filter with which the pages read their lists: one statement, every row accepted.
class CAvailableDataFilter : public SampleArchiveFilter {
public:
    explicit CAvailableDataFilter(platform::database::BoundQuery query) : m_query(std::move(query)) {}
    bool Accept(Sample) override { return true; }
    platform::database::BoundQuery GetSql() override { return m_query; }

private:
    platform::database::BoundQuery m_query;
};
