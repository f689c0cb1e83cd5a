#pragma once

// How a second start finds the running copy of the program: the running copy listens on a local
// socket named after its window class ("<class>.socket" in the data folder, so one per user and data
// folder), and a new start that reaches it asks it to bring its main window forward and ends.
// A connection from the same user is the whole request; once its window is in front the running copy
// answers with the display it shows its window on, one line, so that a start on another display
// (a second virtual display, another desktop) can say that the window came forward where it cannot
// be seen. A lock file beside the socket ("<class>.lock") is held from findRunning to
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

    // Throws std::system_error when the folder cannot be opened. screen names the display this copy
    // shows its windows on (thisScreen()).
    SingleInstanceChannel(std::wstring_view className, const std::filesystem::path& folder,
                          std::string screen = thisScreen());
    SingleInstanceChannel(const SingleInstanceChannel&) = delete;
    SingleInstanceChannel& operator=(const SingleInstanceChannel&) = delete;
    // Stops listening and removes the socket.
    ~SingleInstanceChannel();

    // True when a running copy took the request (it was asked to bring its window forward; the wait
    // for its answer ends at kAnswerTimeout). False when none runs: the lock stays held for
    // registerClass.
    bool findRunning();
    // After findRunning found a copy: the display it named in its answer, empty without an answer.
    const std::string& runningScreen() const { return m_runningScreen; }
    // True when the running copy answered from this copy's display: its window is in front here.
    bool runningShownHere() const { return !m_runningScreen.empty() && m_runningScreen == m_screen; }

    // The display of this process's windows: the X or Wayland display it was given, else the
    // windowing platform's name.
    static std::string thisScreen();
    // Listens for later starts; activate runs on this thread for each of them. False on failure.
    bool registerClass(std::function<void()> activate);

private:
    void takeLock();
    void releaseLock();
    void onConnection();
    std::string socketAddress() const;

    std::string m_screen;
    std::string m_runningScreen;
    std::string m_socketName;
    std::string m_lockName;
    int m_folder = -1; // the data folder, by which the socket is reached whatever the path's length
    int m_lock = -1;
    int m_listener = -1;
    bool m_locked = false;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::function<void()> m_activate;
};
