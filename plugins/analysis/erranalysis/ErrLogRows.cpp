/*
 * Builds the error log's query and turns errors into table cells. Columns and rows go through the
 * same fillCell, first with a blank record to set up a column and later with each error on a copy
 * of that column. A column is recognised by its label text alone, so the labels must differ from
 * each other and be the same in both steps. Rows follow the columns handed in and not the flags,
 * so they fit the table that was built.
 */
#include "plugins/analysis/erranalysis/ErrLogRows.h"

#include "plugins/framework/SampleFilters.h"

namespace db = platform::database;

namespace {

std::wstring orNA(const std::wstring& text, const ErrLogLabels& labels) {
    return text.empty() ? labels(kNotAvailableLabel) : text;
}

// Zero and below count as no value: 0 gives the mark, 3 gives "3". Both are text, so the column
// keeps one type.
std::wstring numberOrNA(std::int32_t number, const ErrLogLabels& labels) {
    return number <= 0 ? labels(kNotAvailableLabel) : std::to_wstring(number);
}

struct ColumnChoice {
    ErrLogLabel label;
    CErrLogConfig::Flag flag;
};

// The optional columns in their order.
const ColumnChoice kColumns[] = {
    {kDateLabel, CErrLogConfig::kDateColumn},         {kTimeLabel, CErrLogConfig::kTimeColumn},
    {kSourceLabel, CErrLogConfig::kSourceColumn},     {kInstrumentLabel, CErrLogConfig::kInstrumentColumn},
    {kSampleIdLabel, CErrLogConfig::kSampleIdColumn}, {kTechnicianLabel, CErrLogConfig::kTechnicianColumn},
    {kTrayLabel, CErrLogConfig::kTrayColumn},         {kCupLabel, CErrLogConfig::kCupColumn},
    {kBulbLabel, CErrLogConfig::kBulbColumn},
};

// The value and display format of a column for an error.
void fillCell(DataTypeInfo& cell, const ExceptionInfo& error, const ErrLogLabels& labels) {
    const std::wstring& name = cell.name;
    if (name == labels(kDateLabel) || name == labels(kTimeLabel)) {
        cell.value = error.timestamp;
        // Date and Time cells hold the same full timestamp and differ only in format; %x is the
        // date in the user's form.
        cell.format = name == labels(kDateLabel) ? L"%x" : L"%H:%M:%S";
    } else if (name == labels(kErrorLabel)) {
        cell.value = error.reason;
    } else if (name == labels(kSourceLabel)) {
        // Shown as it is, so an empty source stays empty where the other texts get the mark.
        cell.value = error.instrumentType;
    } else if (name == labels(kInstrumentLabel)) {
        cell.value = orNA(error.instrument, labels);
    } else if (name == labels(kSampleIdLabel)) {
        cell.value = orNA(error.sampleID, labels);
    } else if (name == labels(kTechnicianLabel)) {
        cell.value = orNA(error.technician, labels);
    } else if (name == labels(kTrayLabel)) {
        // Tray 3 with tube T-105 reads "T-105(3)", tray 2 without a tube reads "2", and tray 0
        // gives the mark even when there is a tube ID.
        if (error.tray <= 0)
            cell.value = labels(kNotAvailableLabel);
        else if (error.tubeID.empty())
            cell.value = std::to_wstring(error.tray);
        else
            cell.value = error.tubeID + L"(" + std::to_wstring(error.tray) + L")";
    } else if (name == labels(kCupLabel)) {
        cell.value = numberOrNA(error.sample, labels);
    } else if (name == labels(kBulbLabel)) {
        cell.value = numberOrNA(error.bulb, labels);
    }
}

} // namespace

db::BoundQuery CErrLogSql(const CErrLogConfig& settings) {
    const db::BoundQuery range = TimeWindowTerms(settings.start, settings.end);
    // The range comes first in both the text and the values; the conditions are appended after it
    // so that placeholders and values stay in step.
    db::BoundQuery query{kErrorRowsSelect + range.sql, range.values};
    // Both lists narrow the range together: an error must match one of the sources and one of the
    // technicians. An empty list restricts nothing, as in a new report's settings.
    AppendCondition(query, BuildLikeTerms("InstrumentType", settings.errorSources));
    AppendCondition(query, BuildLikeTerms("Technician", settings.technicians));
    return query;
}

void BuildErrLogColumns(const CErrLogConfig& settings, const ErrLogLabels& labels, ArrayOfDataTypeInfo& columns) {
    const ExceptionInfo blank;
    auto add = [&](ErrLogLabel label) {
        auto column = std::make_unique<DataTypeInfo>(labels(label), std::wstring());
        fillCell(*column, blank, labels);
        columns.push_back(std::move(column));
    };
    // The error text has no flag, so it stands outside kColumns: it is the first column whatever
    // the settings, and a table is never without columns.
    add(kErrorLabel);
    for (const ColumnChoice& choice : kColumns) {
        if (settings.has(choice.flag))
            add(choice.label);
    }
}

ArrayOfDataTypeInfo ErrLogRow(const ExceptionInfo& error, const ArrayOfDataTypeInfo& columns,
                              const ErrLogLabels& labels) {
    ArrayOfDataTypeInfo row;
    for (const auto& column : columns) {
        // The copy keeps the column's name, by which fillCell knows what to put in.
        auto cell = std::make_unique<DataTypeInfo>(*column);
        fillCell(*cell, error, labels);
        row.push_back(std::move(cell));
    }
    return row;
}
