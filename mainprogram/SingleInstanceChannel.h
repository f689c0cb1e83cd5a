#pragma once

// How a second start finds the running copy of the program: the running copy listens on a local
// socket named after its window class ("<class>.socket" in the data folder, so one per user and data
// folder), and a new start that reaches it asks it to bring its main window forward and ends.
// A connection from the same user is the whole request; the running copy answers one byte once its
// window is in front. A lock file beside the socket ("<class>.lock") is held from findRunning to
// registerClass, so two starts at the same moment never both miss each other; a socket left behind
// by a copy that died is replaced.
// GUI thread.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QSocketNotifier;

class SingleInstanceChannel {
public:
    // How long a new start waits for the running copy to answer.
    static constexpr std::chrono::milliseconds kAnswerTimeout{10000};

    // Throws std::system_error when the folder cannot be opened.
    SingleInstanceChannel(std::wstring_view className, const std::filesystem::path& folder);
    SingleInstanceChannel(const SingleInstanceChannel&) = delete;
    SingleInstanceChannel& operator=(const SingleInstanceChannel&) = delete;
    // Stops listening and removes the socket.
    ~SingleInstanceChannel();

    // True when a running copy took the request (it was asked to bring its window forward; the wait
    // for its answer ends at kAnswerTimeout). False when none runs: the lock stays held for
    // registerClass.
    bool findRunning();
    // Listens for later starts; activate runs on this thread for each of them. False on failure.
    bool registerClass(std::function<void()> activate);

private:
    void takeLock();
    void releaseLock();
    void onConnection();
    std::string socketAddress() const;

    std::string m_socketName;
    std::string m_lockName;
    int m_folder = -1; // the data folder, by which the socket is reached whatever the path's length
    int m_lock = -1;
    int m_listener = -1;
    bool m_locked = false;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::function<void()> m_activate;
};
