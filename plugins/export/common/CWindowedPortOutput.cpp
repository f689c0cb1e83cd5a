/*
 * Runs a pass over Samples rows, from reading them to moving a moving window on. ExportSamples
 * drives it: ReadPassRows settles the last pass and reads, ExportPass sends the rows, and PassSent
 * leaves a callback that updates the exported rows, the filter time and the follow. That callback
 * runs only after every port has written the rows, so state changes late and a pass that was not
 * completed can be read again.
 */
#include "plugins/export/common/CWindowedPortOutput.h"

#include "plugins/framework/SampleFilters.h"

#include "appcore/database/ArrayOfSamples.h"
#include "appcore/database/SampleArchive.h"
#include "viscocommon/CViscoException.h"

std::vector<CWindowedPortOutput::PassRow> CWindowedPortOutput::SamplePassRows(const ArrayOfSamples& rows) {
    std::vector<PassRow> passRows;
    passRows.reserve(static_cast<std::size_t>(rows.GetSize()));
    for (int i = 0; i < rows.GetSize(); ++i) {
        const Sample& row = *rows[i];
        // The index is kept as the source so that the record builder can find the full row again;
        // the array must not change until ExportPass returns.
        passRows.push_back({static_cast<std::size_t>(i), row.timestamp, row.sampleGuid.toString(),
                            row.description, row.timestamp, row.storedRow, SampleReadOrder(row)});
    }
    return passRows;
}

std::optional<std::int64_t>
CWindowedPortOutput::ReadPassRows(const CPortOutputConfig& config,
                                  const std::function<std::int64_t()>& newestStored,
                                  const std::function<void(const std::vector<RowSpan>& spans)>& read) {
    // Must come before the spans are chosen: settling can run the last pass's callback, which
    // moves m_follow on.
    const bool readAll = SettleLastPass();
    const StoredTimeWindow window = TimeWindowOf(config.start, config.end);
    try {
        if (!config.dynamicUpdate()) {
            read({RowSpan::Window(window)});
            return std::nullopt;
        }
        // Taken before the read, so that a row stored while reading is left for a later pass.
        const std::int64_t newest = newestStored();
        read(m_follow.passReads(window, newest, !readAll));
        // Reached only when the read did not throw; a failed read does not advance the follow.
        m_follow.passRead(newest, window);
        return newest;
    } catch (CViscoException& error) {
        if (error.getInfo().instrumentType.empty())
            error.getInfo().instrumentType = GetType();
        ReportException(error);
        return std::nullopt;
    }
}

bool CWindowedPortOutput::ExportSamples(const CPortOutputConfig& config, SampleArchive& archive,
                                        const SampleQuery& query, const SampleRecordBuilder& build) {
    PostStatus(kReadingText);
    ArrayOfSamples rows;
    const std::optional<std::int64_t> newest = ReadPassRows(
        config, [&] { return NewestStoredSample(archive); },
        [&](const std::vector<RowSpan>& spans) {
            RetrieveSamples(archive, spans, query, rows, RowsPerPage());
        });
    const auto record = [&](const Sample& sample, const std::wstring& templateText,
                            bool useUSLocale) -> std::optional<OutputRecord> {
        try {
            return build(sample, templateText, useUSLocale);
        } catch (CViscoException& error) {
            ReportException(error);
            return std::nullopt;
        }
    };
    const bool sent = ExportPass(config, SamplePassRows(rows), [&](const PassRow* row, const std::wstring& templateText,
                                                                  bool useUSLocale) {
        if (row)
            return record(*rows[static_cast<int>(row->source)], templateText, useUSLocale);
        const Sample blank;
        return record(blank, templateText, useUSLocale);
    });
    // Without a newest row the window is fixed or the read failed, and there is nothing to follow
    // on from.
    if (sent && newest)
        PassSent(*newest);
    return sent;
}

void CWindowedPortOutput::PassSent(std::int64_t newest) {
    CPassPortOutput::PassSent([this, newest](const PassRows& rows) {
        for (const auto& [time, key] : rows)
            m_exported.markExported(time, key);
        // The boundary is read after the rows are marked. An empty pass leaves the filter time
        // alone but still moves the follow on.
        if (!rows.empty())
            SetFilterTime(0, m_exported.boundary());
        m_follow.passDone(newest);
    });
}
