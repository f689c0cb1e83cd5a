/*
 * Runs a report: a worker thread makes the passes, and messages to a window of the module's own
 * carry rows, status texts and the no-data notice to the view and frame. OpenView builds the
 * columns through ApplySettings if need be and opens the frame with Refresh as its callback;
 * Refresh starts workerMain, which ends after one pass for a fixed range and goes on for a moving
 * one. The settings lock is held through each pass and while the configuration sheet is open.
 * ApplySettings leaves the worker stopped, so a Refresh has to follow it.
 */
#include "plugins/framework/CReportModule.h"

#include "plugins/framework/CAnalysisTable.h"
#include "plugins/framework/FrameworkResources.h"
#include "plugins/framework/SampleFilters.h"

#include "appcore/database/AnalysisArchive.h"
#include "appcore/database/ArrayOfSamples.h"
#include "appcore/database/SampleArchive.h"
#include "appcore/frames/CChildFrame.h"
#include "appcore/instruments/InstrumentManager.h"
#include "platform/ui/CStatusBar.h"
#include "platform/ui/CWaitCursor.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ResourceModuleScope.h"
#include "viscocommon/ArchiveException.h"
#include "viscocommon/InvalidException.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <ctime>

namespace ui = platform::ui;
namespace msg = platform::messages;

// Without a module of their own, the messages are loaded from the same resources as the other
// texts.
CReportModule::CReportModule(std::wstring type, std::wstring name, platform::resources::Module resources, Texts texts)
    : CReportModule(std::move(type), std::move(name), resources, texts, resources) {}

CReportModule::CReportModule(std::wstring type, std::wstring name, platform::resources::Module resources, Texts texts,
                             platform::resources::Module messages)
    : m_type(std::move(type)), m_name(std::move(name)), m_resources(resources), m_texts(texts), m_messages(messages) {
    m_window = msg::createWindow([this](msg::Window, msg::UINT message, msg::WPARAM wParam, msg::LPARAM) {
        return onMessage(message, wParam);
    });
}

// The worker goes first because a pass posts to the window, which is destroyed last.
CReportModule::~CReportModule() {
    stopWorker();
    m_frame.Close();
    msg::destroyWindow(m_window);
}

// Must be called without m_settingsLock held: the worker takes that lock on each turn, so joining
// it under the lock would wait forever. The flag ends the loop, the event cuts its wait short, and
// both are reset once the thread has gone so that a later start finds them clear.
void CReportModule::stopWorker() {
    m_stopping = true;
    m_stop.set();
    m_worker.Join();
    m_stopping = false;
    m_stop.reset();
}

std::wstring CReportModule::statusText() const {
    return m_frame.statusBar() ? m_frame.statusBar()->GetPaneText(0) : std::wstring();
}

// Appends copies, so the caller's list stays valid when ApplySettings rebuilds the columns.
void CReportModule::GetDataTypes(ArrayOfDataTypeInfo& out) {
    std::lock_guard lock(m_settingsLock);
    out.reserve(out.size() + m_columns.size());
    for (const auto& column : m_columns)
        out.push_back(std::make_unique<DataTypeInfo>(*column));
}

void CReportModule::Refresh() {
    {
        std::lock_guard lock(m_settingsLock);
        if (!m_view)
            return;
        // Set before the start so that the worker makes a pass at once instead of waiting out
        // kUpdatePeriod; a worker already running sees it on its next turn.
        m_updateRequested = true;
    }
    m_worker.Start(
        [this] {
            m_stopping = false;
            m_stop.reset();
        },
        [this] { workerMain(); });
}

// A pass is due when kUpdatePeriod has gone by or a refresh was asked for; on other turns the loop
// only waits kPassInterval and looks again. The lock is held for the whole pass, so the settings
// can't change under it.
void CReportModule::workerMain() {
    auto last = std::chrono::steady_clock::now();
    while (!m_stopping) {
        bool goOn = true;
        {
            std::lock_guard lock(m_settingsLock);
            const bool timed = std::chrono::steady_clock::now() - last >= kUpdatePeriod;
            if (timed || m_updateRequested) {
                const Window window = FilterWindow();
                // Only a timed pass moves the end of the window to now; a requested one reads up
                // to the end already set, as by ApplySettings.
                if (!m_updateRequested && IsAutoUpdate())
                    SetTime(window.end, OleDateTime::now());
                m_updateRequested = false;
                // A fixed range gives false here after its single pass, and so does a pass that
                // reports failure.
                goOn = RunPass() && IsAutoUpdate();
                last = std::chrono::steady_clock::now();
            }
        }
        if (!goOn) {
            // A refresh asked for while the pass ran is a pass of its own.
            if (m_stopping || m_worker.EndUnless([this] { return m_updateRequested.load(); }))
                break;
        } else if (m_stop.waitFor(kPassInterval)) {
            // The wait ended because stopWorker set the event, not because the interval ran out.
            break;
        }
    }
}

// An instrument type the error already carries is kept; the report's own type only fills a gap.
void CReportModule::Report(CViscoException& error) {
    ExceptionInfo& info = error.getInfo();
    if (info.instrumentType.empty())
        info.instrumentType = m_type;
    SendError(error);
}

void CReportModule::SendError(CViscoException& error) {
    if (m_errorSink)
        m_errorSink(error);
    else
        GetInstrumentManager()->reportError(&error);
}

// Gives nothing both for text StoredTimeText refuses and for text Boost can't parse, so callers
// need no exception handling.
std::optional<OleDateTime> CReportModule::ReadTime(const std::wstring& text) {
    const std::optional<std::string> stored = StoredTimeText(text);
    if (!stored)
        return std::nullopt;
    try {
        return OleDateTime::fromPtime(boost::posix_time::time_from_string(*stored));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The row waits in the queue and the message only announces it. A null row is a marker: it empties
// the table before the rows posted after it.
void CReportModule::PostRow(std::unique_ptr<CUpdateData> row) {
    m_pendingRows.Post(m_window, kNewRowMessage, std::move(row));
}

// The id must not be 0, which would show the text kept by PostStatusText instead.
void CReportModule::PostStatus(unsigned textId) {
    msg::postMessage(m_window, kStatusTextMessage, msg::WPARAM(textId), 0);
}

// Only the latest text is kept: of two posted in quick succession, the second may be shown twice
// and the first not at all.
void CReportModule::PostStatusText(std::wstring text) {
    {
        std::lock_guard lock(m_statusLock);
        m_statusText = std::move(text);
    }
    // No string has the id 0: it stands for the text kept.
    msg::postMessage(m_window, kStatusTextMessage, 0, 0);
}

void CReportModule::PostNoData() {
    msg::postMessage(m_window, kNoDataMessage, 0, 0);
}

// Returns 1 for a message it dealt with, and 0 for an unknown one or a row message that finds the
// queue empty.
msg::LRESULT CReportModule::onMessage(msg::UINT message, msg::WPARAM wParam) {
    switch (message) {
    case kNewRowMessage: {
        std::unique_ptr<CUpdateData> row;
        // ApplySettings clears the queue but not the messages already posted, so a message may
        // find no row.
        if (!m_pendingRows.Take(row))
            return 0;
        // The row has been taken from the queue by now, so without a view it is dropped.
        if (!m_view)
            return 1;
        if (row)
            m_view->AddRows(row->cells, row->time, row->window);
        else if (CAnalysisTable* table = m_frame.table(); table && table == m_view)
            table->ClearRows(); // a rebuild would fix the columns at their widths before the rows
        else
            m_view->RebuildTable();
        return 1;
    }
    case kStatusTextMessage: {
        std::wstring text;
        if (wParam == 0) {
            std::lock_guard lock(m_statusLock);
            text = m_statusText;
        } else {
            text = platform::resources::loadString(m_resources, unsigned(wParam));
        }
        if (m_frame.statusBar())
            m_frame.statusBar()->SetPaneText(0, text);
        return 1;
    }
    case kNoDataMessage: {
        std::wstring text = platform::resources::loadString(m_messages, m_texts.noData);
        const auto slot = text.find(L"%1");
        if (slot != std::wstring::npos)
            text.replace(slot, 2, WindowTitle()); // the name as the window's title shows it
        ui::MessageBeep(ui::MB_OK);
        ui::AfxMessageBox(text, ui::MB_OK);
        return 1;
    }
    default:
        return 0;
    }
}

platform::ui::CWnd* CReportModule::OpenView() {
    ui::CWaitCursor wait;
    // A failed build leaves m_columnsBuilt false, so no frame opens and the next call tries again.
    if (!m_columnsBuilt && !ApplySettings())
        return nullptr;
    ui::ResourceModuleScope resources(FrameworkModule());
    return m_frame.Open(this, WindowTitle(), m_view, [this] { Refresh(); });
}

Action* CReportModule::CreateConfigAction(int index) {
    if (index != 0)
        throw InvalidException();
    return NewConfigAction();
}

std::wstring CReportModule::GetConfiguration() {
    std::lock_guard lock(m_settingsLock);
    return SettingsText();
}

void CReportModule::SetConfiguration(std::wstring configuration) {
    std::lock_guard lock(m_settingsLock);
    ReadSettings(configuration);
}

// Takes the lock again when workerMain calls it during a pass, so m_settingsLock has to stay
// recursive.
bool CReportModule::IsAutoUpdate() {
    std::lock_guard lock(m_settingsLock);
    return FilterWindow().dynamic;
}

// A view other than the current one is ignored. The worker is stopped before the pointer is
// cleared; rows still queued then find no view in onMessage.
void CReportModule::viewDestroyed(AnalysisClient* view) {
    if (m_view != view)
        return;
    stopWorker();
    m_view = nullptr;
    m_frame.Forget();
}

// A fixed range is read whole from the window given and returns 0; a moving one goes through
// m_follow, which keeps its place between passes until ApplySettings restarts it.
std::int64_t CReportModule::ReadPassSamples(bool dynamic, const StoredTimeWindow& window,
                                            const RowsQuery& query, ArrayOfSamples& rows) {
    SampleArchive& archive = *GetSampleArchive();
    if (!dynamic) {
        RetrieveSamples(archive, {RowSpan::Window(window)}, query, rows, RowsPerPage());
        return 0;
    }
    return m_follow.readPass(archive, window, query, rows, RowsPerPage());
}

std::vector<VIPair> CReportModule::ReadPassPairs(const VIPairSelection& selection) {
    SampleArchive& archive = *GetSampleArchive();
    return selection.dynamic ? m_pairFollow.readPass(archive, selection) : RetrieveVIPairs(archive, selection);
}

// Stops the worker, resets the time window and the followers, then rebuilds the columns and the
// view. Returns false if the columns could not be built; the caller starts the worker again.
bool CReportModule::ApplySettings() {
    // Stopped first: a pass between the restart below and the stop would take the window's first
    // pass, and its rows would go with the pending ones.
    stopWorker();
    {
        std::lock_guard lock(m_settingsLock);
        m_follow.restart();
        const Window window = FilterWindow();
        // The log of the VI links is read before a moving window's end is set: a pair linked
        // between that end and the first pass lies past the window.
        m_pairFollow.restart(window.dynamic && ReadsVIPairs() ? VIPairFollow::LogEnd(*GetSampleArchive())
                                                              : std::nullopt);
        // A fixed range that was never chosen (a new report) would read nothing at all: it is
        // given the range FillUnsetRange makes, which the date page then shows.
        if (!window.dynamic) {
            if (window.start.empty() && window.end.empty())
                FillUnsetRange(window.start, window.end, FirstStoredTime(), window.span.days);
        } else {
            const OleDateTime now = OleDateTime::now();
            // With a span of 7 days and now at 45000.5, the window starts at 44993.5; with
            // hidePrevious it starts and ends at now, so only later rows come in.
            const double back = window.hidePrevious ? 0.0 : window.span.days;
            SetTime(window.start, OleDateTime(now.value() - back, now.status()));
            SetTime(window.end, now);
        }
    }
    // Rows of the earlier pass were made for the old columns. With the worker stopped, no pass can
    // add more of them after this.
    m_pendingRows.Clear();
    bool built = false;
    {
        std::lock_guard lock(m_settingsLock);
        m_columns.clear();
        ui::ResourceModuleScope resources(m_resources);
        built = BuildColumns(m_columns);
        // A build that failed halfway must not leave some of its columns for GetDataTypes to hand
        // out.
        if (!built)
            m_columns.clear();
    }
    if (m_view)
        m_view->RebuildTable();
    m_columnsBuilt = built;
    return built;
}

// Returns true only if the sheet was confirmed and the columns were built; a cancelled sheet
// leaves the running report as it is.
bool CReportModule::Configure() {
    std::unique_lock lock(m_settingsLock); // no pass runs while the sheet is open
    const std::wstring before = SettingsText();
    const bool confirmed = m_sheet ? m_sheet() : RunConfigurationSheet();
    if (!confirmed)
        return false;
    // The settings are compared as text, so confirming the sheet without a change asks nothing
    // about saving. Declining to save, or a failed save, still applies the new settings below.
    if (SettingsText() != before) {
        ui::ResourceModuleScope resources(m_messages);
        const std::wstring question = platform::resources::loadString(m_messages, m_texts.saveQuestion);
        if (ui::AfxMessageBox(question, ui::MB_YESNO | ui::MB_ICONQUESTION) == ui::IDYES) {
            try {
                GetAnalysisArchive()->saveConfigurationAs(this);
            } catch (const ArchiveException& error) {
                ui::MessageBeep();
                ui::AfxMessageBox(error.getInfo().reason, ui::MB_OK);
            }
        }
    }
    // Released before ApplySettings, which joins the worker: a worker waiting for this lock would
    // never end.
    lock.unlock();
    if (!ApplySettings())
        return false;
    Refresh();
    return true;
}
