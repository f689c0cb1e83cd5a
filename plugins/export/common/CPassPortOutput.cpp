#include "plugins/export/common/CPassPortOutput.h"

#include "plugins/framework/FrameworkResources.h"

#include "appcore/instruments/InstrumentManager.h"
#include "hvxports/IPortTalker.h"
#include "viscocommon/CViscoException.h"

#include <thread>

namespace {

// The framework's row keys of a header and a footer.
constexpr unsigned kPassHeaderString = 249;
constexpr unsigned kPassFooterString = 250;

} // namespace

void CPassPortOutput::ReportException(CViscoException& error) {
    GetInstrumentManager()->reportError(&error);
}

bool CPassPortOutput::AlreadyExported(const PassRow&) const {
    return false;
}

void CPassPortOutput::ExportRestarted() {
    m_takenAhead.clear();
    m_unwritten.reset();
    m_marks.clear();
}

void CPassPortOutput::SettleLastPass() {
    if (m_unwritten && !SettlePass()) {
        // Not all written yet: this pass reads the same rows again, and sends each port those it
        // has not taken.
        m_unwritten.reset();
    }
}

bool CPassPortOutput::ExportPass(const CPortOutputConfig& config, const std::vector<PassRow>& rows,
                                 const RecordBuilder& build) {
    const bool dynamic = config.dynamicUpdate();
    std::vector<const PassRow*> fresh;
    for (const PassRow& row : rows) {
        if (!dynamic || !AlreadyExported(row))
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

void CPassPortOutput::PassSent(PassFollowed followed) {
    if (!m_unwritten)
        return;
    m_unwritten->followed = std::move(followed);
    SettlePass();
}

bool CPassPortOutput::SettlePass() {
    if (!m_unwritten || !m_unwritten->followed)
        return false;
    for (const auto& [name, talker] : OpenedPorts()) {
        const auto mark = m_marks.find(name);
        if (!PortHasWritten(name, *talker, mark == m_marks.end() ? 0 : mark->second))
            return false;
    }
    m_unwritten->followed(m_unwritten->rows);
    m_takenAhead.clear();
    m_marks.clear();
    m_unwritten.reset();
    return true;
}
