#pragma once

// The error log report: one row per error of the Errors table in its range, of the chosen sources
// and technicians, with the columns its settings tick. Each refresh runs one pass on a worker
// thread, which reads the whole range again and hands the rows to the report table on the GUI
// thread through a hidden window (messages 38400 to 38402). A pass first empties the table, so the
// table shows the range once, not once per refresh.
//
// Locks: the plug-in lock (settings, columns, filter; held by the worker for a pass, released
// around each post, and by a configuration run while its sheet is shown) is taken before the row
// lock.

#include "plugins/analysis/erranalysis/CErrLogConfig.h"
#include "plugins/analysis/erranalysis/ErrLogRows.h"
#include "plugins/framework/OutputRecord.h"
#include "plugins/framework/ReportAnalysis.h"
#include "plugins/framework/ReportView.h"

#include "platform/system/Messages.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class Action;
class CAnalysisTable;
class CChildFrame;
class CViscoException;
class ErrorArchive;
namespace platform::ui {
class CStatusBar;
}

class CErrLogAnalysis : public ReportAnalysis {
public:
    static constexpr platform::messages::UINT kNewRowMessage = 38400;
    static constexpr platform::messages::UINT kStatusTextMessage = 38401;
    static constexpr platform::messages::UINT kNoDataMessage = 38402;

    // type and name as given to CreateAnalysis. GUI thread: the hidden window belongs to it.
    CErrLogAnalysis(std::wstring type, std::wstring name);
    CErrLogAnalysis(const CErrLogAnalysis&) = delete;
    CErrLogAnalysis& operator=(const CErrLogAnalysis&) = delete;
    ~CErrLogAnalysis() override;

    // Analysis
    void GetDataTypes(ArrayOfDataTypeInfo& out) override;
    void Refresh() override;
    platform::ui::CWnd* OpenView() override;
    Action* CreateConfigAction(int index) override;
    std::wstring GetName() override { return m_name; }
    std::wstring GetPackageName() override { return L"Basic Package"; }
    std::wstring GetConfiguration() override;
    std::wstring GetType() override { return m_type; }
    bool IsAutoUpdate() override { return false; }
    void SetName(std::wstring name) override { m_name = std::move(name); }
    void SetConfiguration(std::wstring configuration) override;
    bool QueryClose() override { return false; }

    // The configuration command: the sheet on the live settings; true when they were taken.
    bool Configure();
    // Puts the settings into effect: a fixed offset moves the range to the window ending now; the
    // worker stops, the columns are built again and the table emptied.
    void ApplySettings();

    // For the tests and the view.
    CErrLogConfig& settings() { return m_settings; }
    bool workerRunning() const { return m_worker.running(); }
    void attachView(AnalysisClient* view) { m_view = view; }
    void stopWorker();
    const std::wstring& label(ErrLogLabel which) const { return m_labels[std::size_t(which)]; }

protected:
    // Overridden by the tests.
    virtual bool RunConfigurationSheet(CErrLogConfig& settings);
    virtual void ReportException(CViscoException& error);
    virtual ErrorArchive& Archive();
    virtual void SaveConfiguration();

private:
    platform::messages::LRESULT onMessage(platform::messages::UINT message, platform::messages::WPARAM wParam);
    void workerMain();
    void UpdatePass();
    // Appends to the pending rows and posts 38400; a null row empties the table.
    void PostRow(std::unique_ptr<CUpdateData> row);
    void PostStatus(ErrLogLabel label);

    std::wstring m_type;
    std::wstring m_name;
    std::vector<std::wstring> m_labels;
    platform::messages::Window m_window = nullptr;
    std::recursive_mutex m_lock;
    CErrLogConfig m_settings;
    ArrayOfDataTypeInfo m_columns;
    bool m_applied = false;
    StopEvent m_stop;
    WorkerThread m_worker;
    PendingRows m_pendingRows;
    AnalysisClient* m_view = nullptr;
    ReportFrame m_frame; // the view OpenView made
};
