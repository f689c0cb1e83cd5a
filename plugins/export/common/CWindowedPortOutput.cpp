#include "plugins/export/common/CWindowedPortOutput.h"

#include "plugins/framework/FrameworkResources.h"

#include "plugins/framework/SampleFilters.h"

#include "appcore/database/ArrayOfSamples.h"
#include "appcore/database/SampleArchive.h"
#include "appcore/instruments/InstrumentManager.h"
#include "hvxports/IPortTalker.h"
#include "viscocommon/CViscoException.h"

#include <thread>

namespace {

// The framework's row keys of a header and a footer.
constexpr unsigned kPassHeaderString = 249;
constexpr unsigned kPassFooterString = 250;

} // namespace

void CWindowedPortOutput::ReportException(CViscoException& error) {
    GetInstrumentManager()->reportError(&error);
}

std::vector<CWindowedPortOutput::PassRow> CWindowedPortOutput::SamplePassRows(const ArrayOfSamples& rows) {
    std::vector<PassRow> passRows;
    passRows.reserve(static_cast<std::size_t>(rows.GetSize()));
    for (int i = 0; i < rows.GetSize(); ++i) {
        const Sample& row = *rows[i];
        passRows.push_back({static_cast<std::size_t>(i), row.timestamp, row.sampleGuid.toString(), row.description,
                            row.timestamp});
    }
    return passRows;
}

std::optional<std::int64_t> CWindowedPortOutput::ReadPassRows(
    const CPortOutputConfig& config, const std::function<std::int64_t()>& newestStored,
    const std::function<void(const platform::database::BoundQuery& terms)>& read) {
    if (m_unwritten && !SettlePass()) {
        // Not all written yet: this pass reads the same rows again, and sends each port those it
        // has not taken.
        m_unwritten.reset();
    }
    const platform::database::BoundQuery window = TimeWindowTerms(config.start, config.end);
    try {
        if (!config.dynamicUpdate()) {
            read(window);
            return std::nullopt;
        }
        const std::int64_t newest = newestStored();
        read(m_follow.passTerms(window, newest));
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
        [&](const platform::database::BoundQuery& terms) { RetrieveAllSamples(archive, query(terms), rows, RowsPerPage()); });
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
    if (sent && newest)
        PassSent(*newest);
    return sent;
}

bool CWindowedPortOutput::ExportPass(const CPortOutputConfig& config, const std::vector<PassRow>& rows,
                                     const RecordBuilder& build) {
    const bool dynamic = config.dynamicUpdate();
    std::vector<const PassRow*> fresh;
    for (const PassRow& row : rows) {
        // The window restarts at the second of the last row sent: skip what was sent then.
        if (!dynamic || !m_exported.alreadyExported(row.windowTime, row.windowKey))
            fresh.push_back(&row);
    }
    if (!dynamic && fresh.empty())
        PostNoData();

    const bool footerWanted = !dynamic || TakeFooterRequest();
    const std::wstring headerKey = FrameworkString(kPassHeaderString);
    const std::wstring footerKey = FrameworkString(kPassFooterString);
    int footerResult = 0;
    // Under a moving window a port that refuses a row gets no later row of the pass, so its rows
    // stay in order; the rows it missed are sent again by the next pass, while those a port took are
    // not sent to it again.
    bool rowsLeft = false;
    std::vector<std::pair<std::wstring, std::wstring>> taken;
    for (const auto& [name, talker] : OpenedPorts()) {
        const CPortStateAndOutputFormat* port = config.ports.find(name);
        if (!port)
            continue; // left the settings while the export runs: no templates
        int result = 0;
        if ((!dynamic || !m_headerSent) && !port->header.empty()) {
            const OutputRecord header = build(nullptr, port->header, port->useUSLocale).value_or(OutputRecord());
            if (!Send(header, *talker, name, headerKey, OleDateTime::now(), result))
                return false;
        }
        bool refused = false;
        for (const PassRow* row : fresh) {
            if (dynamic && m_takenAhead.count({name, row->windowKey}))
                continue;
            if (refused) {
                rowsLeft = true;
                continue;
            }
            const auto record = build(row, port->recordTemplate, port->useUSLocale);
            if (record && !record->segments().empty()) {
                if (!Send(*record, *talker, name, row->reportKey, row->reportTime, result))
                    return false;
                refused = dynamic && result == 0;
            }
            if (refused) {
                rowsLeft = true;
            } else if (dynamic) {
                taken.emplace_back(name, row->windowKey);
                m_marks[name] = talker->outputTaken();
            }
            std::this_thread::yield();
        }
        if (footerWanted && !port->footer.empty()) {
            const OutputRecord footer = build(nullptr, port->footer, port->useUSLocale).value_or(OutputRecord());
            if (!Send(footer, *talker, name, footerKey, OleDateTime::now(), footerResult))
                return false;
        }
    }
    m_headerSent = true;
    if (dynamic && footerWanted)
        SetFooterDone(footerResult != 0);
    PostStatus(kIdleText);

    m_rowsLeft = rowsLeft;
    m_unwritten.reset();
    if (dynamic) {
        m_takenAhead.insert(taken.begin(), taken.end());
        if (!rowsLeft) {
            m_unwritten.emplace();
            for (const PassRow* row : fresh)
                m_unwritten->rows.emplace_back(row->windowTime, row->windowKey);
        }
    }
    return true;
}

void CWindowedPortOutput::PassSent(std::int64_t newest) {
    if (!m_unwritten)
        return;
    m_unwritten->newest = newest;
    SettlePass();
}

bool CWindowedPortOutput::SettlePass() {
    if (!m_unwritten || !m_unwritten->newest)
        return false;
    for (const auto& [name, talker] : OpenedPorts()) {
        const auto mark = m_marks.find(name);
        if (!PortHasWritten(name, *talker, mark == m_marks.end() ? 0 : mark->second))
            return false;
    }
    for (const auto& [time, key] : m_unwritten->rows)
        m_exported.markExported(time, key);
    if (!m_unwritten->rows.empty())
        SetFilterTime(0, m_exported.boundary());
    m_follow.passDone(*m_unwritten->newest);
    m_takenAhead.clear();
    m_marks.clear();
    m_unwritten.reset();
    return true;
}
