/*
 * Runs the program object through start, exception handling and exit in a data folder of the
 * test's own, with the message boxes caught instead of shown. A test that starts the program calls
 * InitInstance, looks at the main window, the boxes or the log file, destroys the frame if there
 * is one, and ends with ExitInstance. Errors are followed on two ways out: the log file under the
 * data folder, and a monitor registered with the instrument manager, which is the path the user's
 * error display shares. Registry content is prepared before the start, because the start reads it.
 */
#include "mainprogram/CApp.h"

#include "InstanceTestSupport.h"
#include "appcore/instruments/InstrumentManager.h"
#include "appcore/instruments/ViscometerArrayMonitor.h"
#include "forwarders/EntryPointForwarders.h"
#include "mainprogram/ExceptionLogFile.h"
#include "platform/database/Schema.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/ModalHook.h"
#include "utilities/HVXException.h"
#include "utilities/HVXExceptionLogger.h"
#include "viscocommon/ActionException.h"
#include "viscocommon/ExceptionInfo.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <string>
#include <utility>
#include <vector>

namespace ui = platform::ui;
namespace fs = std::filesystem;

namespace {

class CAppTest : public instancetest::DataFolderTest {
protected:
    // Declared before the hook that fills it, so it is built first and destroyed last: a box
    // raised while the hook is still in place finds a live vector.
    std::vector<ui::ModalRequest> m_boxes;
    // Answers a modal request with IDOK at once, so that a message box cannot block a test waiting
    // for a user.
    ui::ScopedModalHook m_hook{[this](ui::ModalRequest& request) {
        m_boxes.push_back(request);
        return ui::IDOK;
    }};
};

TEST_F(CAppTest, WithoutTheCoreTheStartEndsWithAMessage) {
    const fs::path empty = m_home / "empty";
    fs::create_directories(empty);
    // With the module folder pointed at an empty directory the core cannot be loaded, which is the
    // failure wanted here.
    platform::modules::setModuleFolder(empty);

    CApp app;
    EXPECT_FALSE(app.InitInstance());
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].kind, ui::ModalKind::MessageBox);
    EXPECT_TRUE(m_boxes[0].text.starts_with(L"ORVANTA cannot start")) << m_boxes[0].text;
    EXPECT_NE(m_boxes[0].text.find(empty.wstring()), std::wstring::npos);
    EXPECT_EQ(ui::AfxGetMainWnd(), nullptr);
    // ExitInstance is called after a failed start too, since the registration of the running copy
    // has to be undone all the same.
    EXPECT_EQ(app.ExitInstance(), 0);
    // Unregistered: the next start finds no running copy.
    EXPECT_FALSE(fs::exists(m_home / "ZivorAruva.socket"));
}

TEST_F(CAppTest, ADataFolderThatCannotBeMadeEndsTheStartWithAMessageAndAFailure) {
    // A file where a folder of the path should be.
    const fs::path file = m_home / "file";
    // The temporary stream closes at the end of this statement, so the file exists on disk before
    // the start tries to make a folder below it.
    std::ofstream(file) << "x";
    const fs::path home = file / "home";
    ::setenv("ORVANTA_HOME", home.c_str(), 1);
    // Drops the registry state held for the old folder, so that the start works with the changed
    // ORVANTA_HOME.
    platform::registry::resetForTests();

    CApp app;
    EXPECT_FALSE(app.InitInstance());
    ::setenv("ORVANTA_HOME", m_home.c_str(), 1);
    // The variable and the registry are put back before the first ASSERT, which would leave the
    // test early and pass the broken folder on to later tests.
    platform::registry::resetForTests();
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_TRUE(m_boxes[0].text.starts_with(L"ORVANTA cannot start: its data folder ")) << m_boxes[0].text;
    // The path of the file is also the beginning of the home path, so a message naming either one
    // passes.
    EXPECT_NE(m_boxes[0].text.find(file.wstring()), std::wstring::npos) << m_boxes[0].text;
    EXPECT_EQ(ui::AfxGetMainWnd(), nullptr);
    // Unlike a missing core, which exits with 0, this failure must show in the exit code.
    EXPECT_NE(app.ExitInstance(), 0);
}

TEST_F(CAppTest, ASecondStartRestoresTheMinimisedFrameAndTheFirstRunsOn) {
    // A data folder with its database, so that the start runs through without a message.
    const fs::path database = m_home / "database";
    fs::create_directories(database);
    platform::registry::writeString(platform::registry::kLocalMachine, L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0",
                                    L"Archive Directory", database.wstring() + L"/");
    platform::database::createDatabase(database / "samples.mdb");

    CApp app;
    ASSERT_TRUE(app.InitInstance());
    ui::CWnd* frame = ui::AfxGetMainWnd();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->IsZoomed());
    EXPECT_EQ(frame->GetWindowText(), L"ORVANTA II (Unknown : Technician )");
    // Minimised from the maximised state, so the second start has to bring back the maximised
    // frame, not merely one of normal size.
    frame->ShowWindow(ui::SW_MINIMIZE);
    ASSERT_TRUE(frame->IsIconic());

    EXPECT_TRUE(instancetest::secondStart(m_home));
    EXPECT_FALSE(frame->IsIconic());
    EXPECT_TRUE(frame->IsZoomed());
    EXPECT_EQ(ui::AfxGetMainWnd(), frame); // still running
    EXPECT_TRUE(m_boxes.empty());

    frame->DestroyWindow();
    EXPECT_EQ(app.ExitInstance(), 0);
    EXPECT_FALSE(fs::exists(m_home / "ZivorAruva.socket"));
}

TEST_F(CAppTest, ExceptionsLoggedByWorkerThreadsGoToTheLogFile) {
    CApp app;
    ASSERT_TRUE(app.InitInstance());
    std::thread worker([] {
        HVXCMN::GetExceptionLogger().logException(HVXCMN::HVXResourceException("TestTray::run() : thread failed"));
    });
    // Joined before the log is read: by then logException has returned, and the entry must already
    // be in the file.
    worker.join();
    std::ifstream log(m_home / ExceptionLogFile::kFileName);
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_NE(text.str().find("TestTray::run() : thread failed"), std::string::npos) << text.str();

    ui::AfxGetMainWnd()->DestroyWindow();
    app.ExitInstance();
}

// Registered with the instrument manager for its life, however the test ends; errors may be reported
// from any thread.
class RecordingMonitor : public ViscometerArrayMonitor {
public:
    RecordingMonitor() : m_handle(GetInstrumentManager()->addMonitor(this)) {}
    ~RecordingMonitor() override { remove(); }
    // Before the manager's shutdown, which deletes the monitors left.
    void remove() {
        // The exchange leaves -1 behind, so a second call, such as the destructor's after an
        // explicit remove, does nothing.
        if (m_handle >= 0)
            GetInstrumentManager()->removeMonitor(std::exchange(m_handle, -1));
    }

    void onError(ExceptionInfo* record) override {
        std::lock_guard lock(m_mutex);
        // Stores a copy, so the record can be examined after the reporting call has ended.
        m_records.push_back(*record);
    }
    void onArrayChanged(ViscometerGroupArray*) override {}

    // Returns a copy made under the lock, which a test can walk through while other threads go on
    // reporting.
    std::vector<ExceptionInfo> records() const {
        std::lock_guard lock(m_mutex);
        return m_records;
    }
    void clear() {
        std::lock_guard lock(m_mutex);
        m_records.clear();
    }

private:
    int m_handle;
    mutable std::mutex m_mutex;
    std::vector<ExceptionInfo> m_records;
};

TEST_F(CAppTest, ADamagedSettingsFileIsLoggedAndShownOnTheErrorMonitor) {
    const fs::path database = m_home / "database";
    fs::create_directories(database);
    platform::registry::writeString(platform::registry::kLocalMachine, L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0",
                                    L"Archive Directory", database.wstring() + L"/");
    platform::database::createDatabase(database / "samples.mdb");
    // Cut in the middle of its fourth line, as a crash leaves a file written in place.
    std::ofstream(m_home / "registry" / "user.reg")
        << "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Lab]\n\"Cut\"=\"ha";
    platform::registry::resetForTests();
    // Registered before the start, so that a report made during it is not missed.
    RecordingMonitor monitor;

    CApp app;
    ASSERT_TRUE(app.InitInstance());
    // Shown once the frame's start has run.
    auto damageReports = [&] {
        // Picks out the damage reports by their opening words, as the start may report other
        // things as well.
        std::vector<std::wstring> found;
        for (const ExceptionInfo& record : monitor.records()) {
            if (record.reason.starts_with(L"The settings file "))
                found.push_back(record.reason);
        }
        return found;
    };
    // No message loop runs in the test, so the wait processes the events itself; the limit turns a
    // report that never comes into a failure instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (damageReports().empty() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    ASSERT_EQ(damageReports().size(), 1u);
    const std::wstring reason = damageReports()[0];
    EXPECT_TRUE(reason.starts_with(L"The settings file " + (m_home / "registry" / "user.reg").wstring() +
                                   L" is damaged at line 4.")) << reason;
    // Only the fixed part of the name is compared; what follows the hyphen is left open.
    EXPECT_NE(reason.find(L"user.reg.damaged-"), std::wstring::npos) << reason;
    std::ifstream log(m_home / ExceptionLogFile::kFileName);
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_NE(text.str().find("is damaged at line 4"), std::string::npos) << text.str();

    monitor.remove(); // the manager's shutdown deletes the monitors left
    ui::AfxGetMainWnd()->DestroyWindow();
    app.ExitInstance();
}

TEST_F(CAppTest, EscapedViscoExceptionsReachTheErrorMonitorCompleted) {
    CApp app;
    // Declared after the program object, so it is unregistered before that object is destroyed.
    RecordingMonitor monitor;

    // An empty reason becomes "Unknown" and an empty type "Miscellaneous"; texts that are given
    // pass through unchanged.
    const struct {
        const wchar_t* reason;
        const wchar_t* type;
        const wchar_t* shownReason;
        const wchar_t* shownType;
    } cases[] = {
        {L"", L"", L"Unknown", L"Miscellaneous"},
        {L"Bath too warm", L"TLX62", L"Bath too warm", L"TLX62"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "reason " << c.reason);
        monitor.clear();
        ExceptionInfo info;
        info.reason = c.reason;
        info.instrumentType = c.type;
        info.tray = 2;
        // The handler is called directly with no start before it, and reports before it returns,
        // so the records can be read without waiting.
        EXPECT_EQ(app.ProcessWndProcException(std::make_exception_ptr(ActionException(info)), ui::MSG{}), 0);
        const std::vector<ExceptionInfo> records = monitor.records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].reason, c.shownReason);
        EXPECT_EQ(records[0].instrumentType, c.shownType);
        EXPECT_EQ(records[0].tray, 2);
    }
    // Exceptions of this kind go to the monitor alone, with no box.
    EXPECT_TRUE(m_boxes.empty());

    // Anything else gets the default handling: a message box with its text.
    monitor.clear();
    app.ProcessWndProcException(std::make_exception_ptr(std::runtime_error("not ours")), ui::MSG{});
    // The earlier test's program may still report late; only this exception's record matters.
    for (const ExceptionInfo& record : monitor.records())
        EXPECT_EQ(record.reason.find(L"not ours"), std::wstring::npos) << record.reason;
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, L"not ours");
}

} // namespace
