#pragma once

// For tests that wait for what another thread or process writes into a folder: woken by inotify, or,
// where the user's inotify instances are used up (many test programs and the programs they start
// on a busy machine), by a look every few milliseconds. Either way the condition itself decides.

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>

namespace platform::test {

class FolderWatch {
public:
    // Watches for the events given (a file made, moved in, or written and closed, by default).
    explicit FolderWatch(const std::filesystem::path& folder,
                         std::uint32_t events = IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE)
        : m_fd(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
        if (m_fd >= 0 && ::inotify_add_watch(m_fd, folder.c_str(), events) < 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;
    ~FolderWatch() {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    // Until holds() is true, or the time-out passes, or `ended` (a descriptor such as a process's
    // pidfd; -1 for none) becomes readable. Returns what holds() says last.
    bool waitUntil(const std::function<bool()>& holds, std::chrono::milliseconds timeout, int ended = -1) {
        constexpr std::chrono::milliseconds kLookInterval{20};
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        bool held = holds();
        while (!held) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            pollfd events[] = {{m_fd, POLLIN, 0}, {ended, POLLIN, 0}};
            const auto wait = m_fd >= 0 ? left : std::min(left, kLookInterval);
            if (::poll(events, 2, int(wait.count())) < 0 && errno != EINTR)
                break;
            if (m_fd >= 0) {
                alignas(inotify_event) char buffer[4096];
                while (::read(m_fd, buffer, sizeof buffer) > 0) {
                }
            }
            // Also once `ended` is readable: what it stands for may have written just before.
            held = holds();
            if (events[1].revents)
                break;
        }
        return held;
    }

private:
    int m_fd;
};

} // namespace platform::test
