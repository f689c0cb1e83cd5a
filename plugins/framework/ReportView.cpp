/*
 * Runs a report's window and its background worker. ReportFrame builds the frame, status pane and
 * table; WorkerThread runs a pass at lowest priority; PendingRows carries rows from one thread to
 * the other under its own lock, with one message posted for each queued row. The last two
 * functions write the date texts of a range filter.
 */
#include "plugins/framework/ReportView.h"

#include "plugins/framework/CAnalysisTable.h"
#include "plugins/framework/SampleFilters.h"

#include "appcore/frames/CChildFrame.h"
#include "platform/system/ThreadPriority.h"
#include "platform/ui/CStatusBar.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <algorithm>
#include <ctime>
#include <system_error>

namespace {

constexpr unsigned kReportFrameId = 130;

} // namespace

CChildFrame* ReportFrame::Open(ReportAnalysis* owner, const std::wstring& title, AnalysisClient*& view,
                               const std::function<void()>& refresh) {
    namespace ui = platform::ui;
    auto* frame = new CChildFrame(-1, 0, true);
    if (!frame->LoadFrame(kReportFrameId, ui::WS_OVERLAPPEDWINDOW | ui::FWS_ADDTOTITLE)) {
        delete frame;
        return nullptr;
    }
    m_frame = frame;
    m_lifetime = frame->lifetime();
    m_statusBar = frame->getStatusBar();
    const ui::UINT pane[] = {ui::ID_SEPARATOR};
    m_statusBar->SetIndicators(pane, 1);
    m_statusBar->ShowWindow(ui::SW_SHOW);
    m_table = new CAnalysisTable(owner);
    view = m_table;
    m_table->Create(frame, ui::AFX_IDW_PANE_FIRST);
    frame->SetWindowText(title);
    refresh();
    frame->setActiveView(m_table);
    frame->RecalcLayout();
    frame->ActivateFrame();
    return frame;
}

void ReportFrame::Close() {
    if (m_table)
        m_table->detachAnalysis();
    // The raw pointer cannot tell whether the frame still exists, so the weak lifetime is checked
    // before it is used.
    if (m_frame && !m_lifetime.expired())
        m_frame->DestroyWindow();
}

void ReportFrame::Forget() {
    m_table = nullptr;
    m_frame = nullptr;
    m_statusBar = nullptr;
}

void PendingRows::Post(platform::messages::Window window, platform::messages::UINT message,
                       std::unique_ptr<CUpdateData> row) {
    {
        std::lock_guard lock(m_lock);
        m_rows.push_back(std::move(row));
    }
    // The row is queued before its message, so the handler can find it. The emptiness check covers
    // a Take or Clear between the two locks.
    if (!platform::messages::postMessage(window, message, 0, 0)) {
        std::lock_guard lock(m_lock);
        if (!m_rows.empty())
            m_rows.pop_back();
    }
}

bool PendingRows::Take(std::unique_ptr<CUpdateData>& row) {
    std::lock_guard lock(m_lock);
    if (m_rows.empty())
        return false;
    row = std::move(m_rows.front());
    m_rows.pop_front();
    return true;
}

void PendingRows::Clear() {
    std::lock_guard lock(m_lock);
    m_rows.clear();
}

void WorkerThread::Start(const std::function<void()>& prepare, std::function<void()> body) {
    std::lock_guard lock(m_lock);
    if (m_running.load() != 0)
        return; // the running worker takes the request: it has not yet asked EndUnless
    // The join must come before m_running becomes 1: a worker let go by EndUnless still has its
    // own m_running = 0 to run, which would otherwise clear the new worker's flag. Assigning to a
    // std::thread that is still joinable would also end the program.
    if (m_thread.joinable())
        m_thread.join(); // it has ended
    m_running = 1;
    prepare();
    try {
        m_thread = std::thread([this, body = std::move(body)] {
            // A report pass must not slow the instruments or the windows.
            platform::threads::lowerCurrentThreadPriority(platform::threads::Priority::Lowest);
            body();
            m_running = 0;
        });
    } catch (const std::system_error&) {
        m_running = 0;
    }
}

bool WorkerThread::EndUnless(const std::function<bool()>& requested) {
    std::lock_guard lock(m_lock);
    if (requested())
        return false;
    m_running = 0;
    return true;
}

void WorkerThread::Join() {
    if (m_thread.joinable())
        m_thread.join();
}

void SetFilterTimeText(std::wstring& field, const OleDateTime& time) {
    const std::optional<boost::posix_time::ptime> when = time.toPtime();
    if (!when)
        return;
    const std::tm broken = boost::posix_time::to_tm(*when);
    wchar_t text[64];
    // The length is 0 when the text does not fit the buffer, and the field then becomes empty.
    const std::size_t length = std::wcsftime(text, std::size(text), kFilterDateFormat, &broken);
    field.assign(text, length);
}

void FillUnsetRange(std::wstring& start, std::wstring& end, const std::optional<OleDateTime>& firstStored,
                    double windowDays) {
    if (!start.empty() || !end.empty())
        return;
    const OleDateTime now = OleDateTime::now();
    const double windowStart = now.value() - windowDays;
    // With now at 100.5 and a window of 1 day, a first row at 90.25 gives a start of 90.25, while
    // one at 100.0 gives 99.5.
    const double from = firstStored ? std::min(firstStored->value(), windowStart) : windowStart;
    SetFilterTimeText(start, OleDateTime(from, now.status()));
    SetFilterTimeText(end, now);
}
