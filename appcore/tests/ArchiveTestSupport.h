#pragma once

// Support for the archive tests: a private data folder whose registry points the archive directory
// at a fresh samples.mdb, the database thread started on it, a monitor that collects reported
// errors, and child processes (the test program run again with "--child ..." arguments).

#include "appcore/database/ArchiveManager.h"
#include "appcore/instruments/InstrumentManager.h"
#include "appcore/instruments/ViscometerArrayMonitor.h"
#include "platform/database/Connection.h"
#include "platform/database/Schema.h"
#include "platform/database/Statement.h"
#include "platform/system/Messages.h"
#include "platform/system/Registry.h"
#include "viscocommon/ExceptionInfo.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace archivetest {

inline constexpr wchar_t kSettingsKey[] = L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0";
inline constexpr wchar_t kDirectoryValue[] = L"Archive Directory";

// The data folder and database of this test process. The first use points ORVANTA_HOME at a new
// temporary folder (inherited by child processes), stores the archive directory in the registry,
// creates samples.mdb and starts the database thread.
class TestHome {
public:
    static TestHome& instance() {
        static TestHome home;
        return home;
    }

    const std::filesystem::path& folder() const { return m_folder; }
    std::filesystem::path databaseDirectory() const { return m_folder / "db"; }
    std::filesystem::path databaseFile() const { return databaseDirectory() / "samples.mdb"; }

    void removeDatabase() const {
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            std::filesystem::remove(databaseFile().string() + suffix);
    }
    void recreateDatabase() const {
        removeDatabase();
        platform::database::createDatabase(databaseFile());
    }
    platform::database::Connection open() const { return platform::database::Connection(databaseFile()); }

    // The archive directory as the registry holds it; takes effect at the next thread start.
    static void setDirectoryValue(const std::wstring& directory) {
        namespace registry = platform::registry;
        if (registry::writeString(registry::kLocalMachine, kSettingsKey, kDirectoryValue, directory) !=
            registry::kSuccess)
            throw std::runtime_error("cannot write the archive directory");
    }
    void restoreDirectory() const {
        setDirectoryValue(databaseDirectory().wstring() + L"/");
        GetArchiveManager()->startDatabaseThread();
    }

    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;
    ~TestHome() {
        if (!m_owner)
            return;
        // The database thread closes its file (and its log) as it ends: ended first, so that it makes
        // no file in a folder being removed. The archive manager was made before this home, and is
        // destroyed after it.
        GetArchiveManager()->stopDatabaseThread();
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

private:
    TestHome() {
        if (const char* inherited = std::getenv("ARCHIVE_TEST_HOME")) {
            // A child process works in its parent's folder and database.
            m_folder = inherited;
            m_owner = false;
        } else {
            std::string pattern = (std::filesystem::temp_directory_path() / "appcore_test.XXXXXX").string();
            if (!mkdtemp(pattern.data()))
                throw std::runtime_error("mkdtemp failed");
            m_folder = pattern;
            setenv("ARCHIVE_TEST_HOME", pattern.c_str(), 1);
            setenv("ORVANTA_HOME", (m_folder / "home").c_str(), 1);
            platform::registry::resetForTests();
            std::filesystem::create_directories(databaseDirectory());
            recreateDatabase();
            setDirectoryValue(databaseDirectory().wstring() + L"/");
        }
        GetArchiveManager()->startDatabaseThread();
    }

    std::filesystem::path m_folder;
    bool m_owner = true;
};

// Rows of a query whose first column is a number.
inline std::int64_t countRows(platform::database::Connection& connection, const std::string& sql) {
    platform::database::Statement statement(connection, sql);
    return statement.step() ? statement.columnInt64(0) : -1;
}

// The descriptions of the stored rows, in the order they were stored.
inline std::vector<std::wstring> storedDescriptions() {
    auto connection = TestHome::instance().open();
    platform::database::Statement rows(connection, "SELECT Description FROM Samples ORDER BY rowid");
    std::vector<std::wstring> descriptions;
    while (rows.step())
        descriptions.push_back(rows.columnWideText(0));
    return descriptions;
}

inline std::string bytesOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Handles this thread's messages (the instrument manager tells its monitors on the thread that made
// it) until the condition holds; false when the deadline passed first.
inline bool pumpUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        platform::messages::pumpMessages();
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The Samples table of the older 49-column layout: no Constant 11 to 20, no spare strings.
inline void makeOlderSamplesTable(platform::database::Connection& connection) {
    std::string columns;
    platform::database::Statement current(connection, "SELECT * FROM Samples");
    for (int i = 0; i < 49; ++i)
        columns += (i ? ", \"" : "\"") + current.columnName(i) + "\"" +
                   (current.columnName(i) == "s_GUID" ? " TEXT NOT NULL PRIMARY KEY" : "");
    connection.execute("DROP TABLE Samples; CREATE TABLE Samples (" + columns + ");");
}

// Collects the reasons of the errors reported to the instrument manager while it is registered.
class ReportedErrors final : public ViscometerArrayMonitor {
public:
    ReportedErrors() : m_handle(GetInstrumentManager()->addMonitor(this)) {}
    ~ReportedErrors() override { GetInstrumentManager()->removeMonitor(m_handle); }

    void onError(ExceptionInfo* record) override {
        std::lock_guard lock(m_mutex);
        m_reasons.push_back(record->reason);
    }
    void onArrayChanged(ViscometerGroupArray*) override {}

    std::vector<std::wstring> reasons() const {
        std::lock_guard lock(m_mutex);
        return m_reasons;
    }

private:
    int m_handle;
    mutable std::mutex m_mutex;
    std::vector<std::wstring> m_reasons;
};

// Counts the instrument manager's notices to its monitors (on the GUI thread) while it is registered.
class Notices final : public ViscometerArrayMonitor {
public:
    Notices() : m_handle(GetInstrumentManager()->addMonitor(this)) {}
    ~Notices() override { GetInstrumentManager()->removeMonitor(m_handle); }
    void onError(ExceptionInfo*) override {}
    void onArrayChanged(ViscometerGroupArray*) override { ++count; }
    int count = 0;

private:
    int m_handle;
};

// A child process running this test program with "--child" and the arguments. With outputFd, the
// child's end of a pipe is passed as its file descriptor number in the argument "{fd}".
class ChildProcess {
public:
    explicit ChildProcess(std::vector<std::string> arguments, bool withPipe = false) {
        int fds[2] = {-1, -1};
        if (withPipe && pipe(fds) != 0)
            throw std::runtime_error("pipe failed");
        arguments.insert(arguments.begin(), "--child");
        for (std::string& argument : arguments)
            if (argument == "{fd}")
                argument = std::to_string(fds[1]);
        std::vector<char*> argv;
        std::string program = "/proc/self/exe";
        argv.push_back(program.data());
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        m_pid = fork();
        if (m_pid < 0)
            throw std::runtime_error("fork failed");
        if (m_pid == 0) {
            if (withPipe)
                close(fds[0]);
            execv("/proc/self/exe", argv.data());
            _exit(127);
        }
        if (withPipe) {
            close(fds[1]);
            m_readFd = fds[0];
        }
    }
    ~ChildProcess() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            wait();
        }
        if (m_readFd >= 0)
            close(m_readFd);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next complete line from the child, or nothing once the pipe is closed or the deadline passes.
    std::optional<std::string> readLine(std::chrono::steady_clock::time_point deadline) {
        for (;;) {
            const std::size_t end = m_buffer.find('\n');
            if (end != std::string::npos) {
                std::string line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return std::nullopt;
            pollfd fd{m_readFd, POLLIN, 0};
            if (poll(&fd, 1, static_cast<int>(left.count())) <= 0)
                continue;
            char chunk[4096];
            const ssize_t n = read(m_readFd, chunk, sizeof chunk);
            if (n <= 0)
                return std::nullopt; // closed: an unfinished line is dropped
            m_buffer.append(chunk, std::size_t(n));
        }
    }

    void killNow() { kill(m_pid, SIGKILL); }

    // The exit status (or 128 + signal), waiting for the child to end.
    int wait() {
        if (m_pid <= 0)
            return m_status;
        int status = 0;
        while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return m_status;
    }

private:
    pid_t m_pid = -1;
    int m_readFd = -1;
    int m_status = -1;
    std::string m_buffer;
};

// Writes a whole line to a pipe in one write, so that a reader never sees half of it.
inline void writeLine(int fd, const std::string& text) {
    const std::string line = text + "\n";
    if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        _exit(3);
}

// What a child process does, by the mode after "--child": each test that starts children registers
// its modes (a ChildMode object beside its tests), and the test program's main runs them.
using ChildMain = int (*)(int argc, char** argv);

inline std::map<std::string, ChildMain>& childModes() {
    static std::map<std::string, ChildMain> modes;
    return modes;
}

struct ChildMode {
    ChildMode(std::initializer_list<const char*> modes, ChildMain run) {
        for (const char* mode : modes)
            childModes()[mode] = run;
    }
};

// The exit status of the child mode the program was started in ("--child <mode> ..."); nothing when
// started as the test program. An unknown mode ends the child with 64.
inline std::optional<int> runChildMode(int argc, char** argv) {
    if (argc < 2 || std::string(argv[1]) != "--child")
        return std::nullopt;
    const auto mode = argc > 2 ? childModes().find(argv[2]) : childModes().end();
    return mode == childModes().end() ? 64 : mode->second(argc, argv);
}

} // namespace archivetest
