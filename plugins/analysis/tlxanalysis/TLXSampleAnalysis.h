#pragma once

// The sample-run report: one row per kinematic-viscosity run (ordinary and check runs) of the
// Samples table, restricted and laid out by its CSampleRunConfig. A worker thread reads the rows,
// once per request or, under dynamic update, every 30,000 ms, and hands them to the report table
// on the GUI thread through a hidden window (messages 38400 to 38402). Under dynamic update it
// reports check runs out of KV tolerance and runs out of kinetic-energy tolerance to the error
// monitor.
//
// Locks: the plug-in lock (settings, columns, filter; held by the worker for a pass and by a
// configuration run while its sheet is shown) is taken before the row lock.

#include "plugins/analysis/common/CSampleRunConfig.h"
#include "plugins/framework/ReportAnalysis.h"
#include "plugins/framework/ReportView.h"

#include "appcore/database/Sample.h"
#include "appcore/database/SampleArchiveFilter.h"
#include "platform/system/Messages.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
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
class SampleArchive;
namespace platform::ui {
class CStatusBar;
}

// The report's query: one statement with its values, every row accepted.
class TLXSampleFilter : public SampleArchiveFilter {
public:
    explicit TLXSampleFilter(const CSampleRunConfig& settings) { BuildQuery(settings); }
    void BuildQuery(const CSampleRunConfig& settings);
    bool Accept(Sample) override { return true; }
    platform::database::BoundQuery GetSql() override { return m_query; }

private:
    platform::database::BoundQuery m_query;
};

class TLXSampleAnalysis : public ReportAnalysis {
public:
    static constexpr platform::messages::UINT kNewRowMessage = 38400;
    static constexpr platform::messages::UINT kStatusTextMessage = 38401;
    static constexpr platform::messages::UINT kNoDataMessage = 38402;
    static constexpr std::chrono::milliseconds kUpdatePeriod{30000};
    static constexpr std::chrono::milliseconds kPassInterval{1000};
    // Indices of the label strings.
    enum Label { kUnknown = 34, kFahrenheit = 35, kNotAvailable = 36, kIdle = 37, kReading = 38, kLabelCount = 39 };

    TLXSampleAnalysis(std::wstring type, std::wstring name);
    TLXSampleAnalysis(const TLXSampleAnalysis&) = delete;
    TLXSampleAnalysis& operator=(const TLXSampleAnalysis&) = delete;
    ~TLXSampleAnalysis() override;

    // Analysis
    void GetDataTypes(ArrayOfDataTypeInfo& out) override;
    void Refresh() override;
    platform::ui::CWnd* OpenView() override;
    Action* CreateConfigAction(int index) override;
    std::wstring GetName() override { return m_name; }
    std::wstring GetPackageName() override { return L"Basic Package"; }
    std::wstring GetConfiguration() override;
    std::wstring GetType() override { return m_type; }
    bool IsAutoUpdate() override;
    void SetName(std::wstring name) override { m_name = std::move(name); }
    void SetConfiguration(std::wstring configuration) override;
    bool QueryClose() override { return false; }

    // The configuration command: the sheet on the live settings; true when they were taken.
    bool Configure();
    // Puts the settings into effect; false when a column name is not recognised.
    bool ApplySettings();

    // For the tests and the view.
    CSampleRunConfig& settings() { return m_settings; }
    std::recursive_mutex& lock() { return m_lock; }
    bool workerRunning() const { return m_worker.running(); }
    void attachView(AnalysisClient* view) { m_view = view; }
    void stopWorker();
    const std::wstring& label(int index) const { return m_labels[std::size_t(index)]; }

    // The cell of a column for one run; also notes whether the run is out of KV or KE tolerance.
    struct Tolerance {
        bool kv = false;
        bool ke = false;
    };
    // Nothing when the column's name is not one of the report's.
    std::optional<CellValue> CellValueOf(const Sample& sample, const DataTypeInfo& column, Tolerance* out) const;

protected:
    // Overridden by the tests.
    virtual bool RunConfigurationSheet(CSampleRunConfig& settings);
    virtual void ReportException(CViscoException& error);
    virtual SampleArchive& Archive();
    virtual void SaveConfiguration();
    virtual void ShowUnknownColumns();

private:
    bool BuildColumns();
    // The Saybolt columns of a run: "N/A" where the value is not defined for it.
    CellValue SayboltCell(const Sample& sample, const std::wstring& name) const;
    bool OnePass();
    void workerMain();
    void reportTolerance(const Sample& sample, bool kv);
    platform::messages::LRESULT onMessage(platform::messages::UINT message, platform::messages::WPARAM wParam);

    class StopEvent {
    public:
        void set();
        void reset();
        bool isSet();
        // True when set within the time.
        bool waitFor(std::chrono::milliseconds time);

    private:
        std::mutex m_mutex;
        std::condition_variable m_changed;
        bool m_set = false;
    };

    std::wstring m_type;
    std::wstring m_name;
    std::vector<std::wstring> m_labels;
    CSampleRunConfig m_settings;
    ArrayOfDataTypeInfo m_columns;
    std::unique_ptr<TLXSampleFilter> m_filter;
    std::recursive_mutex m_lock;
    PendingRows m_pendingRows;
    StopEvent m_stop;
    WorkerThread m_worker;
    bool m_updateRequested = false;
    bool m_columnsBuilt = false;
    platform::messages::Window m_window = nullptr;
    AnalysisClient* m_view = nullptr;
    ReportFrame m_frame; // the view OpenView made
};
