#include "plugins/export/common/CPassPortOutput.h"

#include "plugins/framework/FrameworkResources.h"

#include "appcore/instruments/InstrumentManager.h"
#include "hvxports/IPortTalker.h"
#include "viscocommon/CViscoException.h"

#include <algorithm>
#include <thread>

namespace {

// The framework's row keys of a header and a footer.
constexpr unsigned kPassHeaderString = 249;
constexpr unsigned kPassFooterString = 250;

// Under a moving window, the list's line of a row (known by its window key and time) on a port: what
// became of the row there (waiting, refused, placed) takes one line, the latest status replacing the
// one before.
std::wstring LineOf(bool dynamic, const std::wstring& port, const std::wstring& windowKey,
                    const OleDateTime& windowTime) {
    if (!dynamic)
        return {};
    return port + L'\n' + windowKey + L'\n' + std::to_wstring(windowTime.value());
}

} // namespace

void CPassPortOutput::ReportException(CViscoException& error) {
    GetInstrumentManager()->reportError(&error);
}

bool CPassPortOutput::AlreadyExported(const PassRow&) const {
    return false;
}

void CPassPortOutput::ExportRestarted() {
    m_taken.clear();
    m_listedWaiting.clear();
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
        if (!Send(refused.record, *talker, name, refused.reportKey, refused.reportTime, refused.line, result))
            return false;
        if (result != 0) {
            m_taken[name].upTo = refused.order;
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

    // The last row the read placed: what a port took whole of the read, the ports take up to it.
    std::int64_t readEnd = -1;
    for (const PassRow& row : rows)
        readEnd = std::max(readEnd, row.placed);

    const bool footerWanted = !dynamic || TakeFooterRequest();
    int footerResult = 0;
    bool rowsLeft = false;
    std::set<std::wstring> open;
    for (const auto& [name, talker] : OpenedPorts()) {
        open.insert(name);
        // A port behind gets nothing of a pass that read only new rows: its rows go in order.
        if (dynamic && !m_readingAll && m_behind.count(name)) {
            rowsLeft = true;
            continue;
        }
        if (!SendToPort(config, name, *talker, fresh, readEnd, build, footerWanted, footerResult, rowsLeft))
            return false;
    }
    for (const auto& [name, port] : config.ports) {
        if (open.count(name)) {
            m_listedWaiting.erase(name);
            continue;
        }
        if (!dynamic) {
            // A fixed pass keeps nothing for a port that is not open.
            for (const PassRow* row : fresh)
                PostRow(MakeRow({row->reportKey, name, text(kUnableToSendText)}, row->reportTime));
            continue;
        }
        // A port of the settings not open yet waits for every row; it gets them once it opens.
        // Meanwhile they are listed as waiting for it, each once.
        if (!fresh.empty() || m_behind.count(name)) {
            m_behind.try_emplace(name);
            rowsLeft = true;
        }
        std::int64_t& listed = m_listedWaiting.try_emplace(name, -1).first->second;
        for (const PassRow* row : fresh) {
            if (row->placed > listed)
                PostRow(MakeRow({row->reportKey, name, text(kWaitingText)}, row->reportTime,
                                LineOf(dynamic, name, row->windowKey, row->windowTime)));
        }
        listed = std::max(listed, readEnd);
    }
    if (dynamic && footerWanted)
        SetFooterDone(footerResult != 0);
    PostStatus(kIdleText);

    m_unwritten.reset();
    if (dynamic) {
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
                                 std::int64_t readEnd, const RecordBuilder& build, bool footerWanted,
                                 int& footerResult, bool& rowsLeft) {
    const CPortStateAndOutputFormat* port = config.ports.find(name);
    if (!port)
        return true; // left the settings while the export runs: no templates
    const bool dynamic = config.dynamicUpdate();
    int result = 0;
    if ((!dynamic || !m_headed.count(name)) && !port->header.empty()) {
        const OutputRecord header = build(nullptr, port->header, port->useUSLocale).value_or(OutputRecord());
        if (!Send(header, talker, name, FrameworkString(kPassHeaderString), OleDateTime::now(), {}, result))
            return false;
    }
    m_headed.insert(name);
    // Under a moving window a port that refuses a row gets no later row of the pass, so its rows stay
    // in order; the rows it missed are sent again by a later pass, while those a port took are not
    // sent to it again. It gets first the rest of the read it refused a row of, then the rows placed
    // after that read, each in the order read: what it took stays a mark.
    TakenMark* const mark = dynamic ? &m_taken[name] : nullptr;
    bool refused = false;
    for (const bool restOfRead : {true, false}) {
        if (!dynamic && restOfRead)
            continue;
        std::optional<ReadOrder> last; // the last row taken of the rows after the mark's read
        for (const PassRow* row : fresh) {
            if (dynamic && (mark->took(*row) || mark->inRead(*row) != restOfRead))
                continue;
            if (refused) {
                rowsLeft = true;
                continue;
            }
            auto record = build(row, port->recordTemplate, port->useUSLocale);
            if (record && !record->segments().empty()) {
                if (!Send(*record, talker, name, row->reportKey, row->reportTime,
                          LineOf(dynamic, name, row->windowKey, row->windowTime), result))
                    return false;
                refused = dynamic && result == 0;
            }
            if (refused) {
                rowsLeft = true;
                m_behind[name] =
                    Refused{row->order, row->reportKey, row->reportTime,
                            LineOf(dynamic, name, row->windowKey, row->windowTime), std::move(*record)};
                if (!restOfRead) {
                    // The rest of the mark's read was taken: this read is the one refused.
                    mark->through = std::max(mark->through, mark->readEnd);
                    mark->readEnd = readEnd;
                    mark->upTo = last;
                }
            } else if (dynamic) {
                (restOfRead ? mark->upTo : last) = row->order;
                m_marks[name] = talker.outputTaken();
            }
            std::this_thread::yield();
        }
    }
    if (dynamic && !refused) {
        // Every row of the read taken.
        mark->through = std::max({mark->through, mark->readEnd, readEnd});
        mark->readEnd = mark->through;
        mark->upTo.reset();
        // Every row of a pass that read them all taken: the port has caught up.
        if (m_readingAll)
            m_behind.erase(name);
    }
    if (footerWanted && !port->footer.empty()) {
        const OutputRecord footer = build(nullptr, port->footer, port->useUSLocale).value_or(OutputRecord());
        if (!Send(footer, talker, name, FrameworkString(kPassFooterString), OleDateTime::now(), {},
                  footerResult))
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
    m_taken.clear();
    m_marks.clear();
    m_unwritten.reset();
    return true;
}
