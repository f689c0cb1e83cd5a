#include "plugins/analysis/vianalysis/CStdVIAnalysis.h"

#include "plugins/analysis/vianalysis/CVIConfigSheet.h"
#include "plugins/analysis/vianalysis/StdVIConfigAction.h"
#include "plugins/analysis/vianalysis/VIAnalysisResources.h"
#include "plugins/analysis/vianalysis/VIReport.h"
#include "plugins/framework/AnalysisException.h"
#include "plugins/framework/CAnalysisTable.h"
#include "plugins/framework/FrameworkResources.h"
#include "plugins/framework/SampleFilters.h"

#include "appcore/database/AnalysisArchive.h"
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

namespace {

constexpr unsigned kFrameResource = 130;
constexpr double kOneSecond = 1.0 / 86400.0;

std::optional<OleDateTime> readFilterTime(const std::wstring& text) {
    const std::optional<std::string> stored = StoredTimeText(text);
    if (!stored)
        return std::nullopt;
    try {
        return OleDateTime::fromPtime(boost::posix_time::time_from_string(*stored));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

CStdVIAnalysis::CStdVIAnalysis(std::wstring type, std::wstring name)
    : m_type(std::move(type)), m_name(std::move(name)) {
    m_window = msg::createWindow([this](msg::Window, msg::UINT message, msg::WPARAM wParam, msg::LPARAM) {
        return onMessage(message, wParam);
    });
}

CStdVIAnalysis::~CStdVIAnalysis() {
    stopWorker();
    if (m_table)
        m_table->detachAnalysis();
    if (m_frame && !m_frameLifetime.expired())
        m_frame->DestroyWindow();
    msg::destroyWindow(m_window);
}

void CStdVIAnalysis::stopWorker() {
    m_stopping = true;
    m_stop.set();
    if (m_worker.joinable())
        m_worker.join();
    m_stopping = false;
    m_stop.reset();
}

std::wstring CStdVIAnalysis::statusText() const {
    return m_statusBar ? m_statusBar->GetPaneText(0) : std::wstring();
}

void CStdVIAnalysis::GetDataTypes(ArrayOfDataTypeInfo& out) {
    std::lock_guard lock(m_settingsLock);
    out.reserve(out.size() + m_columns.size());
    for (const auto& column : m_columns)
        out.push_back(std::make_unique<DataTypeInfo>(*column));
}

void CStdVIAnalysis::Refresh() {
    {
        std::lock_guard lock(m_settingsLock);
        if (!m_view)
            return;
        m_updateRequested = true;
    }
    if (m_workerCount.load() != 0)
        return; // the running worker takes the request
    if (m_worker.joinable())
        m_worker.join();
    m_workerCount = 1;
    m_stopping = false;
    m_stop.reset();
    try {
        m_worker = std::thread([this] { workerMain(); });
    } catch (const std::system_error&) {
        m_workerCount = 0;
    }
}

void CStdVIAnalysis::workerMain() {
    auto last = std::chrono::steady_clock::now();
    while (!m_stopping) {
        bool goOn = true;
        {
            std::lock_guard lock(m_settingsLock);
            const bool timed = std::chrono::steady_clock::now() - last >= kUpdatePeriod;
            if (timed || m_updateRequested) {
                if (!m_updateRequested && m_settings.DynamicUpdate)
                    SetTime(m_settings.EndTime, OleDateTime::now());
                m_updateRequested = false;
                goOn = RunPass() && m_settings.DynamicUpdate;
                last = std::chrono::steady_clock::now();
            }
        }
        if (!goOn || m_stop.waitFor(kPassInterval))
            break;
    }
    m_workerCount = 0;
}

bool CStdVIAnalysis::RunPass() {
    PostStatus(kReadingText);
    VIPairSelection selection{m_settings.StartTime, m_settings.EndTime, m_settings.DynamicUpdate,
                              m_settings.Instruments, m_settings.Tubes,   m_settings.Technicians,
                              m_settings.SampleIds};
    std::vector<VIPair> pairs;
    try {
        pairs = RetrieveVIPairs(*GetSampleArchive(), selection);
    } catch (ArchiveException& error) {
        Report(error);
        return false;
    }
    if (m_stopping)
        return false;
    if (!m_settings.DynamicUpdate && pairs.empty())
        msg::postMessage(m_window, kNoDataMessage, 0, 0);
    for (const VIPair& pair : pairs) {
        if (m_stopping)
            return false;
        try {
            PostRow(VIREPORT::BuildRow(*pair.low, *pair.high, m_settings, m_columns, m_type));
        } catch (AnalysisException& error) {
            Report(error);
        }
        std::this_thread::yield();
    }
    PostStatus(kIdleText);
    if (m_settings.DynamicUpdate && !pairs.empty()) {
        // The next pass reads the pairs matched after this window.
        if (const auto end = readFilterTime(m_settings.EndTime))
            SetTime(m_settings.StartTime, OleDateTime(end->value() + kOneSecond, end->status()));
    }
    return true;
}

void CStdVIAnalysis::Report(CViscoException& error) {
    ExceptionInfo& info = error.getInfo();
    if (info.instrumentType.empty())
        info.instrumentType = m_type;
    if (m_errorSink)
        m_errorSink(error);
    else
        GetInstrumentManager()->reportError(&error);
}

void CStdVIAnalysis::SetTime(std::wstring& field, const OleDateTime& time) {
    const std::optional<boost::posix_time::ptime> when = time.toPtime();
    if (!when)
        return;
    const std::tm broken = boost::posix_time::to_tm(*when);
    wchar_t text[64];
    const std::size_t length = std::wcsftime(text, std::size(text), kFilterDateFormat, &broken);
    field.assign(text, length);
}

void CStdVIAnalysis::PostRow(std::unique_ptr<CUpdateData> row) {
    {
        std::lock_guard lock(m_rowLock);
        m_pendingRows.push_back(std::move(row));
    }
    if (!msg::postMessage(m_window, kNewRowMessage, 0, 0)) {
        std::lock_guard lock(m_rowLock);
        if (!m_pendingRows.empty())
            m_pendingRows.pop_back();
    }
}

void CStdVIAnalysis::PostStatus(unsigned textId) {
    msg::postMessage(m_window, kStatusTextMessage, msg::WPARAM(textId), 0);
}

msg::LRESULT CStdVIAnalysis::onMessage(msg::UINT message, msg::WPARAM wParam) {
    switch (message) {
    case kNewRowMessage: {
        std::unique_ptr<CUpdateData> row;
        {
            std::lock_guard lock(m_rowLock);
            if (m_pendingRows.empty())
                return 0;
            row = std::move(m_pendingRows.front());
            m_pendingRows.pop_front();
        }
        if (m_view)
            m_view->AddRows(row->cells, row->time, row->window);
        return 1;
    }
    case kStatusTextMessage:
        if (m_statusBar)
            m_statusBar->SetPaneText(0, VIAnalysisString(unsigned(wParam)));
        return 1;
    case kNoDataMessage:
        ui::MessageBeep(ui::MB_OK);
        ui::AfxMessageBox(VIAnalysisMessage(kNoDataText, {m_name}), ui::MB_OK);
        return 1;
    default:
        return 0;
    }
}

platform::ui::CWnd* CStdVIAnalysis::OpenView() {
    ui::CWaitCursor wait;
    if (!m_columnsBuilt)
        ApplySettings();
    ui::ResourceModuleScope resources(FrameworkModule());
    auto* frame = new CChildFrame(-1, 0, true);
    if (!frame->LoadFrame(kFrameResource, ui::WS_OVERLAPPEDWINDOW | ui::FWS_ADDTOTITLE)) {
        delete frame;
        return nullptr;
    }
    m_frame = frame;
    m_frameLifetime = frame->lifetime();
    m_statusBar = frame->getStatusBar();
    const ui::UINT pane[] = {ui::ID_SEPARATOR};
    m_statusBar->SetIndicators(pane, 1);
    m_statusBar->ShowWindow(ui::SW_SHOW);
    m_table = new CAnalysisTable(this);
    m_view = m_table;
    m_table->Create(frame, ui::AFX_IDW_PANE_FIRST);
    frame->SetWindowText(m_name);
    Refresh();
    frame->setActiveView(m_table);
    frame->RecalcLayout();
    frame->ActivateFrame();
    return frame;
}

Action* CStdVIAnalysis::CreateConfigAction(int index) {
    if (index != 0)
        throw InvalidException();
    return new StdVIConfigAction(*this);
}

std::wstring CStdVIAnalysis::GetConfiguration() {
    std::lock_guard lock(m_settingsLock);
    return m_settings.ToString();
}

void CStdVIAnalysis::SetConfiguration(std::wstring configuration) {
    std::lock_guard lock(m_settingsLock);
    m_settings.FromString(configuration);
}

bool CStdVIAnalysis::IsAutoUpdate() {
    std::lock_guard lock(m_settingsLock);
    return m_settings.DynamicUpdate;
}

void CStdVIAnalysis::viewDestroyed(AnalysisClient* view) {
    if (m_view != view)
        return;
    stopWorker();
    m_view = nullptr;
    m_table = nullptr;
    m_frame = nullptr;
    m_statusBar = nullptr;
}

void CStdVIAnalysis::ApplySettings() {
    {
        std::lock_guard lock(m_settingsLock);
        if (m_settings.DynamicUpdate) {
            const OleDateTime now = OleDateTime::now();
            const double back = m_settings.NoPreviousSamples ? 0.0 : m_settings.Window.days;
            SetTime(m_settings.StartTime, OleDateTime(now.value() - back, now.status()));
            SetTime(m_settings.EndTime, now);
        }
    }
    stopWorker();
    {
        std::lock_guard lock(m_rowLock);
        m_pendingRows.clear();
    }
    {
        std::lock_guard lock(m_settingsLock);
        BuildColumns();
    }
    if (m_view)
        m_view->RebuildTable();
    m_columnsBuilt = true;
}

void CStdVIAnalysis::BuildColumns() {
    m_columns.clear();
    VIREPORT::BuildColumns(m_settings, m_columns);
}

bool CStdVIAnalysis::Configure() {
    std::unique_lock lock(m_settingsLock); // no pass runs while the sheet is open
    const std::wstring before = m_settings.ToString();
    const bool confirmed = m_sheet ? m_sheet(m_settings) : RunVIConfigSheet(m_settings);
    if (!confirmed)
        return false;
    if (m_settings.ToString() != before) {
        ui::ResourceModuleScope resources(VIAnalysisModule());
        if (ui::AfxMessageBox(VIAnalysisString(kSaveQuestionText), ui::MB_YESNO | ui::MB_ICONQUESTION) == ui::IDYES) {
            try {
                GetAnalysisArchive()->saveConfigurationAs(this);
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
