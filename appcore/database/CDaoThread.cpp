#include "appcore/database/CDaoThread.h"

#include "appcore/common/CoreErrorReport.h"
#include "appcore/common/CoreStrings.h"
#include "appcore/database/CArchiveWindow.h"
#include "platform/system/ThreadPriority.h"
#include "viscocommon/ArchiveException.h"

#include <exception>

CDaoThread::CDaoThread(std::vector<CArchiveWindow*> archives) : m_archives(std::move(archives)) {}

CDaoThread::~CDaoThread() {
    stop();
}

bool CDaoThread::start() {
    std::lock_guard lock(m_mutex);
    if (m_thread)
        return true;
    try {
        m_thread = std::make_unique<platform::messages::MessageThread>([this] { initInstance(); },
                                                                       [this] { exitInstance(); });
        return true;
    } catch (const std::exception&) {
        ExceptionInfo info;
        info.reason = APPCORE::loadCoreText(APPCORE::kSamplesInitFailed);
        ArchiveException error(info);
        APPCORE::reportCoreError(error);
        return false;
    }
}

void CDaoThread::stop() {
    // Held while joining, so that a start cannot meet the old thread's windows on their way out.
    std::lock_guard lock(m_mutex);
    // Destroying the thread object joins it, after its teardown has finished the posted work.
    m_thread.reset();
    m_ready = false;
}

void CDaoThread::initInstance() {
    for (CArchiveWindow* archive : m_archives) {
        try {
            archive->OpenArchive();
        } catch (ArchiveException& error) {
            APPCORE::reportCoreError(error);
        }
    }
    // Below normal: under the GUI and instrument threads. Only once its windows exist: the GUI
    // thread waits for them, and on a busy machine a thread below normal would keep it waiting.
    platform::threads::lowerCurrentThreadPriority(platform::threads::Priority::BelowNormal);
    m_ready = true;
}

void CDaoThread::exitInstance() {
    for (CArchiveWindow* archive : m_archives) {
        try {
            archive->CloseArchive();
        } catch (const std::exception&) {
            // The thread is ending; nothing is left to report a failure to.
        }
    }
    CArchiveWindow::closeDatabase();
}
