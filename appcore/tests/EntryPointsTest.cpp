/*
 * Tests the core's entry points: the getters give one set of objects to the whole process, a
 * forwarder library reaches the core by name at run time, and ExecutePerformCreation and
 * ExecuteLoadResources run a client on the GUI thread. Those two reach the application's main
 * window as a message whose LPARAM is the client pointer; TestMainFrame calls the client, and what
 * the client returns travels back as the message's result to the caller.
 */
#include "appcore/common/EntryPoints.h"

#include "CoreTestEnvironment.h"
#include "appcore/instruments/UserInterfaceClient.h"
#include "platform/system/Modules.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/CWnd.h"
#include "viscocommon/InvalidException.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace mod = platform::modules;

namespace {

std::vector<const void*> allGetters() {
    return {GetInstrumentManager(), GetAnalysisManager(),   GetArchiveManager(),
            GetPortManager(),       GetSecurityManager(),   GetSampleArchive(),
            GetErrorArchive(),      GetInstrumentArchive(), GetAnalysisArchive()};
}

TEST(EntryPointsTest, GettersGiveTheSameObjectsOnEveryThread) {
    const std::vector<const void*> here = allGetters();
    for (const void* object : here)
        EXPECT_NE(object, nullptr);
    std::vector<std::future<std::vector<const void*>>> others;
    // launch::async forces a new thread for each call; the default policy could defer it to get(),
    // which would run it on this thread.
    for (int i = 0; i < 4; ++i)
        others.push_back(std::async(std::launch::async, allGetters));
    for (auto& other : others)
        EXPECT_EQ(other.get(), here);
    EXPECT_EQ(allGetters(), here);
}

TEST(EntryPointsTest, ForwarderReachesTheCoreByNameOrThrows) {
    mod::UniqueModule library(mod::load("appcore_test_forwarder.dll"));
    ASSERT_TRUE(library) << mod::lastError();
    auto* forwarded = mod::symbolAs<InstrumentManager*()>(library.get(), "GetInstrumentManager");
    // This symbol must resolve too: the failure is expected from the call, as an InvalidException,
    // not from the lookup here.
    auto* missing = mod::symbolAs<InstrumentManager*()>(library.get(), "GetMissingEntryPoint");
    ASSERT_NE(forwarded, nullptr);
    ASSERT_NE(missing, nullptr);

    // The core loaded by name is the one this program linked: one set of singletons.
    EXPECT_EQ(forwarded(), GetInstrumentManager());
    EXPECT_EQ(forwarded(), forwarded());
    EXPECT_THROW(missing(), InvalidException);

    // Nothing called appcore.so in this folder: the core cannot be loaded from it.
    const auto empty =
        std::filesystem::temp_directory_path() / ("appcore-empty-" + std::to_string(::getpid()));
    std::filesystem::create_directories(empty);
    mod::setModuleFolder(empty);
    // The same function succeeded above, so a core found earlier must not be reused once the
    // module folder has changed.
    EXPECT_THROW(forwarded(), InvalidException);
    // The module folder is shared by the whole process, so it is put back for the tests that
    // follow.
    mod::setModuleFolder(coretest::outputFolder());
    std::filesystem::remove_all(empty);
}

class TestClient : public UserInterfaceClient {
public:
    long performCreation() override {
        m_thread = std::this_thread::get_id();
        ++m_creations;
        // 17 and 23 differ from each other, from the 0 expected without a main window and from the
        // worker test's initial -1, so a swapped or lost result shows.
        return 17;
    }
    long loadResources() override {
        m_thread = std::this_thread::get_id();
        ++m_loads;
        return 23;
    }

    // Not atomic: the tests read it on the thread expected to run the client, and after the join
    // where a worker is involved.
    std::thread::id m_thread;
    std::atomic<int> m_creations{0};
    std::atomic<int> m_loads{0};
};

// The main program's main frame as far as the core sees it: it runs the client it is sent.
class TestMainFrame : public platform::ui::CWnd {
public:
    TestMainFrame() {
        onMessage(APPCORE::kPerformCreationMessage, [](platform::ui::WPARAM, platform::ui::LPARAM client) {
            return static_cast<platform::ui::LRESULT>(
                reinterpret_cast<UserInterfaceClient*>(client)->performCreation());
        });
        onMessage(APPCORE::kLoadResourcesMessage, [](platform::ui::WPARAM, platform::ui::LPARAM client) {
            return static_cast<platform::ui::LRESULT>(
                reinterpret_cast<UserInterfaceClient*>(client)->loadResources());
        });
    }
};

class ExecuteOnGuiThreadTest : public testing::Test {
protected:
    // The program's QApplication when it has one, else one of the suite's own.
    static void SetUpTestSuite() {
        // Qt allows one application object per process; when there is one already, s_application
        // stays null and the teardown deletes nothing.
        if (!QApplication::instance())
            s_application = new QApplication(s_argc, s_argv);
    }
    static void TearDownTestSuite() {
        delete s_application;
        s_application = nullptr;
    }

    void SetUp() override {
        m_widget = std::make_unique<QWidget>();
        ASSERT_TRUE(m_mainFrame.Attach(m_widget.get()));
        m_application.m_pMainWnd = &m_mainFrame;
    }
    // The frame lets go of the widget before the members are destroyed; m_widget owns it and,
    // declared first, is destroyed last.
    void TearDown() override { m_mainFrame.Detach(); }

    static inline int s_argc = 1;
    static inline char s_name[] = "appcore_EntryPointsTest";
    static inline char* s_argv[] = {s_name, nullptr};
    static inline QApplication* s_application = nullptr;

    std::unique_ptr<QWidget> m_widget;
    TestMainFrame m_mainFrame;
    platform::ui::CWinApp m_application;
    TestClient m_client;
};

TEST_F(ExecuteOnGuiThreadTest, OnTheGuiThreadTheClientRunsAtOnce) {
    EXPECT_EQ(ExecuteLoadResources(&m_client), 23);
    EXPECT_EQ(m_client.m_loads, 1);
    EXPECT_EQ(ExecutePerformCreation(&m_client), 17);
    EXPECT_EQ(m_client.m_creations, 1);
    EXPECT_EQ(m_client.m_thread, std::this_thread::get_id());
}

TEST_F(ExecuteOnGuiThreadTest, FromAWorkerTheCallWaitsForTheGuiThread) {
    QEventLoop loop;
    std::atomic<long> created{-1};
    std::atomic<long> loaded{-1};
    std::thread worker([&] {
        created = ExecutePerformCreation(&m_client);
        loaded = ExecuteLoadResources(&m_client);
        // Queued, so quit runs on the loop's own thread after both calls have returned, and is not
        // lost if posted before exec starts.
        QMetaObject::invokeMethod(
            &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit); // deadline should the GUI thread never be asked
    loop.exec();
    worker.join();

    EXPECT_EQ(created, 17);
    EXPECT_EQ(loaded, 23);
    EXPECT_EQ(m_client.m_thread, std::this_thread::get_id());
}

TEST_F(ExecuteOnGuiThreadTest, WithoutAMainWindowNothingRuns) {
    m_application.m_pMainWnd = nullptr;
    EXPECT_EQ(ExecutePerformCreation(&m_client), 0);
    EXPECT_EQ(ExecuteLoadResources(&m_client), 0);
    // Both counters start at 0 and only grow, so a zero sum means neither method ran.
    EXPECT_EQ(m_client.m_creations + m_client.m_loads, 0);
}

} // namespace
