#pragma once

// The module object of an export plug-in: it owns the export's settings record, its column
// descriptors, the ports it has opened and the rows produced and not yet shown; it answers the
// Analysis operations; it runs the plug-in's update (UpdateExport) on one worker thread, every
// 30,000 ms in dynamic mode or once per request; and it hands each produced row to the report
// table on the GUI thread through its hidden window (messages 38400 to 38402; 38403 brings what a
// port says of its output).
//
// A port that cannot be obtained (a file port's folder missing, say) is reported with the reason and
// tried again before each pass; the report is not repeated while the reason stays the same. It is
// shown as a port that cannot write is: the status pane keeps showing why until the port is obtained
// and has written what it took, which is reported as well. A fixed pass while the settings name
// ports and none is open is left out; a moving window's pass goes on, its rows waiting for the ports.
// A port that took output and cannot write it (a full disk, a lost connection) says why once, in the
// error monitor and the status pane, which keeps showing it until the port writes again; that is
// reported as well, and meanwhile the rows it takes are listed as waiting. A TCP client port that is
// down is asked to connect again, first after a second and then after twice the last wait, up to a
// minute.
//
// A record reaches a port whole: when a port refuses a text after taking part of a record, the rest
// is sent to it before anything else, at the next send or at the start of the next pass. Closing
// while a port has not written all it took, or such a rest waits, asks first, as closing during a
// pass does: what waits is lost with the ports, and a moving window opened again starts anew.
//
// Locks: the settings lock (settings, columns, ports; held by the worker for a whole pass and by a
// configuration run while its sheet is shown) is always taken before the state lock (the request
// and footer flags) and the row lock (pending rows). No lock is held across a question to the user
// except the settings lock of a configuration run, which keeps updates out while the sheet is open.

#include "plugins/framework/OutputRecord.h"
#include "plugins/framework/PortOutputConfig.h"
#include "plugins/framework/ReportAnalysis.h"
#include "plugins/framework/ReportView.h"

#include "hvxports/IPortOutputWatcher.h"
#include "hvxports/IPortWatcher.h"
#include "platform/system/Messages.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <system_error>
#include <tuple>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class Action;
class CAnalysisTable;
class CChildFrame;

namespace HVXCMN {
class IPortManager;
class IPortTalker;
}
namespace platform::ui {
class CStatusBar;
}

// Why a file port (its name the file's path) cannot be had, in the user's language: its folder does
// not exist, the name is no regular file, or there is no permission to write; empty when none of
// these is seen.
std::wstring FilePortProblem(const std::wstring& path);

// The watcher under which a module opens its ports; it ignores their input.
class CDummyWatcher : public HVXCMN::IPortWatcher {
public:
    void onNewInput(const std::wstring&) override {}
};

class CASCIIPortOutput : public ReportAnalysis {
public:
    static constexpr platform::messages::UINT kNewRowMessage = 38400;
    static constexpr platform::messages::UINT kStatusTextMessage = 38401;
    static constexpr platform::messages::UINT kNoDataMessage = 38402;
    static constexpr platform::messages::UINT kPortOutputMessage = 38403;
    static constexpr std::chrono::milliseconds kUpdatePeriod{30000};
    static constexpr std::chrono::milliseconds kPassInterval{1000};

    // Status texts every export module has, by index into its texts.
    enum Text { kQueuedText = 0, kUnableToSendText = 1, kWaitingText = 2, kIdleText = 3, kReadingText = 4 };
    // The first and the longest wait before a TCP client port that is down is asked to connect again.
    static constexpr std::chrono::seconds kFirstReconnectDelay{1};
    static constexpr std::chrono::seconds kLongestReconnectDelay{60};

    // type and name are the two texts given to CreateAnalysis; settings is the plug-in's record.
    // GUI thread: the hidden window belongs to the creating thread.
    CASCIIPortOutput(std::wstring type, std::wstring name, std::unique_ptr<CPortOutputConfig> settings);
    CASCIIPortOutput(const CASCIIPortOutput&) = delete;
    CASCIIPortOutput& operator=(const CASCIIPortOutput&) = delete;
    // Stops the worker, releases the ports and closes the view's frame when one is open.
    ~CASCIIPortOutput() override;

    // Analysis
    void GetDataTypes(ArrayOfDataTypeInfo& out) override;
    void Refresh() override;
    platform::ui::CWnd* OpenView() override;
    Action* CreateConfigAction(int index) override;
    std::wstring GetName() override { return m_name; }
    std::wstring GetPackageName() override { return L"Data Export Package"; }
    std::wstring GetConfiguration() override;
    std::wstring GetType() override { return m_type; }
    bool IsAutoUpdate() override;
    void SetName(std::wstring name) override { m_name = std::move(name); }
    void SetConfiguration(std::wstring configuration) override;
    bool QueryClose() override;

    // Puts the settings into effect: fixes the time window, stops the worker, drops pending rows,
    // builds the columns, opens the ports, rebuilds the view's table and marks the export started.
    void RestartExport();
    // The configuration action's edit: the sheet on the live settings; true when they were taken.
    bool RunConfiguration();
    // which 0: the start text, 1: the end text.
    void SetFilterTime(int which, const OleDateTime& time);

    // The view, when its window goes away.
    void viewDestroyed(AnalysisClient* view) override;

    // For the plug-in's tests and for the view.
    CPortOutputConfig& settings() { return *m_settings; }
    std::recursive_mutex& settingsLock() { return m_settingsLock; }
    bool workerRunning() const { return m_worker.running(); }
    bool hasPort(const std::wstring& name) const;
    // The worker's passes so far, skipped ones included.
    int passes() const { return m_passes; }
    // The records offered to the ports and the rows handed to the view so far: how far a pass of many
    // rows has got.
    int progress() const { return m_progress; }
    // What the status pane of the open view shows; empty without one. GUI thread.
    std::wstring statusText() const;
    // Attaches a view made by someone else (OpenView makes its own).
    void attachView(AnalysisClient* view) { m_view = view; }
    AnalysisClient* view() const { return m_view; }
    // Waits until no worker runs; for the tests and the destructor.
    void stopWorker();

protected:
    // The plug-in's update, on the worker with the settings lock held; false ends the worker.
    virtual bool UpdateExport() = 0;
    // The plug-in's configuration sheet, modal, on the live settings; true on OK.
    virtual bool RunConfigurationSheet(CPortOutputConfig& settings) = 0;
    // Appends the column descriptors; by default "Sample ID", "Port" and "Status".
    virtual void BuildColumns(ArrayOfDataTypeInfo& columns);
    // A port or settings failure for the error monitor; by default through the instrument manager.
    virtual void ReportError(const std::wstring& reason);
    // The port manager the ports are opened through.
    virtual HVXCMN::IPortManager& PortManager();
    // Saves the configuration through the analysis archive (asks the name).
    virtual void SaveConfiguration();
    // RestartExport puts new settings into effect (settings lock held): what a moving window
    // followed is forgotten.
    virtual void ExportRestarted() {}
    // RestartExport is about to set a moving window's end to now (settings lock held).
    virtual void MovingWindowEnds() {}

    // For UpdateExport, on the worker.
    void PostRow(std::unique_ptr<CUpdateData> row);
    void PostStatus(int textIndex);
    // A status text made by the pass, in the user's language.
    void PostStatusText(std::wstring text);
    void PostNoData();
    // A row of the columns with the values given in column order (missing ones stay empty), of the
    // line given (CUpdateData::line).
    std::unique_ptr<CUpdateData> MakeRow(const std::vector<CellValue>& values, const OleDateTime& time,
                                         std::wstring line = {}) const;
    // Sends one record to one port; 1 accepted, 0 refused, -1 stopping.
    int SendRecord(const OutputRecord& record, HVXCMN::IPortTalker& talker);
    // Sends one record after what the port has not yet taken of an earlier one, and posts its row
    // (key, port, queued or not) on the line given (empty for a header or a footer); false when the
    // update is to stop. A record the port took part of counts as taken: its rest goes first next
    // time. Under a moving window a row refused again is not listed again.
    bool Send(const OutputRecord& record, HVXCMN::IPortTalker& talker, const std::wstring& port,
              const std::wstring& key, const OleDateTime& time, const std::wstring& line, int& result);
    // Hands every open port the rest of a record it took part of; false when the update is to stop.
    bool FinishRecords();
    // Whether the port has taken the whole of every record it was given and written every text up to
    // mark (its outputTaken read after a send).
    bool PortHasWritten(const std::wstring& port, HVXCMN::IPortTalker& talker, std::uint64_t mark) const;
    // The ports opened, in the settings' order.
    const std::vector<std::pair<std::wstring, HVXCMN::IPortTalker*>>& OpenedPorts() const { return m_portMap; }
    // Under the state lock: whether a footer was asked for and not yet sent; marks it handled.
    bool TakeFooterRequest();
    void SetFooterDone(bool done);
    const std::wstring& text(int index) const;
    void setTexts(std::vector<std::wstring> texts) { m_texts = std::move(texts); }

private:
    struct StateFlags {
        bool updateRequested = false;
        bool updating = false;
        bool footerRequested = false;
        bool footerDone = false;
    };

    // The module's watcher on its ports: ignores their input, and hands what a port says of its
    // output to the module's window.
    class PortWatcher : public CDummyWatcher, public HVXCMN::IPortOutputWatcher {
    public:
        explicit PortWatcher(CASCIIPortOutput& module) : m_module(module) {}
        void onOutputFailing(const std::wstring& portName, const std::error_code& cause, bool opening) override;
        void onOutputWritten(const std::wstring& portName) override;

    private:
        CASCIIPortOutput& m_module;
    };
    struct PortOutputEvent {
        enum class Kind { failing, written, notObtained, obtained };
        std::wstring port;
        Kind kind = Kind::written;
        std::error_code cause;
        bool opening = false;
        std::wstring reason; // notObtained: why, as reported
    };
    // A port the status pane tells of, with the text that says why.
    struct PortProblem {
        std::wstring port;
        std::wstring text;
        bool notObtained = false;
    };

    platform::messages::LRESULT onMessage(platform::messages::UINT message, platform::messages::WPARAM wParam);
    // Posted from a port's thread; shown on the GUI thread.
    void PostPortOutput(PortOutputEvent event);
    void ShowPortOutput();
    // Keeps the row listed as the latest status of its line: while it says waiting, it is the
    // port's waiting line (GUI thread).
    void KeepWaitingLine(std::unique_ptr<CUpdateData> row);
    // The port writes again: its waiting lines are listed as placed in its queue (GUI thread).
    void ListWaitingLinesPlaced(const std::wstring& port);
    // The status pane: the text given, or while a port cannot write, why.
    void ShowStatus(const std::wstring& text);
    // The rest of what the port was given last; 1 when nothing is left of it.
    int FinishRecord(const std::wstring& port, HVXCMN::IPortTalker& talker);
    void workerMain();
    void OpenPorts();
    // Tries the ports not obtained yet again (worker, settings lock held); false when the settings
    // name ports and none of them is open, so that the pass leaves its rows for a later one.
    bool RetryPorts();
    // Opens one port into the port map; on failure remembers it for RetryPorts and reports why,
    // unless the same reason was reported for it already.
    void OpenPort(const std::wstring& name, const CPortStateAndOutputFormat& port);
    // Tells the window of each port obtained late that has written all it took since (worker,
    // settings lock).
    void TellPortsWritten();
    // Asks each open TCP client port that is not logged in to connect again, waiting longer after
    // each request it did not answer (worker, settings lock held).
    void ReconnectPorts();
    // Whether the port told that it cannot write what it took, and has not written since.
    bool PortFailing(const std::wstring& name) const;
    void ReleasePorts();
    StateFlags copyState();
    bool anyOpenPortHasFooter() const;
    // Where QueryClose would close: while a port has not written all it took, or the rest of a
    // record waits for a port, asks whether to close all the same; true keeps the window open.
    bool KeepForUnwrittenOutput();
    int ask(unsigned stringId, platform::messages::UINT flags);

    platform::messages::Window m_window = nullptr;
    WorkerThread m_worker;
    std::vector<std::wstring> m_texts;
    std::recursive_mutex m_settingsLock;
    StopEvent m_stop;
    std::wstring m_type;
    std::wstring m_name;
    std::mutex m_stateLock;
    StateFlags m_state;
    ArrayOfDataTypeInfo m_columns;
    AnalysisClient* m_view = nullptr;
    ReportFrame m_frame; // the view OpenView made
    std::unique_ptr<CPortOutputConfig> m_settings;
    PortWatcher m_portWatcher{*this};
    std::mutex m_portEventsLock; // taken alone
    std::deque<PortOutputEvent> m_portEvents;
    // GUI thread: the ports that cannot write or were not obtained, in the order told.
    std::vector<PortProblem> m_portProblems;
    // GUI thread: per port, the rows listed last as waiting for it, in the order listed; once the
    // port writes again, those in its queue are listed as placed there.
    std::map<std::wstring, std::vector<std::unique_ptr<CUpdateData>>> m_waitingLines;
    std::wstring m_statusText;
    std::mutex m_postedStatusLock; // taken alone
    std::wstring m_postedStatus;   // PostStatusText's, until the window shows it
    // Worker, settings lock: what each port has not taken yet of a record it took part of.
    std::map<std::wstring, OutputRecord> m_unfinished;
    std::atomic<bool> m_restWaiting{false}; // m_unfinished is not empty; read by QueryClose
    // Worker, settings lock: the rows listed as refused (port, key, time) under a moving window.
    std::set<std::tuple<std::wstring, std::wstring, double>> m_refusalsListed;
    std::vector<std::pair<std::wstring, HVXCMN::IPortTalker*>> m_portMap;
    // Guards m_portMap where the worker adds a port that opened late and the GUI thread reads it;
    // taken after every other lock, and no other lock is taken under it.
    mutable std::mutex m_portsLock;
    // The configured ports not obtained, each with the reason last reported for it (settings lock).
    std::vector<std::pair<std::wstring, std::wstring>> m_missingPorts;
    // The ports obtained after they were reported missing, until they have written what they took
    // (settings lock).
    std::set<std::wstring> m_obtainedLate;
    std::atomic<int> m_passes{0};
    std::atomic<int> m_progress{0};
    // The ports that told they cannot write, until they write again; taken alone.
    mutable std::mutex m_failingLock;
    std::set<std::wstring> m_failing;
    // Worker, settings lock: when each TCP client port that is down is asked to connect next, and
    // the wait after that.
    struct Reconnect {
        std::chrono::steady_clock::time_point next;
        std::chrono::seconds delay{0};
    };
    std::map<std::wstring, Reconnect> m_reconnects;
    PendingRows m_pendingRows;
};
