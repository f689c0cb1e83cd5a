// The manual clock's channel as a test drives it: a "run" read as the program ends does not start the
// clock's pump again, so the program's end does not wait for a clock running freely.

#include "mainprogram/ManualClockChannel.h"

#include "InstanceTestSupport.h"

#include "utilities/ProcessClock.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <iostream>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using ManualClockChannelTest = instancetest::DataFolderTest;

int connectTo(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A test that sends "run" again and again, as one does right after it asks the program to end, until
// the channel closes its connection; answered tells that the clock runs.
class RunAsker {
public:
    explicit RunAsker(const std::string& path) : m_fd(connectTo(path)) {
        if (m_fd < 0)
            return;
        m_writer = std::thread([this] {
            constexpr char kRun[] = "run\nrun\nrun\nrun\n";
            while (::send(m_fd, kRun, sizeof kRun - 1, MSG_NOSIGNAL) > 0) {
            }
        });
        m_reader = std::thread([this] {
            char buffer[256];
            for (ssize_t got; (got = ::read(m_fd, buffer, sizeof buffer)) > 0;)
                if (std::string(buffer, std::size_t(got)).find("ok ") != std::string::npos)
                    m_answered = true;
        });
    }
    RunAsker(const RunAsker&) = delete;
    RunAsker& operator=(const RunAsker&) = delete;
    ~RunAsker() {
        if (m_fd < 0)
            return;
        ::shutdown(m_fd, SHUT_RDWR);
        m_writer.join();
        m_reader.join();
        ::close(m_fd);
    }
    bool connected() const { return m_fd >= 0; }
    bool answered() const { return m_answered; }

private:
    const int m_fd;
    std::atomic<bool> m_answered{false};
    std::thread m_writer;
    std::thread m_reader;
};

TEST_F(ManualClockChannelTest, TheProgramsEndStopsTheClockWhileATestAsksItToRun) {
    const std::string socket = (m_home / "clock.sock").string();
    ::setenv(ManualClockChannel::kVariable, socket.c_str(), 1);
    struct Restore {
        ~Restore() {
            ::unsetenv(ManualClockChannel::kVariable);
            HVXCMN::setProcessClock(nullptr);
        }
    } restore;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        std::unique_ptr<ManualClockChannel> channel = ManualClockChannel::fromEnvironment();
        ASSERT_TRUE(channel);
        RunAsker asker(socket);
        ASSERT_TRUE(asker.connected());
        const auto by = std::chrono::steady_clock::now() + 60s;
        while (!asker.answered() && std::chrono::steady_clock::now() < by)
            std::this_thread::sleep_for(1ms);
        ASSERT_TRUE(asker.answered()) << "the channel never answered";
        // The end, as the program's: on another thread, so that one that never comes is told.
        auto ended = std::async(std::launch::async, [&] { channel.reset(); });
        if (ended.wait_for(60s) != std::future_status::ready) {
            std::cerr << "the channel did not end: its pump runs on\n";
            std::_Exit(1);
        }
    }
}

} // namespace
