/*
 * Sends export records to the ports named in the settings from a worker thread and lists the
 * outcome in a window. RestartExport stops the worker, opens the ports anew and resets the
 * bookkeeping; Refresh then asks for a pass, in which the worker retries missing ports, finishes
 * half-sent records and calls UpdateExport. Worker and port callbacks never touch the view: they
 * queue rows, status texts and port events and post a message, and onMessage shows them. The
 * settings lock is held for a whole pass, so it must be released before the worker is joined.
 * Where both are needed, it is taken before the state lock.
 */
#include "plugins/framework/CASCIIPortOutput.h"

#include "plugins/framework/AnalysisException.h"
#include "plugins/framework/CAnalysisTable.h"
#include "plugins/framework/CExportConfigAction.h"
#include "plugins/framework/FrameworkResources.h"
#include "plugins/framework/SampleFilters.h"

#include "appcore/database/AnalysisArchive.h"
#include "appcore/frames/CChildFrame.h"
#include "appcore/instruments/InstrumentManager.h"
#include "framework/InterimPortManager.h"
#include "hvxports/HVXPortType.h"
#include "hvxports/IPortManager.h"
#include "hvxports/IPortTalker.h"
#include "platform/system/Format.h"
#include "platform/ui/CStatusBar.h"
#include "platform/ui/CWaitCursor.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ResourceModuleScope.h"
#include "viscocommon/ArchiveException.h"
#include "viscocommon/ExceptionInfo.h"
#include "viscocommon/InvalidException.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <locale>
#include <unistd.h>

namespace ui = platform::ui;
namespace msg = platform::messages;

namespace {

// Ids of texts loaded through FrameworkString or FrameworkMessage. The ones given to ask() get the
// export's name as their only argument, so a text used there can't expect more.
constexpr unsigned kSaveQuestion = 102;
constexpr unsigned kSampleIdHeading = 103;
constexpr unsigned kPortUnavailable = 232;
constexpr unsigned kPortHeading = 234;
constexpr unsigned kStatusHeading = 235;
constexpr unsigned kPortInUse = 241;
constexpr unsigned kFooterQuestion = 252;
constexpr unsigned kSendingQuestion = 253;
constexpr unsigned kNoData = 254;
constexpr unsigned kStoredPortSkipped = 260;
constexpr unsigned kStoredPortBadType = 261;
constexpr unsigned kStoredPortBadName = 262;
constexpr unsigned kPortUnavailableBecause = 271;
constexpr unsigned kFolderMissing = 272;
constexpr unsigned kNoPermission = 273;
constexpr unsigned kNotRegularFile = 274;
constexpr unsigned kPortCannotWrite = 290;
constexpr unsigned kPortWritesAgain = 291;
constexpr unsigned kDiskFull = 292;
constexpr unsigned kFileTooLarge = 293;
constexpr unsigned kSystemReports = 294;
constexpr unsigned kPortObtainedWrites = 302;

// Status and label texts of an export module, by index.
constexpr unsigned kTextIds[] = {236, 237, 295, 242, 243};
// The status message's index of the text PostStatusText keeps.
constexpr msg::WPARAM kPostedStatus = 1000;

// Positive days go back in time: 45000.5 shifted by 2 gives 44998.5. The status is carried over
// unchanged.
OleDateTime shiftedByDays(const OleDateTime& time, double days) {
    return OleDateTime(time.value() - days, time.status());
}

} // namespace

// Looks for a reason why a file port can't be written, without opening or creating the file. An
// empty result means that none of these checks found one, not that a write will succeed.
std::wstring FilePortProblem(const std::wstring& path) {
    namespace fs = std::filesystem;
    const fs::path file(path);
    fs::path folder = file.parent_path();
    // A bare name such as "out.txt" has an empty parent path, which is_directory would reject; the
    // file then belongs to the current folder.
    if (folder.empty())
        folder = ".";
    std::error_code error;
    if (!fs::is_directory(folder, error))
        return FrameworkMessage(kFolderMissing, {folder.wstring()});
    // symlink_status does not follow links, so a link is reported as not being a regular file even
    // when its target is one.
    const fs::file_status status = fs::symlink_status(file, error);
    const bool exists = fs::exists(status);
    if (exists && !fs::is_regular_file(status))
        return FrameworkString(kNotRegularFile);
    // The file is appended to, or made in its folder.
    const std::string target = exists ? file.string() : folder.string();
    // An existing file needs write permission itself; a new one needs write and search permission
    // on its folder. Other errno values are passed over here, so the caller falls back to its
    // general text.
    if (::access(target.c_str(), exists ? W_OK : (W_OK | X_OK)) != 0 && (errno == EACCES || errno == EROFS ||
                                                                           errno == EPERM))
        return FrameworkMessage(kNoPermission, {exists ? file.wstring() : folder.wstring()});
    return {};
}

namespace {

// Why the port cannot write, in the user's language.
std::wstring PortWriteProblem(const std::wstring& port, const std::error_code& cause, bool opening) {
    // An error number has its errno meaning only in these two categories; a code of another
    // category with the same value must not be taken for a full disk.
    if (cause.category() == std::generic_category() || cause.category() == std::system_category()) {
        switch (cause.value()) {
        case ENOSPC:
        case EDQUOT:
            return FrameworkString(kDiskFull);
        case EFBIG:
            return FrameworkString(kFileTooLarge);
        case EACCES:
        case EPERM:
        case EROFS:
            return FrameworkMessage(kNoPermission, {port});
        default:
            break;
        }
    }
    // A file that cannot be opened: its folder gone, or no regular file in its place.
    if (const std::wstring why = opening ? FilePortProblem(port) : std::wstring(); !why.empty())
        return why;
    // Last resort: the system's own message, converted from UTF-8.
    return FrameworkMessage(kSystemReports, {platform::format::utf8ToWide(cause.message())});
}

} // namespace

CASCIIPortOutput::CASCIIPortOutput(std::wstring type, std::wstring name, std::unique_ptr<CPortOutputConfig> settings)
    : m_type(std::move(type)), m_name(std::move(name)), m_settings(std::move(settings)) {
    // Replacing null settings with default ones lets the other methods use m_settings without a
    // test.
    if (!m_settings)
        m_settings = std::make_unique<CPortOutputConfig>();
    // The handler captures this, so the window must not outlive the object; the destructor
    // destroys it.
    m_window = msg::createWindow([this](msg::Window, msg::UINT message, msg::WPARAM wParam, msg::LPARAM) {
        return onMessage(message, wParam);
    });
    // The position in kTextIds is the index that text() and PostStatus use, so a zero id still
    // takes its place, with an empty text.
    for (unsigned id : kTextIds)
        m_texts.push_back(id ? FrameworkString(id) : std::wstring());
}

// The order matters: the worker uses the ports and posts to the window, so it ends first. The port
// watcher posts to the window too, so it is removed before the window is destroyed.
CASCIIPortOutput::~CASCIIPortOutput() {
    stopWorker();
    m_frame.Close();
    ReleasePorts();
    msg::destroyWindow(m_window);
}

// Must not be called from the worker or with m_settingsLock held: Join waits for a worker that may
// itself be waiting for that lock. The event is reset afterwards so that a later worker doesn't
// stop at once.
void CASCIIPortOutput::stopWorker() {
    m_stop.set();
    m_worker.Join();
    m_stop.reset();
}

// Appends copies of the columns, leaving what the caller's array already holds; later changes to
// m_columns don't reach them.
void CASCIIPortOutput::GetDataTypes(ArrayOfDataTypeInfo& out) {
    std::lock_guard lock(m_settingsLock);
    out.reserve(out.size() + m_columns.size());
    for (const auto& column : m_columns)
        out.push_back(std::make_unique<DataTypeInfo>(*column));
}

// Does nothing without a view. The request flag is set before Start, so that the pass finds it
// whether the worker is new or already running.
void CASCIIPortOutput::Refresh() {
    {
        std::lock_guard settingsLock(m_settingsLock);
        if (!m_view)
            return;
        std::lock_guard stateLock(m_stateLock);
        m_state.updateRequested = true;
    }
    m_worker.Start([this] { m_stop.reset(); }, [this] { workerMain(); });
}

// Each turn looks after the ports; an export pass runs only on request or, for a moving window,
// once kUpdatePeriod has gone by since the last pass. The loop ends on a stop, or when a fixed
// range has made its pass and no late port is left to watch.
void CASCIIPortOutput::workerMain() {
    auto t0 = std::chrono::steady_clock::now();
    while (!m_stop.waitUntil(std::chrono::steady_clock::now())) {
        bool goOn = true;
        bool stopped = false; // seen by the pass, which took the stop event
        {
            // Held through the whole pass, so the settings can't change under it. Methods called
            // below, such as SetFilterTime, lock it again on this thread, so the mutex has to be
            // recursive.
            std::lock_guard settingsLock(m_settingsLock);
            ReconnectPorts();
            TellPortsWritten();
            const bool dynamic = m_settings->dynamicUpdate();
            // A fixed range's worker stays only to see the ports obtained by its pass write.
            goOn = dynamic || !m_obtainedLate.empty();
            std::unique_lock stateLock(m_stateLock);
            const bool timed = dynamic && std::chrono::steady_clock::now() - t0 > kUpdatePeriod;
            if (timed || m_state.updateRequested) {
                // Only a timed pass moves the end of the range to the present; a requested one
                // uses the end already set.
                if (!m_state.updateRequested && dynamic)
                    SetFilterTime(1, OleDateTime::now());
                m_state.updateRequested = false;
                // Released while the pass runs, because QueryClose copies the state on the user's
                // thread and must not wait for a long export.
                stateLock.unlock();
                bool result = true;
                // When RetryPorts returns false the update is skipped but result stays true, so
                // that isn't taken for a stop. Unfinished records go before UpdateExport, or new
                // output would land in the middle of an old record.
                if (RetryPorts() && (result = FinishRecords())) {
                    stateLock.lock();
                    m_state.updating = true;
                    stateLock.unlock();
                    result = UpdateExport();
                    stateLock.lock();
                    m_state.updating = false;
                    stateLock.unlock();
                }
                ++m_passes;
                stopped = !result;
                // A fixed range makes one update per refresh.
                goOn = result && (m_settings->dynamicUpdate() || !m_obtainedLate.empty());
                // The period counts from the end of the pass, so a slow export isn't followed at
                // once by another.
                t0 = std::chrono::steady_clock::now();
            }
        }
        if (stopped)
            break;
        if (!goOn) {
            // A refresh asked for while the pass ran is a pass of its own.
            if (m_worker.EndUnless([this] {
                    std::lock_guard stateLock(m_stateLock);
                    return m_state.updateRequested;
                }))
                break;
        } else if (m_stop.waitFor(kPassInterval)) {
            break;
        }
    }
}

// An export not started yet is restarted first, so columns and ports exist before the frame opens
// and triggers the refresh.
platform::ui::CWnd* CASCIIPortOutput::OpenView() {
    ui::ResourceModuleScope resources(FrameworkModule());
    ui::CWaitCursor wait;
    if (!m_settings->started())
        RestartExport();
    return m_frame.Open(this, WindowTitle(), m_view, [this] { Refresh(); });
}

// There is one configuration action, at index 0; any other index throws InvalidException.
Action* CASCIIPortOutput::CreateConfigAction(int index) {
    if (index != 0)
        throw InvalidException();
    return new CExportConfigAction(*this);
}

std::wstring CASCIIPortOutput::GetConfiguration() {
    std::lock_guard lock(m_settingsLock);
    return m_settings->ToString();
}

bool CASCIIPortOutput::IsAutoUpdate() {
    std::lock_guard lock(m_settingsLock);
    return m_settings->dynamicUpdate();
}

// Ports refused by FromString are left for the error monitor, one report for each, made after the
// settings lock is released.
void CASCIIPortOutput::SetConfiguration(std::wstring configuration) {
    std::vector<RefusedPort> refused;
    {
        std::lock_guard lock(m_settingsLock);
        refused = m_settings->FromString(configuration);
    }
    for (const RefusedPort& port : refused) {
        const unsigned why = port.reason == RefusedPort::Reason::badType ? kStoredPortBadType : kStoredPortBadName;
        ReportError(FrameworkMessage(kStoredPortSkipped, {port.name, FrameworkString(why)}));
    }
}

CASCIIPortOutput::StateFlags CASCIIPortOutput::copyState() {
    std::lock_guard lock(m_stateLock);
    return m_state;
}

bool CASCIIPortOutput::anyOpenPortHasFooter() const {
    std::lock_guard lock(m_portsLock);
    for (const auto& [name, talker] : m_portMap) {
        const CPortStateAndOutputFormat* port = m_settings->ports.find(name);
        if (port && !port->footer.empty())
            return true;
    }
    return false;
}

// The resource scope makes the framework's texts available whatever module is current. The text is
// formatted with the export's name.
int CASCIIPortOutput::ask(unsigned stringId, ui::UINT flags) {
    ui::ResourceModuleScope resources(FrameworkModule());
    return ui::AfxMessageBox(FrameworkMessage(stringId, {m_name}), flags);
}

// Returns true to keep the window open. Answering yes to the footer question also keeps it open,
// since the worker still has to send the footer; answering yes to the sending question lets it
// close.
bool CASCIIPortOutput::QueryClose() {
    // The flags are copied and the lock released before any question: the worker takes the state
    // lock in every pass and must not wait for the user.
    const StateFlags state = copyState();
    const bool footerHandled = state.footerRequested || state.footerDone;
    if (state.updating && !footerHandled)
        return ask(kSendingQuestion, ui::MB_YESNO | ui::MB_ICONQUESTION | ui::MB_DEFBUTTON2) != ui::IDYES;
    // The port map and the settings change only while the worker is stopped, on this thread.
    if (m_settings->dynamicUpdate() && anyOpenPortHasFooter() && !footerHandled) {
        if (ask(kFooterQuestion, ui::MB_YESNO | ui::MB_ICONQUESTION) == ui::IDYES) {
            {
                std::lock_guard lock(m_stateLock);
                m_state.footerRequested = true;
                // Without this the worker would leave the footer until its next timed pass.
                m_state.updateRequested = true;
            }
            return true;
        }
        return KeepForUnwrittenOutput();
    }
    if (state.footerRequested && !state.footerDone)
        return ask(kSendingQuestion, ui::MB_YESNO | ui::MB_ICONQUESTION | ui::MB_DEFBUTTON2) != ui::IDYES;
    return KeepForUnwrittenOutput();
}

bool CASCIIPortOutput::KeepForUnwrittenOutput() {
    // What a port waits to write goes with it when the export closes, and a window opened later
    // starts anew: the user decides, the window staying open by default.
    bool unwritten = m_restWaiting;
    std::vector<std::pair<std::wstring, HVXCMN::IPortTalker*>> ports;
    {
        std::lock_guard lock(m_portsLock);
        // Copied so that the talkers are asked without the ports lock held.
        ports = m_portMap;
    }
    for (const auto& [name, talker] : ports)
        unwritten = unwritten || talker->outputWritten() < talker->outputTaken();
    return unwritten && ask(kSendingQuestion, ui::MB_YESNO | ui::MB_ICONQUESTION | ui::MB_DEFBUTTON2) != ui::IDYES;
}

// 0 sets the start and 1 the end of the range; other values are ignored.
void CASCIIPortOutput::SetFilterTime(int which, const OleDateTime& time) {
    std::lock_guard lock(m_settingsLock);
    if (which == 0 || which == 1)
        SetFilterTimeText(which == 0 ? m_settings->start : m_settings->end, time);
}

// Must run on the thread that owns the view, without the settings lock held, because it joins the
// worker. It sends nothing itself; a Refresh has to follow.
void CASCIIPortOutput::RestartExport() {
    {
        std::lock_guard lock(m_settingsLock);
        if (m_settings->dynamicUpdate()) {
            MovingWindowEnds();
            const OleDateTime now = OleDateTime::now();
            // With previous samples hidden the range starts now; otherwise it reaches back by the
            // window, so a window of 2 days starts 2 days ago.
            SetFilterTime(0, m_settings->hidePreviousSamples() ? now : shiftedByDays(now, m_settings->window));
            SetFilterTime(1, now);
        }
    }
    stopWorker();
    {
        std::lock_guard lock(m_settingsLock);
        ExportRestarted();
    }
    // Rows of the stopped worker must not enter the rebuilt table. Their messages may still
    // arrive; Take then finds nothing and onMessage returns 0.
    m_pendingRows.Clear();
    {
        std::lock_guard lock(m_settingsLock);
        m_refusalsListed.clear();
        // The rest of a record still goes to a port the settings keep.
        std::erase_if(m_unfinished, [&](const auto& entry) { return !m_settings->ports.find(entry.first); });
        m_restWaiting = !m_unfinished.empty();
        m_columns.clear();
        ui::ResourceModuleScope resources(FrameworkModule());
        BuildColumns(m_columns);
        // The ports are released before they are opened again: OpenPort refuses a watched port
        // whose options differ, and this export's own watcher could otherwise block its changed
        // settings.
        ReleasePorts();
        m_obtainedLate.clear();
        OpenPorts();
    }
    // The ports are opened anew: one that still cannot write says so again.
    m_portProblems.clear();
    {
        std::lock_guard lock(m_failingLock);
        m_failing.clear();
    }
    m_waitingLines.clear();
    // Follows BuildColumns, since the table has to be made from the new columns.
    if (m_view)
        m_view->RebuildTable();
    m_settings->setFlag(CPortOutputConfig::kStarted, true);
}

// The order is relied on elsewhere: Send fills id, port and status in this order, and the waiting
// lines read the port from column 1 and the status from column 2.
void CASCIIPortOutput::BuildColumns(ArrayOfDataTypeInfo& columns) {
    for (unsigned id : {kSampleIdHeading, kPortHeading, kStatusHeading})
        columns.push_back(std::make_unique<DataTypeInfo>(FrameworkString(id), std::wstring()));
}

HVXCMN::IPortManager& CASCIIPortOutput::PortManager() {
    return ORVANTA_CMN::GetPortManager();
}

void CASCIIPortOutput::ReportError(const std::wstring& reason) {
    ExceptionInfo info;
    info.reason = reason;
    info.instrumentType = m_type;
    // The error concerns a port and not a sample, so the sample fields are filled with a
    // placeholder.
    info.instrument = info.sampleID = info.technician = L"N/A";
    AnalysisException error(info);
    GetInstrumentManager()->reportError(&error);
}

// Clearing the list first lets a port that is still missing after a restart be reported again,
// even for the same reason.
void CASCIIPortOutput::OpenPorts() {
    m_missingPorts.clear();
    for (const auto& [name, port] : m_settings->ports)
        OpenPort(name, *port);
}

// Adds the port to m_portMap, or records why it couldn't be had. It is called again on retries, so
// a reason is reported only when it differs from the last one.
void CASCIIPortOutput::OpenPort(const std::wstring& name, const CPortStateAndOutputFormat& port) {
    HVXCMN::IPortManager& manager = PortManager();
    std::wstring reason;
    std::wstring current;
    manager.getPortState(name, current);
    // Options that differ don't matter while nobody watches the port, as they are then set below.
    // With a watcher present, setting them would change the port for its other user.
    if (current != port.portOptions && manager.getWatcherCount(name) > 0) {
        reason = FrameworkMessage(kPortInUse, {name, current});
        // Makes one line of the text, as the port's state may hold tabs and line breaks: "a\tb\nc"
        // becomes "ab c".
        std::erase(reason, L'\t');
        std::replace(reason.begin(), reason.end(), L'\n', L' ');
    } else {
        HVXCMN::IPortTalker* talker = nullptr;
        try {
            talker = manager.openPort(name, HVXCMN::HVXPortType(port.portType), m_portWatcher, unsigned(-1));
            manager.setPortState(name, port.portOptions);
        } catch (const std::exception&) {
            // A port that fails to open is reported below like one that refuses.
        }
        if (talker) {
            // The worker adds ports here too, through RetryPorts, so other threads need this lock
            // to read the map. The worker itself reads without it, because other threads change
            // the map only while it is stopped.
            std::lock_guard lock(m_portsLock);
            m_portMap.emplace_back(name, talker);
            return;
        }
        const std::wstring why = port.portType == HVXCMN::HVXPortFile ? FilePortProblem(name) : std::wstring();
        reason = why.empty() ? FrameworkMessage(kPortUnavailable, {name})
                             : FrameworkMessage(kPortUnavailableBecause, {name, why});
    }
    auto missing = std::find_if(m_missingPorts.begin(), m_missingPorts.end(),
                                [&](const auto& entry) { return entry.first == name; });
    // A new entry starts with an empty reason, so the comparison below lets the first report
    // through.
    if (missing == m_missingPorts.end())
        missing = m_missingPorts.insert(m_missingPorts.end(), {name, std::wstring()});
    if (missing->second == reason)
        return; // told already
    missing->second = reason;
    ReportError(reason);
    PostPortOutput({name, PortOutputEvent::Kind::notObtained, {}, false, reason});
}

// Tries the missing ports again and tells whether the pass may go on. It may when no port is
// configured, when at least one is open, or for a moving window.
bool CASCIIPortOutput::RetryPorts() {
    // A copy, because entries are erased from m_missingPorts inside the loop while name still
    // refers to the current one.
    const std::vector<std::pair<std::wstring, std::wstring>> missing = m_missingPorts;
    for (const auto& entry : missing) {
        const std::wstring& name = entry.first;
        const CPortStateAndOutputFormat* port = m_settings->ports.find(name);
        if (!port) {
            std::erase_if(m_missingPorts, [&](const auto& entry) { return entry.first == name; });
            continue;
        }
        OpenPort(name, *port);
        if (hasPort(name)) {
            std::erase_if(m_missingPorts, [&](const auto& entry) { return entry.first == name; });
            // Opening alone isn't announced: TellPortsWritten reports the port once its output has
            // been written.
            m_obtainedLate.insert(name);
        }
    }
    // A moving window's rows wait for the ports that are not open, listed as waiting.
    return m_settings->ports.empty() || !m_portMap.empty() || m_settings->dynamicUpdate();
}

// Reports a late port when it has no unfinished record and has written all it has taken so far. A
// port no longer in the map is dropped without a report.
void CASCIIPortOutput::TellPortsWritten() {
    for (auto late = m_obtainedLate.begin(); late != m_obtainedLate.end();) {
        const auto opened = std::find_if(m_portMap.begin(), m_portMap.end(),
                                         [&](const auto& entry) { return entry.first == *late; });
        if (opened != m_portMap.end() &&
            !PortHasWritten(*late, *opened->second, opened->second->outputTaken())) {
            ++late;
            continue;
        }
        if (opened != m_portMap.end())
            PostPortOutput({*late, PortOutputEvent::Kind::obtained, {}, false, {}});
        late = m_obtainedLate.erase(late);
    }
}

// Asks TCP client ports that aren't logged in to connect again, with growing waits. If the first
// wait is d, the requests come after d, then 2d, then 4d more, up to kLongestReconnectDelay.
void CASCIIPortOutput::ReconnectPorts() {
    HVXCMN::IPortManager& manager = PortManager();
    const auto now = std::chrono::steady_clock::now();
    for (const auto& [name, talker] : m_portMap) {
        const CPortStateAndOutputFormat* port = m_settings->ports.find(name);
        if (!port || port->portType != HVXCMN::HVXPortTCPClient)
            continue;
        // password (masked), password enabled, logged in, ...
        std::wstring state;
        try {
            manager.getPortState(name, state);
        } catch (const std::exception&) {
            continue;
        }
        // Finds the second comma. In "***,1,0,x" it is at index 5, so the login field starts at 6
        // and the request sent below is "***,1,1". With no comma at all, npos + 1 wraps to 0 and
        // the search fails again.
        const std::size_t enabledEnd = state.find(L',', state.find(L',') + 1);
        if (enabledEnd == std::wstring::npos)
            continue;
        if (state.compare(enabledEnd + 1, 2, L"1,") == 0) {
            // Forgetting the port makes the next loss of connection start from the shortest wait
            // again.
            m_reconnects.erase(name);
            continue;
        }
        Reconnect& reconnect = m_reconnects[name];
        // A zero delay marks an entry just made: the port gets one full wait to connect by itself
        // before it is asked.
        if (reconnect.delay.count() == 0) {
            reconnect.delay = kFirstReconnectDelay;
            reconnect.next = now + reconnect.delay;
        }
        if (now < reconnect.next)
            continue;
        try {
            // The masked password keeps the port's own; "1" asks it to connect again.
            manager.setPortState(name, state.substr(0, enabledEnd) + L",1");
        } catch (const std::exception&) {
            // Asked again after the next wait.
        }
        reconnect.delay = std::min(reconnect.delay * 2, kLongestReconnectDelay);
        reconnect.next = now + reconnect.delay;
    }
}

bool CASCIIPortOutput::PortFailing(const std::wstring& name) const {
    std::lock_guard lock(m_failingLock);
    return m_failing.count(name) != 0;
}

// The map is emptied under the lock, and the manager is called after it is released. The talkers
// are not deleted here; only the watcher is removed.
void CASCIIPortOutput::ReleasePorts() {
    HVXCMN::IPortManager& manager = PortManager();
    std::vector<std::pair<std::wstring, HVXCMN::IPortTalker*>> released;
    {
        std::lock_guard lock(m_portsLock);
        released.swap(m_portMap);
    }
    for (const auto& [name, talker] : released)
        manager.removePortWatcher(name, m_portWatcher);
    m_reconnects.clear();
}

bool CASCIIPortOutput::hasPort(const std::wstring& name) const {
    std::lock_guard lock(m_portsLock);
    for (const auto& entry : m_portMap) {
        if (entry.first == name)
            return true;
    }
    return false;
}

// Returns true only if the export was restarted with the new settings. A cancelled sheet, or an
// export already started, gives false.
bool CASCIIPortOutput::RunConfiguration() {
    std::unique_lock lock(m_settingsLock); // no update runs while the sheet is shown
    // Compared with the text after the sheet closes, so the user is asked to save only when
    // something changed. GetConfiguration takes the lock held here a second time.
    const std::wstring before = GetConfiguration();
    {
        // The sheet's pages and dialogs are the framework's, whatever module the caller has current.
        ui::ResourceModuleScope resources(FrameworkModule());
        if (!RunConfigurationSheet(*m_settings))
            return false;
    }
    if (m_settings->started())
        return false; // the edits stay in memory; nothing is saved or restarted
    if (GetConfiguration() != before && ask(kSaveQuestion, ui::MB_YESNO | ui::MB_ICONQUESTION) == ui::IDYES) {
        try {
            SaveConfiguration();
        } catch (const ArchiveException& error) {
            ui::MessageBeep();
            ui::AfxMessageBox(error.getInfo().reason, ui::MB_OK);
        }
    }
    // RestartExport joins the worker, which may be waiting for this lock; keeping it would block
    // both for good.
    lock.unlock();
    RestartExport();
    Refresh();
    return true;
}

void CASCIIPortOutput::SaveConfiguration() {
    GetAnalysisArchive()->saveConfigurationAs(this);
}

// A view other than the current one is ignored. The worker stops before m_view is cleared, and
// from then on Refresh does nothing until a view is open again.
void CASCIIPortOutput::viewDestroyed(AnalysisClient* view) {
    if (m_view != view)
        return;
    stopWorker();
    m_view = nullptr;
    m_frame.Forget();
}

// Makes one cell per column, copied from the column's description. Missing values leave the
// column's own value in the cell, and surplus values are dropped.
std::unique_ptr<CUpdateData> CASCIIPortOutput::MakeRow(const std::vector<CellValue>& values,
                                                       const OleDateTime& time, std::wstring line) const {
    auto row = std::make_unique<CUpdateData>();
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        auto cell = std::make_unique<DataTypeInfo>(*m_columns[i]);
        if (i < values.size())
            cell->value = values[i];
        row->cells.push_back(std::move(cell));
    }
    row->time = time;
    row->window = {m_settings->window, m_settings->windowValid};
    row->line = std::move(line);
    return row;
}

void CASCIIPortOutput::PostRow(std::unique_ptr<CUpdateData> row) {
    // Each message takes one row from the queue, so rows reach the view one at a time on the
    // window's side.
    m_pendingRows.Post(m_window, kNewRowMessage, std::move(row));
    ++m_progress;
}

void CASCIIPortOutput::PostStatus(int textIndex) {
    msg::postMessage(m_window, kStatusTextMessage, msg::WPARAM(textIndex), 0);
}

// Keeps one text only: if two are posted before the first message is handled, both messages show
// the later one.
void CASCIIPortOutput::PostStatusText(std::wstring text) {
    {
        std::lock_guard lock(m_postedStatusLock);
        m_postedStatus = std::move(text);
    }
    msg::postMessage(m_window, kStatusTextMessage, kPostedStatus, 0);
}

void CASCIIPortOutput::PostNoData() {
    msg::postMessage(m_window, kNoDataMessage, 0, 0);
}

int CASCIIPortOutput::SendRecord(const OutputRecord& record, HVXCMN::IPortTalker& talker) {
    ++m_progress;
    return ::SendRecord(record, talker, m_stop);
}

// Sends what is left of a record begun earlier on this port. Returns 1 when nothing is left, 0
// when the port still refuses, and a negative value on a stop.
int CASCIIPortOutput::FinishRecord(const std::wstring& port, HVXCMN::IPortTalker& talker) {
    const auto unfinished = m_unfinished.find(port);
    if (unfinished == m_unfinished.end())
        return 1;
    OutputRecord rest;
    const int result = ::SendRecord(unfinished->second, talker, m_stop, &rest);
    if (result == 1)
        m_unfinished.erase(unfinished);
    else if (!rest.segments().empty())
        unfinished->second = std::move(rest);
    m_restWaiting = !m_unfinished.empty();
    return result;
}

// A port that refuses doesn't hold up the others; only a stop ends the loop.
bool CASCIIPortOutput::FinishRecords() {
    for (const auto& [name, talker] : m_portMap) {
        if (FinishRecord(name, *talker) < 0)
            return false;
    }
    return true;
}

bool CASCIIPortOutput::PortHasWritten(const std::wstring& port, HVXCMN::IPortTalker& talker,
                                      std::uint64_t mark) const {
    return !m_unfinished.count(port) && talker.outputWritten() >= mark;
}

// Returns false only on a stop; a refusal is reported in result as 0 and listed as a row. If the
// port's earlier record can't be finished, the new one isn't tried, which keeps records whole and
// in order.
bool CASCIIPortOutput::Send(const OutputRecord& record, HVXCMN::IPortTalker& talker, const std::wstring& port,
                            const std::wstring& key, const OleDateTime& time, const std::wstring& line,
                            int& result) {
    ++m_progress;
    result = FinishRecord(port, talker);
    if (result == 1) {
        OutputRecord rest;
        result = ::SendRecord(record, talker, m_stop, &rest);
        if (!rest.segments().empty()) {
            // Begun on the port: the rest must follow, and the record is not sent again.
            m_unfinished[port] = std::move(rest);
            m_restWaiting = true;
            result = result < 0 ? result : 1;
        }
    }
    if (result < 0)
        return false;
    if (m_settings->dynamicUpdate()) {
        // A moving window offers a refused record again in later passes. The first refusal is
        // listed and repeats are silent; once the port accepts it, the entry goes and the record
        // is listed with its new status.
        const auto listed = std::make_tuple(port, key, time.value());
        if (result == 0 && !m_refusalsListed.insert(listed).second)
            return true; // refused again: listed once
        if (result != 0)
            m_refusalsListed.erase(listed);
    }
    // A record taken by a failing port is only in its queue, so it is listed as waiting until the
    // port writes again.
    const int status = result == 0 ? kUnableToSendText : PortFailing(port) ? kWaitingText : kQueuedText;
    PostRow(MakeRow({key, port, text(status)}, time, line));
    return true;
}

// Tests and clears the request under one lock, so one request is handed out once.
bool CASCIIPortOutput::TakeFooterRequest() {
    std::lock_guard lock(m_stateLock);
    if (!m_state.footerRequested)
        return false;
    m_state.footerRequested = false;
    return true;
}

void CASCIIPortOutput::SetFooterDone(bool done) {
    std::lock_guard lock(m_stateLock);
    m_state.footerDone = done;
}

const std::wstring& CASCIIPortOutput::text(int index) const {
    // Static, because a reference is returned and must stay valid after the call.
    static const std::wstring empty;
    return index >= 0 && std::size_t(index) < m_texts.size() ? m_texts[std::size_t(index)] : empty;
}

msg::LRESULT CASCIIPortOutput::onMessage(msg::UINT message, msg::WPARAM wParam) {
    switch (message) {
    case kNewRowMessage: {
        std::unique_ptr<CUpdateData> row;
        if (!m_pendingRows.Take(row))
            return 0;
        if (m_view && row->line.empty())
            m_view->AddRows(row->cells, row->time, row->window);
        else if (m_view)
            m_view->ListLine(row->line, row->cells, row->time, row->window);
        // Comes last, because it takes the row over while the view is still given its cells above.
        // Waiting lines are kept even when there is no view.
        KeepWaitingLine(std::move(row));
        return 1;
    }
    case kStatusTextMessage:
        if (wParam == kPostedStatus) {
            std::wstring posted;
            {
                std::lock_guard lock(m_postedStatusLock);
                posted = m_postedStatus;
            }
            ShowStatus(posted);
        } else {
            ShowStatus(text(int(wParam)));
        }
        return 1;
    case kPortOutputMessage:
        ShowPortOutput();
        return 1;
    case kNoDataMessage:
        ui::MessageBeep(ui::MB_OK);
        ask(kNoData, ui::MB_OK);
        return 1;
    default:
        return 0;
    }
}

namespace {

// Gives null for a column out of range, an empty cell or a value that isn't text, so callers need
// a single test.
const std::wstring* CellText(const ArrayOfDataTypeInfo& cells, std::size_t column) {
    return column < cells.size() && cells[column] ? std::get_if<std::wstring>(&cells[column]->value)
                                                  : nullptr;
}

} // namespace

void CASCIIPortOutput::KeepWaitingLine(std::unique_ptr<CUpdateData> row) {
    const std::wstring* port = CellText(row->cells, 1);
    const std::wstring* status = CellText(row->cells, 2);
    if (row->line.empty() || !port || !status)
        return;
    std::vector<std::unique_ptr<CUpdateData>>& waiting = m_waitingLines[*port];
    // The latest status of a line replaces the earlier one: a line is kept at most once per port,
    // and one that no longer waits is dropped.
    std::erase_if(waiting,
                  [&](const std::unique_ptr<CUpdateData>& listed) { return listed->line == row->line; });
    if (*status == text(kWaitingText))
        waiting.push_back(std::move(row));
}

void CASCIIPortOutput::ListWaitingLinesPlaced(const std::wstring& port) {
    const auto waiting = m_waitingLines.find(port);
    if (waiting == m_waitingLines.end())
        return;
    for (const std::unique_ptr<CUpdateData>& row : waiting->second) {
        // Column 2 is sure to exist, since KeepWaitingLine keeps only rows with a status text
        // there.
        row->cells[2]->value = text(kQueuedText);
        if (m_view)
            m_view->RestateLine(row->line, row->cells);
    }
    m_waitingLines.erase(waiting);
}

// The failing flag is set at once so that Send can use it, while the message for the user goes
// through the event queue. The watcher leaves m_portProblems alone, as it is used without a lock.
void CASCIIPortOutput::PortWatcher::onOutputFailing(const std::wstring& portName, const std::error_code& cause,
                                                   bool opening) {
    {
        std::lock_guard lock(m_module.m_failingLock);
        m_module.m_failing.insert(portName);
    }
    m_module.PostPortOutput({portName, PortOutputEvent::Kind::failing, cause, opening, {}});
}

void CASCIIPortOutput::PortWatcher::onOutputWritten(const std::wstring& portName) {
    {
        std::lock_guard lock(m_module.m_failingLock);
        m_module.m_failing.erase(portName);
    }
    m_module.PostPortOutput({portName, PortOutputEvent::Kind::written, {}, false, {}});
}

void CASCIIPortOutput::PostPortOutput(PortOutputEvent event) {
    {
        std::lock_guard lock(m_portEventsLock);
        m_portEvents.push_back(std::move(event));
    }
    msg::postMessage(m_window, kPortOutputMessage, 0, 0);
}

// Turns port events into reports and status texts. m_portProblems holds one entry per port, either
// not obtained or failing, and an event is told only if it changes that.
void CASCIIPortOutput::ShowPortOutput() {
    std::deque<PortOutputEvent> events;
    {
        std::lock_guard lock(m_portEventsLock);
        // Takes all waiting events at once, so messages posted for them may later find an empty
        // queue and do nothing.
        events.swap(m_portEvents);
    }
    using Kind = PortOutputEvent::Kind;
    for (const PortOutputEvent& event : events) {
        const auto known = std::find_if(m_portProblems.begin(), m_portProblems.end(),
                                        [&](const PortProblem& entry) { return entry.port == event.port; });
        const bool notObtained = known != m_portProblems.end() && known->notObtained;
        std::wstring told;
        switch (event.kind) {
        case Kind::notObtained:
            // The error monitor has the reason already.
            if (known == m_portProblems.end())
                m_portProblems.push_back({event.port, event.reason, true});
            else if (notObtained)
                known->text = event.reason;
            ShowStatus(m_statusText);
            continue;
        case Kind::failing:
            if (known != m_portProblems.end() && !notObtained)
                continue; // told already
            {
                const CPortStateAndOutputFormat* port = m_settings->ports.find(event.port);
                // Only a file port's name is a path that can be examined. A port no longer in the
                // settings is treated as a file.
                const bool file = !port || port->portType == HVXCMN::HVXPortFile;
                told = FrameworkMessage(
                    kPortCannotWrite,
                    {event.port, PortWriteProblem(event.port, event.cause, event.opening && file)});
            }
            // A port that was never obtained but now fails has been opened since, so its entry
            // changes kind instead of a second one being added.
            if (notObtained)
                *known = {event.port, told, false};
            else
                m_portProblems.push_back({event.port, told, false});
            break;
        case Kind::written:
        case Kind::obtained:
            // What waited in the port's queue while it could not write is written now.
            if (event.kind == Kind::written)
                ListWaitingLinesPlaced(event.port);
            // Each ends what it began: a failing port writes again, a port not obtained is open now.
            if (known == m_portProblems.end() || notObtained != (event.kind == Kind::obtained))
                continue;
            m_portProblems.erase(known);
            told = FrameworkMessage(notObtained ? kPortObtainedWrites : kPortWritesAgain, {event.port});
            m_statusText = told;
            break;
        }
        ReportError(told);
        ShowStatus(m_statusText);
    }
}

std::wstring CASCIIPortOutput::statusText() const {
    return m_frame.statusBar() ? m_frame.statusBar()->GetPaneText(0) : std::wstring();
}

// The text is remembered even while the latest port problem is shown in its place, so it can be
// shown again once the problems are gone.
void CASCIIPortOutput::ShowStatus(const std::wstring& text) {
    m_statusText = text;
    if (m_frame.statusBar())
        m_frame.statusBar()->SetPaneText(0, m_portProblems.empty() ? text : m_portProblems.back().text);
}
