#include "plugins/analysis/erranalysis/CErrLogAnalysis.h"

#include "plugins/analysis/erranalysis/CErrLogConfigAction.h"
#include "plugins/analysis/erranalysis/CErrLogConfigSheet.h"
#include "plugins/analysis/erranalysis/ErrAnalysisResources.h"
#include "plugins/framework/CAnalysisTable.h"
#include "plugins/framework/FrameworkResources.h"
#include "plugins/framework/SampleFilters.h"

#include "appcore/database/AnalysisArchive.h"
#include "appcore/database/ArrayOfExceptionInfo.h"
#include "appcore/database/ErrorArchive.h"
#include "appcore/frames/CChildFrame.h"
#include "appcore/instruments/InstrumentManager.h"
#include "platform/ui/CStatusBar.h"
#include "platform/ui/CWaitCursor.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ResourceModuleScope.h"
#include "viscocommon/ArchiveException.h"
#include "viscocommon/CViscoException.h"
#include "viscocommon/InvalidException.h"

#include <boost/date_time/posix_time/posix_time.hpp>

namespace ui = platform::ui;
namespace msg = platform::messages;

namespace {

constexpr unsigned kSaveQuestion = 102;  // framework
constexpr unsigned kNoData = 254;        // framework
constexpr std::chrono::milliseconds kStopPoll{10};

// The label strings by index.
constexpr unsigned kLabelIds[kLabelCount] = {200, 233, 234, 201, 203, 204, 207, 205, 206, 208, 256, 255};

} // namespace

CErrLogAnalysis::CErrLogAnalysis(std::wstring type, std::wstring name)
    : m_type(std::move(type)), m_name(std::move(name)) {
    for (unsigned id : kLabelIds)
        m_labels.push_back(ErrAnalysisString(id));
    m_window = msg::createWindow([this](msg::Window, msg::UINT message, msg::WPARAM wParam, msg::LPARAM) {
        return onMessage(message, wParam);
    });
}

CErrLogAnalysis::~CErrLogAnalysis() {
    stopWorker();
    m_frame.Close();
    msg::destroyWindow(m_window);
}

void CErrLogAnalysis::stopWorker() {
    m_stop.set();
    m_worker.Join();
    m_stop.reset();
}

void CErrLogAnalysis::GetDataTypes(ArrayOfDataTypeInfo& out) {
    std::lock_guard lock(m_lock);
    for (const auto& column : m_columns)
        out.push_back(std::make_unique<DataTypeInfo>(*column));
}

void CErrLogAnalysis::Refresh() {
    {
        std::lock_guard lock(m_lock);
        if (!m_view)
            return;
    }
    m_worker.Start([this] { m_stop.reset(); }, [this] { workerMain(); });
}

void CErrLogAnalysis::workerMain() {
    {
        std::lock_guard lock(m_lock);
        UpdatePass();
    }
}

ui::CWnd* CErrLogAnalysis::OpenView() {
    ui::ResourceModuleScope resources(FrameworkModule());
    ui::CWaitCursor wait;
    if (!m_applied)
        ApplySettings();
    return m_frame.Open(this, m_name, m_view, [this] { Refresh(); });
}

Action* CErrLogAnalysis::CreateConfigAction(int index) {
    if (index != 0)
        throw InvalidException();
    return new CErrLogConfigAction(*this);
}

std::wstring CErrLogAnalysis::GetConfiguration() {
    std::lock_guard lock(m_lock);
    return m_settings.ToString();
}

void CErrLogAnalysis::SetConfiguration(std::wstring configuration) {
    std::lock_guard lock(m_lock);
    m_settings.FromString(configuration);
}

bool CErrLogAnalysis::RunConfigurationSheet(CErrLogConfig& settings) {
    CErrLogConfigSheet sheet(settings);
    return sheet.DoModal() == ui::IDOK;
}

void CErrLogAnalysis::SaveConfiguration() {
    GetAnalysisArchive()->saveConfigurationAs(this);
}

ErrorArchive& CErrLogAnalysis::Archive() {
    return *GetErrorArchive();
}

void CErrLogAnalysis::ReportException(CViscoException& error) {
    GetInstrumentManager()->reportError(&error);
}

bool CErrLogAnalysis::Configure() {
    std::unique_lock lock(m_lock); // no pass runs while the sheet is shown
    const std::wstring before = m_settings.ToString();
    if (!RunConfigurationSheet(m_settings))
        return false;
    if (m_settings.ToString() != before) {
        ui::ResourceModuleScope resources(FrameworkModule());
        if (ui::AfxMessageBox(FrameworkString(kSaveQuestion), ui::MB_YESNO | ui::MB_ICONQUESTION) == ui::IDYES) {
            try {
                SaveConfiguration();
            } catch (const ArchiveException& error) {
                ui::MessageBeep();
                ui::AfxMessageBox(error.getInfo().reason, ui::MB_OK);
            }
        }
    }
    lock.unlock();
    ApplySettings();
    Refresh();
    return true;
}

void CErrLogAnalysis::ApplySettings() {
    {
        std::lock_guard lock(m_lock);
        if (m_settings.has(CErrLogConfig::kFixedOffset)) {
            const OleDateTime now = OleDateTime::now();
            SetFilterTimeText(m_settings.start, OleDateTime(now.value() - m_settings.window, now.status()));
            SetFilterTimeText(m_settings.end, now);
        }
    }
    stopWorker();
    m_pendingRows.Clear();
    {
        std::lock_guard lock(m_lock);
        m_columns.clear();
        BuildErrLogColumns(m_settings, [this](ErrLogLabel which) { return label(which); }, m_columns);
    }
    if (m_view)
        m_view->RebuildTable();
    m_applied = true;
}

void CErrLogAnalysis::UpdatePass() {
    m_lock.unlock();
    PostStatus(kReadingLabel);
    // Each pass shows the whole range: the rows of the pass before go first.
    PostRow(nullptr);
    m_lock.lock();

    ArrayOfExceptionInfo errors;
    try {
        // Page after page: a range with more errors than one statement reads loses none of them.
        for (int page = 0;; ++page) {
            CErrLogFilter filter(CErrLogSql(m_settings, page));
            const int before = errors.GetSize();
            Archive().retrieveErrors(&errors, &filter);
            if (errors.GetSize() - before < kErrLogRowsPerPage)
                break;
        }
    } catch (CViscoException& error) {
        if (error.getInfo().instrumentType.empty())
            error.getInfo().instrumentType = m_type;
        ReportException(error);
    }
    if (errors.GetSize() == 0) {
        m_lock.unlock();
        msg::postMessage(m_window, kNoDataMessage, 0, 0);
        m_lock.lock();
    }
    const auto labels = [this](ErrLogLabel which) { return label(which); };
    for (const auto& error : errors) {
        if (m_stop.waitFor(kStopPoll))
            return;
        auto row = std::make_unique<CUpdateData>();
        row->cells = ErrLogRow(*error, m_columns, labels);
        row->time = error->timestamp;
        row->window = {1.0, true};
        m_lock.unlock();
        PostRow(std::move(row));
        m_lock.lock();
        std::this_thread::yield();
    }
    m_lock.unlock();
    PostStatus(kIdleLabel);
    m_lock.lock();
}

void CErrLogAnalysis::PostRow(std::unique_ptr<CUpdateData> row) {
    m_pendingRows.Post(m_window, kNewRowMessage, std::move(row));
}

void CErrLogAnalysis::PostStatus(ErrLogLabel which) {
    msg::postMessage(m_window, kStatusTextMessage, msg::WPARAM(which), 0);
}

msg::LRESULT CErrLogAnalysis::onMessage(msg::UINT message, msg::WPARAM wParam) {
    switch (message) {
    case kNewRowMessage: {
        std::unique_ptr<CUpdateData> row;
        if (!m_pendingRows.Take(row))
            return 0;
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
    case kStatusTextMessage:
        if (m_frame.statusBar() && wParam < m_labels.size())
            m_frame.statusBar()->SetPaneText(0, m_labels[wParam]);
        return 1;
    case kNoDataMessage: {
        ui::MessageBeep(ui::MB_OK);
        ui::ResourceModuleScope resources(FrameworkModule());
        ui::AfxMessageBox(FrameworkMessage(kNoData, {m_name}), ui::MB_OK);
        return 1;
    }
    default:
        return 0;
    }
}
