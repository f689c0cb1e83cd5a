#pragma once

// What every report and export module keeps for its view: the frame OpenView makes with its
// status pane and table, and the rows the worker hands to the GUI thread through the module's
// hidden window.

#include "plugins/framework/ReportAnalysis.h"

#include "platform/system/Messages.h"

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

class CAnalysisTable;
class CChildFrame;

namespace platform::ui {
class CStatusBar;
}

class ReportFrame {
public:
    // Makes the frame with one status pane and the table of owner, titled title; view points at
    // the table before refresh runs. Nothing when the frame could not be loaded. GUI thread, with
    // the resource module the frame comes from in effect.
    CChildFrame* Open(ReportAnalysis* owner, const std::wstring& title, AnalysisClient*& view,
                      const std::function<void()>& refresh);
    // The module goes: the table forgets it and a frame still open is closed.
    void Close();
    // The view's window went.
    void Forget();

    CAnalysisTable* table() const { return m_table; }
    platform::ui::CStatusBar* statusBar() const { return m_statusBar; }

private:
    CAnalysisTable* m_table = nullptr;
    CChildFrame* m_frame = nullptr;
    std::weak_ptr<const void> m_lifetime;
    platform::ui::CStatusBar* m_statusBar = nullptr;
};

// The rows posted by the worker and not yet taken by the GUI thread.
class PendingRows {
public:
    // Queues the row and posts message to window; a row whose post fails is dropped again.
    void Post(platform::messages::Window window, platform::messages::UINT message,
              std::unique_ptr<CUpdateData> row);
    // The oldest row; false when none waits.
    bool Take(std::unique_ptr<CUpdateData>& row);
    void Clear();

private:
    std::mutex m_lock;
    std::deque<std::unique_ptr<CUpdateData>> m_rows;
};

// The module's one worker thread.
// A request for a pass is set first, then Start called: either the running worker sees the request
// before it ends (EndUnless), or Start finds none running and makes one.
class WorkerThread {
public:
    bool running() const { return m_running.load() != 0; }
    // Unless a worker runs: prepare, then body on a new thread, running until body returns. A
    // thread that cannot be made leaves none running: the next start tries again.
    void Start(const std::function<void()>& prepare, std::function<void()> body);
    // For body, where it would end without being stopped: false while requested() tells of a request
    // it has not taken (it goes on to take it); otherwise true, and from then on a Start makes a new
    // worker. requested is asked under the lock that Start's look at the running worker takes.
    bool EndUnless(const std::function<bool()>& requested);
    // Waits for the worker to end; its stop is signalled already.
    void Join();

private:
    std::mutex m_lock; // Start's look at the worker and EndUnless, one after the other
    std::atomic<int> m_running{0};
    std::thread m_thread;
};

// Writes time into a filter field in the filters' date format; an invalid time leaves it as it is.
void SetFilterTimeText(std::wstring& field, const OleDateTime& time);
// A fixed range whose two texts were never set (a new report's) is made to hold the rows stored so
// far: from the first stored row's time to now, or from the window before now when that is earlier
// (no rows yet, or only recent ones), so that the end is always after the start. A range with a
// text set is left as it is.
void FillUnsetRange(std::wstring& start, std::wstring& end, const std::optional<OleDateTime>& firstStored,
                    double windowDays);
