#pragma once

// The VI report plug-in: one report of the pairs the VI matching linked, refreshed from the
// Samples table on one worker thread (every 30,000 ms under dynamic update, once per request
// otherwise); rows reach the report table on the GUI thread through the hidden window's messages
// 38400 to 38402. The settings lock guards the settings and the columns; the worker holds it for a
// pass and releases it around each post; the pending rows have a lock of their own.

#include "plugins/analysis/vianalysis/CVIConfig.h"
#include "plugins/framework/OutputRecord.h"
#include "plugins/framework/ReportAnalysis.h"
#include "plugins/framework/VIPairs.h"

#include "platform/system/Messages.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class CAnalysisTable;
class CChildFrame;
class CViscoException;

namespace platform::ui {
class CStatusBar;
}

class CStdVIAnalysis : public ReportAnalysis {
public:
    static constexpr platform::messages::UINT kNewRowMessage = 38400;
    static constexpr platform::messages::UINT kStatusTextMessage = 38401;
    static constexpr platform::messages::UINT kNoDataMessage = 38402;
    static constexpr std::chrono::milliseconds kUpdatePeriod{30000};
    static constexpr std::chrono::milliseconds kPassInterval{1000};

    // type and name are the two texts given to CreateAnalysis. GUI thread.
    CStdVIAnalysis(std::wstring type, std::wstring name);
    CStdVIAnalysis(const CStdVIAnalysis&) = delete;
    CStdVIAnalysis& operator=(const CStdVIAnalysis&) = delete;
    ~CStdVIAnalysis() override;

    // Analysis
    void GetDataTypes(ArrayOfDataTypeInfo& out) override;
    void Refresh() override;
    platform::ui::CWnd* OpenView() override;
    Action* CreateConfigAction(int index) override;
    std::wstring GetName() override { return m_name; }
    std::wstring GetPackageName() override { return L"VI Package"; }
    std::wstring GetConfiguration() override;
    std::wstring GetType() override { return m_type; }
    bool IsAutoUpdate() override;
    void SetName(std::wstring name) override { m_name = std::move(name); }
    void SetConfiguration(std::wstring configuration) override;
    bool QueryClose() override { return false; }
    void viewDestroyed(AnalysisClient* view) override;

    // The configuration command: the sheet on the live settings, then the question whether to save
    // a changed configuration; true when the settings were taken.
    bool Configure();
    // Fixes a moving window at now, stops the worker, drops pending rows and rebuilds the columns.
    void ApplySettings();

    // For the tests.
    CVIConfig& settings() { return m_settings; }
    std::recursive_mutex& settingsLock() { return m_settingsLock; }
    bool workerRunning() const { return m_workerCount.load() != 0; }
    void attachView(AnalysisClient* view) { m_view = view; }
    // The table OpenView made, and the text of its status pane.
    CAnalysisTable* table() const { return m_table; }
    std::wstring statusText() const;
    void stopWorker();
    // Replaces the configuration sheet (by default the VI configuration sheet, modal).
    void setSheet(std::function<bool(CVIConfig&)> sheet) { m_sheet = std::move(sheet); }
    // Replaces where failures go (by default the instrument manager's error monitor).
    void setErrorSink(std::function<void(const CViscoException&)> sink) { m_errorSink = std::move(sink); }

private:
    // One pass on the worker with the settings lock held; false when it was stopped or failed.
    bool RunPass();
    void workerMain();
    void BuildColumns();
    void PostRow(std::unique_ptr<CUpdateData> row);
    void PostStatus(unsigned textId);
    void Report(CViscoException& error);
    void SetTime(std::wstring& field, const OleDateTime& time);
    platform::messages::LRESULT onMessage(platform::messages::UINT message, platform::messages::WPARAM wParam);

    platform::messages::Window m_window = nullptr;
    std::wstring m_type;
    std::wstring m_name;
    std::recursive_mutex m_settingsLock;
    CVIConfig m_settings;
    ArrayOfDataTypeInfo m_columns;
    bool m_columnsBuilt = false;
    std::atomic<bool> m_updateRequested{false};
    std::atomic<int> m_workerCount{0};
    std::thread m_worker;
    StopEvent m_stop;          // wakes the worker's waits
    std::atomic<bool> m_stopping{false}; // seen between rows
    std::mutex m_rowLock;
    std::deque<std::unique_ptr<CUpdateData>> m_pendingRows;
    AnalysisClient* m_view = nullptr;
    CAnalysisTable* m_table = nullptr;
    CChildFrame* m_frame = nullptr;
    std::weak_ptr<const void> m_frameLifetime;
    platform::ui::CStatusBar* m_statusBar = nullptr;
    std::function<bool(CVIConfig&)> m_sheet;
    std::function<void(const CViscoException&)> m_errorSink;
};
