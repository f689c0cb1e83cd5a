#pragma once

// The module base of a report plug-in: it answers the Analysis operations, keeps the report's
// columns, runs the plug-in's pass (RunPass) on one worker thread, every 30,000 ms under dynamic
// update and once per request otherwise, and hands each row to the report table on the GUI thread
// through its hidden window (messages 38400 to 38402). The settings lock guards the settings and
// the columns; the worker holds it for a pass; the pending rows have a lock of their own, taken
// after it. A plug-in gives its settings record, columns, pass and sheet; its destructor calls
// stopWorker() first.

#include "plugins/framework/OutputRecord.h"
#include "plugins/framework/ReportAnalysis.h"
#include "plugins/framework/ReportView.h"
#include "plugins/framework/SampleFilters.h"
#include "plugins/framework/VIPairs.h"

#include "platform/system/Messages.h"
#include "platform/system/Resources.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

class ArrayOfSamples;
class CAnalysisTable;
class CChildFrame;
class CViscoException;

namespace platform::ui {
class CStatusBar;
}

class CReportModule : public ReportAnalysis {
public:
    static constexpr platform::messages::UINT kNewRowMessage = 38400;
    static constexpr platform::messages::UINT kStatusTextMessage = 38401;
    static constexpr platform::messages::UINT kNoDataMessage = 38402;
    static constexpr std::chrono::milliseconds kUpdatePeriod{30000};
    static constexpr std::chrono::milliseconds kPassInterval{1000};

    // The strings of the plug-in's resource module the module shows.
    struct Texts {
        unsigned idle;
        unsigned reading;
        unsigned noData;       // "%1": the display name
        unsigned saveQuestion;
    };

    // type and name are the two texts given to CreateAnalysis. GUI thread.
    CReportModule(std::wstring type, std::wstring name, platform::resources::Module resources, Texts texts);
    // The same, with the save question and the no-data text taken from messages.
    CReportModule(std::wstring type, std::wstring name, platform::resources::Module resources, Texts texts,
                  platform::resources::Module messages);
    CReportModule(const CReportModule&) = delete;
    CReportModule& operator=(const CReportModule&) = delete;
    ~CReportModule() override;

    // Analysis
    void GetDataTypes(ArrayOfDataTypeInfo& out) override;
    void Refresh() override;
    platform::ui::CWnd* OpenView() override;
    Action* CreateConfigAction(int index) override;
    std::wstring GetName() override { return m_name; }
    std::wstring GetConfiguration() override;
    std::wstring GetType() override { return m_type; }
    bool IsAutoUpdate() override;
    void SetName(std::wstring name) override { m_name = std::move(name); }
    void SetConfiguration(std::wstring configuration) override;
    bool QueryClose() override { return false; }
    void viewDestroyed(AnalysisClient* view) override;

    // The configuration command: the sheet on the live settings, then the question whether to save
    // a changed configuration; true when the settings were taken and the columns built.
    bool Configure();
    // Fixes a moving window at now, stops the worker, drops pending rows and rebuilds the columns;
    // false when the plug-in refused its columns.
    bool ApplySettings();

    // For the tests.
    std::recursive_mutex& settingsLock() { return m_settingsLock; }
    bool workerRunning() const { return m_worker.running(); }
    void attachView(AnalysisClient* view) { m_view = view; }
    void stopWorker();
    // The table OpenView made, and the text of its status pane.
    CAnalysisTable* table() const { return m_frame.table(); }
    std::wstring statusText() const;
    // Replaces the configuration sheet (true: OK).
    void setSheet(std::function<bool()> sheet) { m_sheet = std::move(sheet); }
    // Replaces where failures go (by default the instrument manager's error monitor).
    void setErrorSink(std::function<void(const CViscoException&)> sink) { m_errorSink = std::move(sink); }

protected:
    // The settings' filter part, read and moved under the settings lock.
    struct Window {
        bool dynamic; // applying the settings moves the window to end now
        bool hidePrevious;
        TimeWindow span;
        std::wstring& start;
        std::wstring& end;
    };
    virtual Window FilterWindow() = 0;
    // The time of the first row the report reads, where a fixed range never chosen starts
    // (FillUnsetRange); by default none, so that such a range is the window ending now.
    virtual std::optional<OleDateTime> FirstStoredTime() { return std::nullopt; }
    virtual std::wstring SettingsText() const = 0;
    virtual void ReadSettings(const std::wstring& text) = 0;
    // Appends the columns; false when the settings name columns the plug-in refuses (it has told
    // the user).
    virtual bool BuildColumns(ArrayOfDataTypeInfo& columns) = 0;
    // One pass on the worker with the settings lock held; false when it was stopped or failed. The
    // worker goes on with a pass every 30 s while IsAutoUpdate answers true.
    virtual bool RunPass() = 0;
    // The plug-in's sheet, modal, on the live settings; true on OK.
    virtual bool RunConfigurationSheet() = 0;
    // The plug-in's configuration action (its edit runs Configure).
    virtual Action* NewConfigAction() = 0;

    // For RunPass.
    const ArrayOfDataTypeInfo& columns() const { return m_columns; }
    bool stopping() const { return m_stopping; }
    void PostRow(std::unique_ptr<CUpdateData> row);
    void PostStatus(unsigned textId);
    // A status text made by the pass (the plug-in's strings already filled in).
    void PostStatusText(std::wstring text);
    void PostNoData();
    // Has the table emptied, its columns kept, before the rows posted after it.
    void PostClearRows() { PostRow(nullptr); }
    // True when the worker is told to stop within the time.
    bool WaitForStop(std::chrono::milliseconds time) { return m_stop.waitFor(time); }
    // A failure for the error monitor, with the plug-in's type when it names no instrument type.
    void Report(CViscoException& error);
    // A failure for the error monitor as it is.
    void SendError(CViscoException& error);
    static void SetTime(std::wstring& field, const OleDateTime& time) { SetFilterTimeText(field, time); }
    // The Samples rows of a pass, in time order, from query(terms): the terms choose the rows, the
    // query adds the plug-in's conditions (kSampleRowsSelect, the terms, the conditions). Under
    // dynamic update the rows are the window's until a pass has shown it, and from then on the rows
    // stored since the last pass, whatever their time stamps (StoredRowFollow); a fixed window reads
    // the window's, through the time index (RetrieveSamples). Returns the newest row read up to, for
    // PassShown. Throws what the archive throws.
    std::int64_t ReadPassSamples(bool dynamic, const StoredTimeWindow& window, const RowsQuery& query,
                                 ArrayOfSamples& rows);
    // A dynamic pass has shown its rows up to newest: the next one reads what is stored after it.
    void PassShown(std::int64_t newest) { m_follow.passDone(newest); }
    // Whether a dynamic pass reads the rows stored since the last pass (not the window).
    bool FollowingStoredRows() const { return m_follow.following(); }
    // Whether the passes read VI pairs (ReadPassPairs): applying a moving window then marks the log
    // of the links first.
    virtual bool ReadsVIPairs() const { return false; }
    // The VI pairs of a pass: under dynamic update those VIPairFollow reads (the window until a pass
    // has shown it, then the pairs made since, whatever their match times), else the window's.
    // Throws what the archive throws.
    std::vector<VIPair> ReadPassPairs(const VIPairSelection& selection);
    // A dynamic pass has shown the pairs it read: the next one reads the pairs made after it.
    void PairsShown() { m_pairFollow.passDone(); }
    // Whether a dynamic pass reads the pairs made since the last pass (not the window).
    bool FollowingPairs() const { return m_pairFollow.following(); }
    // The time of a window text; nothing when it is no date.
    static std::optional<OleDateTime> ReadTime(const std::wstring& text);

private:
    void workerMain();
    platform::messages::LRESULT onMessage(platform::messages::UINT message, platform::messages::WPARAM wParam);

    platform::messages::Window m_window = nullptr;
    std::wstring m_type;
    std::wstring m_name;
    platform::resources::Module m_resources;
    Texts m_texts;
    platform::resources::Module m_messages; // the save question and the no-data text
    std::recursive_mutex m_settingsLock;
    ArrayOfDataTypeInfo m_columns;
    bool m_columnsBuilt = false;
    std::atomic<bool> m_updateRequested{false};
    WorkerThread m_worker;
    StopEvent m_stop;                    // wakes the worker's waits
    std::atomic<bool> m_stopping{false}; // seen between rows
    PendingRows m_pendingRows;
    std::mutex m_statusLock;
    std::wstring m_statusText; // PostStatusText's, until the window shows it
    AnalysisClient* m_view = nullptr;
    ReportFrame m_frame;
    std::function<bool()> m_sheet;
    std::function<void(const CViscoException&)> m_errorSink;
    VIPairFollow m_pairFollow; // under the settings lock
    StoredRowFollow m_follow; // under the settings lock
};
