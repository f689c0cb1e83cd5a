#pragma once

// Shared by the port library's tests: a fresh data folder per run, a sink that records logged
// exceptions, a watcher that records input, and pseudo-terminals registered as COM ports.

#include "hvxports/IPort.h"
#include "hvxports/IPortManager.h"
#include "hvxports/IPortWatcher.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace porttest {

// Long enough for a loaded sanitizer build; tests wait for events, never for the time itself.
constexpr std::chrono::seconds kDeadline{10};

// The data folder of this run (ORVANTA_HOME), made before the first test and removed after the last.
std::filesystem::path testHome();

struct LoggedError {
    std::string what;
    std::wstring userMessage;
    unsigned level = 99;
    unsigned errorCode = 0;
};

// Every exception handed to the exception logger during the run.
class LogRecorder {
public:
    static LogRecorder& instance();
    void clear();
    std::vector<LoggedError> errors() const;
    // Waits until an error whose technical text contains the fragment is recorded.
    bool waitFor(const std::string& fragment, LoggedError* found = nullptr) const;
    void record(LoggedError error);

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<LoggedError> m_errors;
};

// Removes a watcher from its port when the scope ends, however it ends: a failed assertion that returns
// early must not leave a port calling a watcher that is gone. Declared after the watcher; removing a
// watcher that never got in does nothing.
class WatcherRemoval {
public:
    WatcherRemoval(HVXCMN::IPort& port, HVXCMN::IPortWatcher& watcher)
        : m_remove([&port, &watcher] { port.removePortWatcher(watcher); }) {}
    WatcherRemoval(HVXCMN::IPortManager& manager, std::wstring name, HVXCMN::IPortWatcher& watcher)
        : m_remove([&manager, name = std::move(name), &watcher] { manager.removePortWatcher(name, watcher); }) {}
    WatcherRemoval(const WatcherRemoval&) = delete;
    WatcherRemoval& operator=(const WatcherRemoval&) = delete;
    ~WatcherRemoval() { m_remove(); }

private:
    std::function<void()> m_remove;
};

// Collects everything a port delivers.
class RecordingWatcher : public HVXCMN::IPortWatcher {
public:
    void onNewInput(const std::wstring& input) override;
    // Waits until the text received so far is at least count characters long.
    bool waitForLength(std::size_t count) const;
    std::wstring text() const;
    std::vector<std::wstring> pieces() const;
    // Called on the port's thread after recording (with no watcher lock held).
    std::function<void(const std::wstring&)> onInput;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<std::wstring> m_pieces;
    std::wstring m_text;
};

// A pseudo-terminal pair whose slave is registered under a COM name of its own. The test talks on the
// master side; the slave descriptor is kept only for reading the line settings.
class PseudoTerminal {
public:
    PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;
    ~PseudoTerminal();

    const std::wstring& comName() const { return m_comName; }
    const std::string& slavePath() const { return m_slavePath; }
    int slaveFd() const { return m_slave; }
    // Takes the exclusive lock that an opened port holds, through the test's own descriptor, as another
    // program using the device would.
    bool lockSlave() const;

    void writeMaster(const std::string& bytes) const;
    // Reads from the master until count bytes have come or the deadline passes.
    std::string readMaster(std::size_t count) const;
    void closeMaster();
    // How many descriptors of this process have the slave device open, the test's own one included.
    int openSlaveDescriptors() const;
    // The descriptors of this process that have the slave device open, besides the test's own one.
    std::vector<int> otherSlaveDescriptors() const;

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_slavePath;
    std::wstring m_comName;
};

} // namespace porttest
