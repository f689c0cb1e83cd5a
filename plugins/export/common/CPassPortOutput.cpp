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
    m_behind.clear();
    m_readingAll = true;
}

bool CPassPortOutput::SettleLastPass() {
    if (m_unwritten && !SettlePass()) {
        // Not all written yet: this pass reads the same rows again, and sends each port those it
        // has not taken.
        m_unwritten.reset();
    }
    m_readingAll = m_behind.empty() || BehindPortCanTake();
    return m_readingAll;
}

bool CPassPortOutput::BehindPortCanTake() {
    for (const auto& [name, talker] : OpenedPorts()) {
        const auto behind = m_behind.find(name);
        if (behind == m_behind.end())
            continue;
        if (!behind->second)
            return true; // opened since
        const Refused& refused = *behind->second;
        int result = 0;
        if (!Send(refused.record, *talker, name, refused.reportKey, refused.reportTime, result))
            return false;
        if (result != 0) {
            m_takenAhead.emplace(name, refused.windowKey);
            m_marks[name] = talker->outputTaken();
            behind->second.reset();
            return true;
        }
    }
    return false;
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
    int footerResult = 0;
    bool rowsLeft = false;
    std::vector<std::pair<std::wstring, std::wstring>> taken;
    std::set<std::wstring> open;
    for (const auto& [name, talker] : OpenedPorts()) {
        open.insert(name);
        // A port behind gets nothing of a pass that read only new rows: its rows go in order.
        if (dynamic && !m_readingAll && m_behind.count(name)) {
            rowsLeft = true;
            continue;
        }
        if (!SendToPort(config, name, *talker, fresh, build, footerWanted, footerResult, rowsLeft, taken))
            return false;
    }
    if (dynamic) {
        // A port of the settings not open yet waits for every row; it gets them once it opens.
        for (const auto& [name, port] : config.ports) {
            if (!open.count(name) && (!fresh.empty() || m_behind.count(name))) {
                m_behind.try_emplace(name);
                rowsLeft = true;
            }
        }
    }
    if (dynamic && footerWanted)
        SetFooterDone(footerResult != 0);
    PostStatus(kIdleText);

    m_unwritten.reset();
    if (dynamic) {
        m_takenAhead.insert(taken.begin(), taken.end());
        if (!rowsLeft && m_readingAll) {
            m_unwritten.emplace();
            for (const PassRow* row : fresh)
                m_unwritten->rows.emplace_back(row->windowTime, row->windowKey);
        }
    }
    return true;
}

bool CPassPortOutput::SendToPort(const CPortOutputConfig& config, const std::wstring& name,
                                 HVXCMN::IPortTalker& talker, const std::vector<const PassRow*>& fresh,
                                 const RecordBuilder& build, bool footerWanted, int& footerResult, bool& rowsLeft,
                                 std::vector<std::pair<std::wstring, std::wstring>>& taken) {
    const CPortStateAndOutputFormat* port = config.ports.find(name);
    if (!port)
        return true; // left the settings while the export runs: no templates
    const bool dynamic = config.dynamicUpdate();
    int result = 0;
    if ((!dynamic || !m_headed.count(name)) && !port->header.empty()) {
        const OutputRecord header = build(nullptr, port->header, port->useUSLocale).value_or(OutputRecord());
        if (!Send(header, talker, name, FrameworkString(kPassHeaderString), OleDateTime::now(), result))
            return false;
    }
    m_headed.insert(name);
    // Under a moving window a port that refuses a row gets no later row of the pass, so its rows stay
    // in order; the rows it missed are sent again by a later pass, while those a port took are not
    // sent to it again.
    bool refused = false;
    for (const PassRow* row : fresh) {
        if (dynamic && m_takenAhead.count({name, row->windowKey}))
            continue;
        if (refused) {
            rowsLeft = true;
            continue;
        }
        auto record = build(row, port->recordTemplate, port->useUSLocale);
        if (record && !record->segments().empty()) {
            if (!Send(*record, talker, name, row->reportKey, row->reportTime, result))
                return false;
            refused = dynamic && result == 0;
        }
        if (refused) {
            rowsLeft = true;
            m_behind[name] = Refused{row->windowKey, row->reportKey, row->reportTime, std::move(*record)};
        } else if (dynamic) {
            taken.emplace_back(name, row->windowKey);
            m_marks[name] = talker.outputTaken();
        }
        std::this_thread::yield();
    }
    // Every row of a pass that read them all taken: the port has caught up.
    if (dynamic && !refused && m_readingAll)
        m_behind.erase(name);
    if (footerWanted && !port->footer.empty()) {
        const OutputRecord footer = build(nullptr, port->footer, port->useUSLocale).value_or(OutputRecord());
        if (!Send(footer, talker, name, FrameworkString(kPassFooterString), OleDateTime::now(), footerResult))
            return false;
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
