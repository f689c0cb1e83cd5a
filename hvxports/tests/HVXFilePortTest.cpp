#include "PortTestSupport.h"

#include "hvxports/HVXFilePort.h"
#include "hvxports/IPort.h"
#include "hvxports/IPortManager.h"
#include "hvxports/IPortOutputWatcher.h"
#include "hvxports/IPortTalker.h"
#include "platform/system/Format.h"
#include "platform/system/tests/FolderWatch.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <future>
#include <optional>
#include <cstdio>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/inotify.h>
#include <unistd.h>
#include <sstream>
#include <thread>

using namespace HVXCMN;
using porttest::RecordingWatcher;

namespace {

std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class FilePortTest : public ::testing::Test {
protected:
    void SetUp() override {
        porttest::LogRecorder::instance().clear();
        folder = porttest::testHome() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Empty at each start, so that a repeated run meets none of the files of the one before.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { manager.closeAllPorts(); }

    IPortTalker* open(const std::filesystem::path& path) {
        return manager.openPort(path.wstring(), HVXPortFile, watcher, 48);
    }
    // Waits until the file holds exactly the expected text, woken by each close of a written file
    // in the folder.
    static bool waitForContents(const std::filesystem::path& path, const std::string& expected) {
        platform::test::FolderWatch watch(path.parent_path(), IN_CLOSE_WRITE);
        return watch.waitUntil([&] { return contents(path) == expected; }, porttest::kDeadline);
    }

    // Polls until the port takes the text again (it refuses output while a text fails).
    static bool sendOnceAccepted(IPortTalker& talker, const std::wstring& text) {
        const auto deadline = std::chrono::steady_clock::now() + porttest::kDeadline;
        while (!talker.sendOutput(text, nullptr, false)) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::yield();
        }
        return true;
    }

    IPortManager& manager = GetPortManager();
    std::filesystem::path folder;
    RecordingWatcher watcher;
};

TEST_F(FilePortTest, TextsAreAppendedInOrderWithoutSeparators) {
    const std::filesystem::path path = folder / "Report Log.TXT";
    std::ofstream(path) << "before\n";
    IPortTalker* talker = open(path);
    ASSERT_NE(nullptr, talker);
    EXPECT_TRUE(talker->sendOutput(L"first\n", nullptr, false));
    EXPECT_TRUE(talker->sendOutput(L"", nullptr, false));
    EXPECT_TRUE(talker->sendOutput(L"second", nullptr, true)); // front means nothing to a file
    EXPECT_TRUE(waitForContents(path, "before\nfirst\nsecond")) << contents(path);
    // The name keeps its letter case.
    EXPECT_EQ(std::vector<std::wstring>{path.wstring()}, manager.portNames(HVXPortFile));
    EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(FilePortTest, PortFacts) {
    const std::filesystem::path path = folder / "facts.txt";
    IPortTalker* talker = open(path);
    ASSERT_NE(nullptr, talker);
    EXPECT_TRUE(std::filesystem::exists(path)) << "adding a watcher tries the file";
    IPort* port = dynamic_cast<IPort*>(talker);
    std::wstring state = L"x";
    port->getPortState(state);
    EXPECT_EQ(L"", state);
    EXPECT_EQ(L"File Port", port->getPortType());
    EXPECT_TRUE(port->isAddressAvailable(48)) << "any number of watchers share any address";
    EXPECT_FALSE(port->setMaxWatchers(1));
    RecordingWatcher second;
    EXPECT_NE(nullptr, manager.openPort(path.wstring(), HVXPortFile, second, 48));
    EXPECT_EQ(2u, port->getWatcherCount());
    port->removePortWatcher(second);
}

TEST_F(FilePortTest, AFileThatCannotBeOpenedRefusesTheWatcher) {
    EXPECT_EQ(nullptr, open(folder / "missing" / "out.txt"));
    EXPECT_TRUE(manager.portNames(HVXPortFile).empty());
}

// A watcher that also hears of the port's output: what it was told, in order.
class OutputWatcher : public RecordingWatcher, public IPortOutputWatcher {
public:
    void onOutputFailing(const std::wstring& portName, const std::error_code& cause, bool opening) override {
        record(portName + (opening ? L" cannot open: " : L" cannot write: ") + std::to_wstring(cause.value()));
    }
    void onOutputWritten(const std::wstring& portName) override { record(portName + L" writes"); }
    bool waitForEvents(std::size_t count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, porttest::kDeadline, [&] { return m_events.size() >= count; });
    }
    std::vector<std::wstring> events() {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

private:
    void record(const std::wstring& event) {
        {
            std::lock_guard lock(m_mutex);
            m_events.push_back(event);
        }
        m_changed.notify_all();
    }
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::wstring> m_events;
};

// While the file cannot be opened the text waits, nothing more is taken, the failure is logged once
// and an output watcher hears of it once; once the folder is back the text is written, the watcher
// hears so, and output is taken again.
TEST_F(FilePortTest, ATextThatCannotBeWrittenYetWaitsAndIsLogged) {
    const std::filesystem::path dir = folder / "removable";
    std::filesystem::create_directories(dir);
    const std::filesystem::path path = dir / "out.txt";
    OutputWatcher told;
    // The port retries the file and tells the watcher on its own thread until it is removed.
    porttest::WatcherRemoval removeTold(manager, path.wstring(), told);
    IPortTalker* talker = manager.openPort(path.wstring(), HVXPortFile, told, 48);
    ASSERT_NE(nullptr, talker);
    ASSERT_EQ(talker, open(path));
    dynamic_cast<HVXFilePort&>(*talker).setRetryInterval(std::chrono::milliseconds(10));
    std::filesystem::remove_all(dir);

    EXPECT_TRUE(talker->sendOutput(L"kept", nullptr, false));
    porttest::LoggedError error;
    ASSERT_TRUE(porttest::LogRecorder::instance().waitFor("unable to open file", &error));
    EXPECT_EQ(path.string() + " : HVXFilePort::WriteThread() : unable to open file due to system_error 'open: "
                              "No such file or directory'.\n",
              error.what);
    EXPECT_EQ(path.wstring() + L" : An error occurred while writing to the file.", error.userMessage);
    EXPECT_EQ(2u, error.level);
    ASSERT_TRUE(told.waitForEvents(1));
    EXPECT_FALSE(talker->sendOutput(L" and this", nullptr, false)) << "nothing is taken while a text fails";
    manager.removePortWatcher(path.wstring(), watcher);
    EXPECT_EQ(1u, manager.getWatcherCount(path.wstring())) << "waiting texts are no watcher";

    std::filesystem::create_directories(dir);
    EXPECT_TRUE(waitForContents(path, "kept")) << contents(path);
    EXPECT_TRUE(sendOnceAccepted(*talker, L" and this"));
    EXPECT_TRUE(waitForContents(path, "kept and this")) << contents(path);
    EXPECT_EQ(1u, porttest::LogRecorder::instance().errors().size()) << "a lasting failure is logged once";
    ASSERT_TRUE(told.waitForEvents(2));
    EXPECT_EQ(told.events(), (std::vector<std::wstring>{path.wstring() + L" cannot open: " + std::to_wstring(ENOENT),
                                                         path.wstring() + L" writes"}));
    EXPECT_EQ(2u, talker->outputTaken());
}

// An output watcher that fails when told is logged; the port goes on writing, and the watcher can
// still be removed.
TEST_F(FilePortTest, AWatcherThatFailsWhenToldStopsNeitherTheWritingNorItsRemoval) {
    struct FailingWatcher : OutputWatcher {
        void onOutputFailing(const std::wstring& portName, const std::error_code& cause, bool opening) override {
            OutputWatcher::onOutputFailing(portName, cause, opening);
            throw std::runtime_error("watcher failed");
        }
    } failing;
    const std::filesystem::path dir = folder / "removable";
    std::filesystem::create_directories(dir);
    const std::filesystem::path path = dir / "out.txt";
    IPortTalker* talker = manager.openPort(path.wstring(), HVXPortFile, failing, 48);
    ASSERT_NE(nullptr, talker);
    porttest::WatcherRemoval removeFailing(manager, path.wstring(), failing);
    dynamic_cast<HVXFilePort&>(*talker).setRetryInterval(std::chrono::milliseconds(10));
    std::filesystem::remove_all(dir);

    EXPECT_TRUE(talker->sendOutput(L"kept", nullptr, false));
    ASSERT_TRUE(porttest::LogRecorder::instance().waitFor("a watcher failed"));
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(waitForContents(path, "kept")) << contents(path);
    ASSERT_TRUE(failing.waitForEvents(2));
    EXPECT_EQ(failing.events().back(), path.wstring() + L" writes");
}

// Nothing taken is dropped: once kMaxQueued texts wait, the port refuses more, and only closing
// discards what waits.
TEST_F(FilePortTest, WaitingTextsAreBoundedByRefusalAndClosingDiscardsThem) {
    const std::filesystem::path path = folder / "out.txt";
    IPortTalker* talker = open(path);
    ASSERT_NE(nullptr, talker);
    auto& port = dynamic_cast<HVXFilePort&>(*talker);
    port.setRetryInterval(std::chrono::milliseconds(10));
    // The first open is held until the queue has been filled, then fails.
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    port.setFaultHook([released](bool opening) {
        released.wait();
        return opening ? ENOENT : 0;
    });

    std::size_t taken = 0;
    for (std::size_t i = 0; i < HVXFilePort::kMaxQueued + 10; ++i)
        taken += talker->sendOutput(std::to_wstring(i) + L";", nullptr, false) ? 1 : 0;
    EXPECT_EQ(HVXFilePort::kMaxQueued, taken);
    EXPECT_EQ(HVXFilePort::kMaxQueued, talker->outputTaken());
    release.set_value();
    ASSERT_TRUE(porttest::LogRecorder::instance().waitFor("unable to open file"));
    EXPECT_FALSE(talker->sendOutput(L"while failing", nullptr, false));
    EXPECT_EQ(0u, talker->outputWritten());
    manager.removePortWatcher(path.wstring(), watcher);
    manager.closePort(path.wstring());
    EXPECT_TRUE(manager.portNames(HVXPortFile).empty());
    EXPECT_TRUE(porttest::LogRecorder::instance().waitFor(std::to_string(HVXFilePort::kMaxQueued) +
                                                          " texts not written"));
}

// A full disk, played by a file size limit: the row written in part is cut off, nothing is taken
// while it fails, and once there is room every row the port took is in the file once, in order.
TEST_F(FilePortTest, AFailedWriteIsCutBackAndTriedAgainUntilItIsWritten) {
    const std::filesystem::path path = folder / "limited.txt";
    IPortTalker* talker = open(path);
    ASSERT_NE(nullptr, talker);
    dynamic_cast<HVXFilePort&>(*talker).setRetryInterval(std::chrono::milliseconds(10));
    rlimit previous{};
    ASSERT_EQ(0, ::getrlimit(RLIMIT_FSIZE, &previous));
    const auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
    const rlimit small{27, previous.rlim_max}; // four rows and half of the fifth
    ASSERT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &small));

    std::string taken;
    std::vector<std::wstring> refused;
    for (int i = 0; i < 10; ++i) {
        const std::wstring row = L"row " + std::to_wstring(i) + L"\n";
        if (talker->sendOutput(row, nullptr, false))
            taken += platform::format::wideToUtf8(row);
        else
            refused.push_back(row);
    }
    porttest::LoggedError error;
    const bool logged = porttest::LogRecorder::instance().waitFor("unable to write", &error);
    const bool refusing = !talker->sendOutput(L"while full\n", nullptr, false);
    // A few retries fail before the room returns: counted by the writes closed in the folder, which
    // a machine whose inotify instances are used up cannot count (said, and the rest checked).
    std::optional<bool> retried;
    if (const int events = ::inotify_init1(IN_CLOEXEC); events >= 0) {
        ::inotify_add_watch(events, folder.c_str(), IN_CLOSE_WRITE);
        int tries = 0;
        pollfd fd{events, POLLIN, 0};
        while (tries < 3 && ::poll(&fd, 1, static_cast<int>(porttest::kDeadline / std::chrono::milliseconds(1))) > 0) {
            alignas(inotify_event) char buffer[4096];
            const ssize_t length = ::read(events, buffer, sizeof buffer);
            for (ssize_t at = 0; at < length;
                 at += static_cast<ssize_t>(sizeof(inotify_event) + reinterpret_cast<inotify_event*>(buffer + at)->len))
                ++tries;
        }
        ::close(events);
        retried = tries >= 3;
    }
    ::setrlimit(RLIMIT_FSIZE, &previous);
    ::signal(SIGXFSZ, previousHandler);
    ASSERT_TRUE(logged);
    EXPECT_EQ(path.string() + " : HVXFilePort::WriteThread() : unable to write due to system_error 'write: File too "
                              "large'.\n",
              error.what);
    EXPECT_EQ(path.wstring() + L" : An error occurred while writing to the file.", error.userMessage);
    EXPECT_TRUE(refusing) << "nothing is taken while a text fails";
    if (retried)
        EXPECT_TRUE(*retried);
    else
        std::printf("no inotify instance: the retries were not counted\n");
    EXPECT_EQ(0u, taken.find("row 0\nrow 1\nrow 2\nrow 3\nrow 4\n")) << taken;

    EXPECT_TRUE(waitForContents(path, taken)) << contents(path);
    for (const std::wstring& row : refused) {
        EXPECT_TRUE(sendOnceAccepted(*talker, row));
        taken += platform::format::wideToUtf8(row);
    }
    std::string all;
    for (int i = 0; i < 10; ++i)
        all += "row " + std::to_string(i) + "\n";
    EXPECT_EQ(all, taken);
    EXPECT_TRUE(waitForContents(path, all)) << contents(path);
    EXPECT_EQ(1u, porttest::LogRecorder::instance().errors().size()) << "a lasting failure is logged once";
    manager.removePortWatcher(path.wstring(), watcher);
    manager.closePort(path.wstring());
    EXPECT_TRUE(manager.portNames(HVXPortFile).empty());
}

// A port's name comes from stored settings: only a regular file is written, never through a link,
// and a pipe never holds up the port.
TEST_F(FilePortTest, OnlyRegularFilesAreOpened) {
    const std::filesystem::path target = folder / "target.txt";
    std::ofstream(target) << "kept";
    const std::filesystem::path link = folder / "link.txt";
    std::filesystem::create_symlink(target, link);
    const std::filesystem::path dangling = folder / "dangling.txt";
    std::filesystem::create_symlink(folder / "created-through-link.txt", dangling);
    const std::filesystem::path fifo = folder / "fifo";
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    for (const std::filesystem::path& path : {link, dangling, fifo, folder, std::filesystem::path("/dev/null")}) {
        SCOPED_TRACE(path.string());
        porttest::LogRecorder::instance().clear();
        EXPECT_EQ(nullptr, open(path));
        porttest::LoggedError error;
        ASSERT_TRUE(porttest::LogRecorder::instance().waitFor("unable to connect", &error));
        EXPECT_EQ(path.wstring() + L" : The file is not a regular file: links, pipes, devices and folders are not "
                                   L"written to.",
                  error.userMessage);
    }
    EXPECT_EQ("kept", contents(target));
    EXPECT_FALSE(std::filesystem::exists(folder / "created-through-link.txt"));

    // A pipe with a reader is refused as well; so is a file put in the port's place by a link later.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(nullptr, open(fifo));
    ::close(reader);
    const std::filesystem::path path = folder / "swapped.txt";
    IPortTalker* talker = open(path);
    ASSERT_NE(nullptr, talker);
    std::filesystem::remove(path);
    std::filesystem::create_symlink(target, path);
    porttest::LogRecorder::instance().clear();
    EXPECT_TRUE(talker->sendOutput(L"not through the link", nullptr, false));
    porttest::LoggedError error;
    ASSERT_TRUE(porttest::LogRecorder::instance().waitFor("unable to open file", &error));
    EXPECT_NE(error.what.find("not a regular file"), std::string::npos) << error.what;
    EXPECT_EQ("kept", contents(target));
}

TEST_F(FilePortTest, NonAsciiNamesNameTheFile) {
    // The file system takes names as UTF-8.
    const std::filesystem::path path = folder.string() + "/отчёт.txt";
    IPortTalker* talker = manager.openPort(platform::format::utf8ToWide(path.string()), HVXPortFile, watcher, 48);
    ASSERT_NE(nullptr, talker);
    talker->sendOutput(L"x", nullptr, false);
    EXPECT_TRUE(waitForContents(path, "x"));
}

} // namespace
