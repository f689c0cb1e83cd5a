/*
 * Runs the error log report on a worker thread. A pass clears the table, reads the errors the
 * settings select with one query and posts them one at a time, each as the cells ErrLogRow makes
 * for the current columns. The settings lock is held while settings, columns or errors are read
 * and let go only while something is posted, so a pass must be entered with the lock held.
 */
#include "plugins/analysis/erranalysis/CErrLogAnalysis.h"

#include "plugins/analysis/erranalysis/CErrLogConfigAction.h"
#include "plugins/analysis/erranalysis/CErrLogConfigSheet.h"
#include "plugins/analysis/erranalysis/ErrAnalysisResources.h"
#include "plugins/framework/FrameworkResources.h"
#include "plugins/framework/SampleFilters.h"

#include "appcore/database/ArrayOfExceptionInfo.h"
#include "appcore/database/ErrorArchive.h"
#include "viscocommon/CViscoException.h"

#include <thread>

namespace {

constexpr unsigned kSaveQuestion = 102;  // framework
constexpr unsigned kNoData = 254;        // framework
constexpr unsigned kIdleText = 233;
constexpr unsigned kReadingText = 234;
constexpr std::chrono::milliseconds kStopPoll{10};

// The label strings by index.
constexpr unsigned kLabelIds[kLabelCount] = {200, 233, 234, 201, 203, 204, 207, 205, 206, 208, 256, 255, 274};

// Runs post with the settings lock let go, so the GUI thread can take it meanwhile.
template <class Post>
void postUnlocked(std::recursive_mutex& lock, Post post) {
    // The lock must be held exactly once here: it is recursive, so with a second hold by this
    // thread one unlock would still keep the GUI thread out.
    lock.unlock();
    post();
    lock.lock();
}

} // namespace

CErrLogAnalysis::CErrLogAnalysis(std::wstring type, std::wstring name)
    : CReportModule(std::move(type), std::move(name), ErrAnalysisModule(),
                    {kIdleText, kReadingText, kNoData, kSaveQuestion}, FrameworkModule()) {
    // Filled in the order of ErrLogLabel, which label() uses as the index: kBulbLabel is 10 and
    // gets string 256, kDateLabel is 11 and gets 255.
    for (unsigned id : kLabelIds)
        m_labels.push_back(ErrAnalysisString(id));
}

CErrLogAnalysis::~CErrLogAnalysis() {
    // RunPass uses m_labels and m_settings, so the worker has to end before they are destroyed.
    stopWorker();
}

CReportModule::Window CErrLogAnalysis::FilterWindow() {
    return {m_settings.has(CErrLogConfig::kFixedOffset), false, TimeWindow{m_settings.window, m_settings.windowValid},
            m_settings.start, m_settings.end};
}

std::optional<OleDateTime> CErrLogAnalysis::FirstStoredTime() {
    return FirstStoredErrorTime(*GetErrorArchive());
}

bool CErrLogAnalysis::BuildColumns(ArrayOfDataTypeInfo& columns) {
    BuildErrLogColumns(m_settings, [this](ErrLogLabel which) { return label(which); }, columns);
    return true;
}

bool CErrLogAnalysis::RunConfigurationSheet() {
    CErrLogConfigSheet sheet(m_settings);
    return sheet.DoModal() == platform::ui::IDOK;
}

Action* CErrLogAnalysis::NewConfigAction() {
    return new CErrLogConfigAction(*this);
}

bool CErrLogAnalysis::RunPass() {
    std::recursive_mutex& lock = settingsLock();
    postUnlocked(lock, [this] {
        PostStatus(kReadingText);
        // Each pass shows the whole range: the rows of the pass before go first.
        PostClearRows();
    });

    ArrayOfExceptionInfo errors;
    // A failed read is reported but does not end the pass, which goes on with the errors it has.
    try {
        RetrieveAllErrors(*GetErrorArchive(), CErrLogSql(m_settings), errors, RowsPerPage());
    } catch (CViscoException& error) {
        Report(error);
    }
    // No return here: the loop then runs zero times and the idle text still replaces the reading
    // text.
    if (errors.GetSize() == 0)
        postUnlocked(lock, [this] { PostNoData(); });
    const auto labels = [this](ErrLogLabel which) { return label(which); };
    for (const auto& error : errors) {
        // With 10 ms per error, 500 errors take at least five seconds. A stop leaves before the
        // idle text is posted.
        if (WaitForStop(kStopPoll))
            return false;
        auto row = std::make_unique<CUpdateData>();
        row->cells = ErrLogRow(*error, columns(), labels);
        row->time = error->timestamp;
        row->window = {1.0, true};
        postUnlocked(lock, [&] { PostRow(std::move(row)); });
        std::this_thread::yield();
    }
    postUnlocked(lock, [this] { PostStatus(kIdleText); });
    return true;
}
