/*
 * Exercises the port manager against real descriptors: an unknown serial name, a pseudo-terminal
 * registered as COM71, and a log file in a temporary folder. The tests open ports with a watcher,
 * send text through the Port they get back and read it from the other end, while the watcher
 * collects what comes in. Input arrives away from the test's thread, so results are waited for up
 * to a deadline. The fixtures do not own the manager, so TearDown closes its ports to keep the
 * tests apart.
 */
#include "appcore/ports/PortManager.h"

#include "CoreTestEnvironment.h"
#include "appcore/ports/Port.h"
#include "appcore/ports/PortWatcher.h"
#include "platform/system/Registry.h"
#include "platform/system/tests/FolderWatch.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

namespace reg = platform::registry;
using namespace std::chrono_literals;

namespace {

constexpr auto kDeadline = 5s;

// The mutex guards both copies of the text because input has to arrive on another thread than the
// one blocked in waitForText(). One copy is joined and one in pieces, since a test checks how the
// input was cut up.
class RecordingWatcher : public PortWatcher {
public:
    void OnPortInput(std::wstring text) override {
        std::lock_guard lock(m_mutex);
        m_pieces.push_back(text);
        m_text += text;
        m_changed.notify_all();
    }
    // The input so far, once it has at least the given length or the deadline passed.
    std::wstring waitForText(std::size_t length) {
        std::unique_lock lock(m_mutex);
        // The predicate is tested before sleeping too, so input that came before the call is not
        // missed. After a timeout the shorter text is returned and the caller's comparison fails.
        m_changed.wait_for(lock, kDeadline, [&] { return m_text.size() >= length; });
        return m_text;
    }
    std::vector<std::wstring> pieces() {
        std::lock_guard lock(m_mutex);
        return m_pieces;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::wstring m_text;
    std::vector<std::wstring> m_pieces;
};

class CPortManagerTest : public testing::Test {
protected:
    void TearDown() override { m_ports->CloseAllPorts(); }

    PortManager* m_ports = GetPortManager();
};

TEST_F(CPortManagerTest, PortsThatDoNotExistGiveTheDefaults) {
    RecordingWatcher watcher;
    std::wstring settings = L"unchanged";
    EXPECT_EQ(m_ports->GetWatcherCount(L"COM99"), 0);
    EXPECT_FALSE(m_ports->GetPortSettings(L"COM99", settings));
    EXPECT_TRUE(m_ports->IsAddressAvailable(L"COM99", 1));
    EXPECT_FALSE(m_ports->RemovePortWatcher(L"COM99", &watcher));
    EXPECT_FALSE(m_ports->SetMaxWatchers(L"COM99", 1));
    EXPECT_FALSE(m_ports->ConfigurePort(L"COM99", L"96,N,8,1"));
    // A serial port with no device behind it: the port is made, the watcher refused.
    EXPECT_EQ(m_ports->OpenPort(L"COM99", kSerialPortType, &watcher, 0), nullptr);
    EXPECT_EQ(m_ports->GetWatcherCount(L"com99"), 0);
}

// A pseudo-terminal registered as COM71: the port opens the slave, the test plays the instrument.
class SerialPortTest : public CPortManagerTest {
protected:
    void SetUp() override {
        // O_NOCTTY keeps the terminal from becoming the controlling one of the test process. The
        // slave has to be granted and unlocked before it can be opened, and its name is copied
        // because ptsname() returns a static buffer. The fixture holds only the master, which
        // waitForHangUp() relies on.
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(m_master, 0);
        ASSERT_EQ(::grantpt(m_master), 0);
        ASSERT_EQ(::unlockpt(m_master), 0);
        const std::string slave = ::ptsname(m_master);
        ASSERT_EQ(reg::writeString(reg::kLocalMachine, reg::kSerialPortsSettingPath, L"COM71",
                                   std::wstring(slave.begin(), slave.end())),
                  reg::kSuccess);
        ASSERT_EQ(reg::refreshSerialDevices(), reg::kSuccess);
    }
    void TearDown() override {
        // Ports are closed first, while the registration and the master still exist.
        CPortManagerTest::TearDown();
        // Unregistered again: a later test of the program may get the same pseudo-terminal.
        reg::UniqueKey key;
        if (reg::openKey(reg::kLocalMachine, reg::kSerialPortsSettingPath, reg::kKeyAllAccess, key.out()) ==
            reg::kSuccess)
            reg::deleteValue(key.get(), L"COM71");
        ::close(m_master);
    }

    // What the port wrote, once there are at least length bytes or the deadline passed.
    std::string readMaster(std::size_t length) {
        std::string text;
        const auto deadline = std::chrono::steady_clock::now() + kDeadline;
        // A read may return only part of what was written, so the pieces are joined under one
        // deadline that does not restart. The result can be longer than length if more bytes were
        // waiting, and shorter after a timeout or an error.
        while (text.size() < length) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd fd{m_master, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) <= 0 ||
                !(fd.revents & POLLIN))
                break;
            char buffer[64];
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n <= 0)
                break;
            text.append(buffer, static_cast<std::size_t>(n));
        }
        return text;
    }

    // True once the port has closed its side of the terminal.
    bool waitForHangUp() {
        pollfd fd{m_master, POLLIN, 0};
        const auto deadline = std::chrono::steady_clock::now() + kDeadline;
        while (std::chrono::steady_clock::now() < deadline) {
            fd.revents = 0;
            // Linux reports POLLHUP on the master once no slave descriptor is open any more.
            // Polling in slices of 100 ms lets the loop look at the deadline again.
            if (::poll(&fd, 1, 100) > 0 && (fd.revents & POLLHUP))
                return true;
            // Pending output is read away; otherwise poll() would return at once on each turn and
            // the loop would spin.
            char buffer[64];
            if (fd.revents & POLLIN) [[maybe_unused]]
                ssize_t n = ::read(m_master, buffer, sizeof buffer);
        }
        return false;
    }

    int m_master = -1;
};

TEST_F(SerialPortTest, CarriesTextBothWaysInPiecesOfAtMostFive) {
    RecordingWatcher watcher;
    Port* port = m_ports->OpenPort(L"  com71 ", kSerialPortType, &watcher, 3);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->GetPortType(), L"Serial Port");
    std::wstring settings;
    EXPECT_TRUE(m_ports->GetPortSettings(L"COM71", settings));
    EXPECT_EQ(settings, L"96,n,8,1,0");

    EXPECT_TRUE(port->SendText(L"/1Q\r"));
    EXPECT_TRUE(port->SendText(L"\u00B0C"));
    // The first text gives four bytes and the second two, which makes 6: the degree sign has to go
    // out as the single byte B0. The literal is split because C is a hex digit and would be read
    // as part of the escape.
    EXPECT_EQ(readMaster(6), "/1Q\r\xB0"
                             "C");

    const std::string reply = "ANSWER FROM THE INSTRUMENT";
    ASSERT_EQ(::write(m_master, reply.data(), reply.size()), static_cast<ssize_t>(reply.size()));
    EXPECT_EQ(watcher.waitForText(reply.size()), std::wstring(reply.begin(), reply.end()));
    for (const std::wstring& piece : watcher.pieces())
        EXPECT_LE(piece.size(), 5u);
}

TEST_F(SerialPortTest, SettingsWatchersAndAddresses) {
    RecordingWatcher first;
    RecordingWatcher second;
    RecordingWatcher third;
    ASSERT_NE(m_ports->OpenPort(L"COM71", kSerialPortType, &first, 3), nullptr);

    const struct {
        const wchar_t* settings;
        bool accepted;
        const wchar_t* stored;
    } cases[] = {
        {L"48,E,8,1", true, L"48,E,8,1,0"}, // the half-duplex digit is added
        {L"12,o,8,2,0", true, L"12,o,8,2,0"},
        {L"99,N,8,1,0", false, L"12,o,8,2,0"}, // no such rate: nothing changes
        {L"96,X,8,1,0", false, L"12,o,8,2,0"},
        {L"96,N,9,1,0", false, L"12,o,8,2,0"},
        {L"96,N,8,1,0", true, L"96,N,8,1,0"},
    };
    // The rows share one port, so their order counts: the three refused ones are compared with the
    // value the second row stored.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.settings, c.settings + std::wcslen(c.settings)));
        EXPECT_EQ(m_ports->ConfigurePort(L"COM71", c.settings), c.accepted);
        std::wstring settings;
        m_ports->GetPortSettings(L"COM71", settings);
        EXPECT_EQ(settings, c.stored);
    }

    EXPECT_FALSE(m_ports->IsAddressAvailable(L"COM71", 3));
    EXPECT_TRUE(m_ports->IsAddressAvailable(L"COM71", 4));
    EXPECT_TRUE(m_ports->SetMaxWatchers(L"COM71", 2));
    EXPECT_FALSE(m_ports->SetMaxWatchers(L"COM71", 3));
    ASSERT_NE(m_ports->OpenPort(L"COM71", kSerialPortType, &second, -1), nullptr);
    EXPECT_EQ(m_ports->OpenPort(L"COM71", kSerialPortType, &third, 5), nullptr) << "full";
    // Address 4 was free before the second watcher came; with both places taken it is reported as
    // unavailable, though neither watcher was opened with it.
    EXPECT_FALSE(m_ports->IsAddressAvailable(L"COM71", 4));
    EXPECT_EQ(m_ports->GetWatcherCount(L"COM71"), 2);
}

TEST_F(SerialPortTest, ClosesItsDeviceWhenNobodyWatchesAndReopensIt) {
    RecordingWatcher watcher;
    Port* port = m_ports->OpenPort(L"COM71", kSerialPortType, &watcher, 0);
    ASSERT_NE(port, nullptr);
    EXPECT_TRUE(m_ports->RemovePortWatcher(L"COM71", &watcher));

    // The refusals below describe a closed device, so its closing is awaited first. The Port
    // itself outlives its last watcher: the pointer is still used here, and opening COM71 again
    // must return the same one.
    ASSERT_TRUE(waitForHangUp());
    EXPECT_FALSE(port->SendText(L"lost")) << "nothing is queued on a closed device";
    EXPECT_EQ(port->GetWatcherCount(), 0);
    EXPECT_FALSE(port->RemoveWatcher(&watcher));

    ASSERT_EQ(m_ports->OpenPort(L"COM71", kSerialPortType, &watcher, 0), port);
    EXPECT_TRUE(port->SendText(L"again"));
    EXPECT_EQ(readMaster(5), "again");
}

// Waits for a file in a folder to be written and closed.
class FileWatch {
public:
    explicit FileWatch(const std::filesystem::path& folder) : m_fd(::inotify_init1(IN_CLOEXEC)) {
        ::inotify_add_watch(m_fd, folder.c_str(), IN_CLOSE_WRITE);
    }
    ~FileWatch() { ::close(m_fd); }
    bool waitForWrite() {
        pollfd fd{m_fd, POLLIN, 0};
        if (::poll(&fd, 1, static_cast<int>(std::chrono::milliseconds(kDeadline).count())) <= 0)
            return false;
        char buffer[4096];
        return ::read(m_fd, buffer, sizeof buffer) > 0;
    }

private:
    int m_fd;
};

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string contents(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST_F(CPortManagerTest, FilePortAppendsKeepsThePathsCaseAndHoldsWhatItCannotWrite) {
    // The process id keeps parallel runs apart, and the capitals in Mixed and Log.Txt would reveal
    // a path changed to one case.
    const auto folder =
        std::filesystem::temp_directory_path() / ("appcore-ports-" + std::to_string(::getpid())) / "Mixed";
    std::filesystem::create_directories(folder);
    const auto path = folder / "Log.Txt";
    { std::ofstream(path) << "earlier\n"; }
    const std::wstring name = path.wstring();

    RecordingWatcher watcher;
    Port* port = m_ports->OpenPort(name, kFilePortType, &watcher, -1);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->GetPortType(), L"File Port");
    EXPECT_EQ(m_ports->GetWatcherCount(L" " + name + L" "), 1);

    {
        // Watching starts before the text is sent, so the close after the write cannot be missed.
        platform::test::FolderWatch watch(folder, IN_CLOSE_WRITE);
        EXPECT_TRUE(port->SendText(L"line\n"));
        watch.waitUntil([&] { return contents(path) == "earlier\nline\n"; }, kDeadline);
    }
    EXPECT_EQ(contents(path), "earlier\nline\n") << "appended to the file of that very name";

    // Its folder gone, the file cannot be opened: the texts wait, and count as watchers.
    std::filesystem::remove_all(folder.parent_path());
    EXPECT_TRUE(port->SendText(L"one"));
    EXPECT_TRUE(port->SendText(L"two"));
    EXPECT_TRUE(m_ports->RemovePortWatcher(name, &watcher));
    // The watcher has been removed, so the 2 stands for the held texts one and two. A limit of 1
    // lies below that count and is refused, while address 7 is still free.
    EXPECT_EQ(m_ports->GetWatcherCount(name), 2);
    EXPECT_FALSE(port->SetMaxWatchers(1));
    EXPECT_TRUE(port->IsAddressAvailable(7));
}

} // namespace
