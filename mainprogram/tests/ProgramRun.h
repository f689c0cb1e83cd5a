#pragma once

// Starts the built program as a process of its own, for the tests of the whole program.

#include "platform/system/Modules.h"
#include "platform/system/tests/FolderWatch.h"
#include "platform/ui/tests/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace programrun {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Generous: a start under the sanitizers on a loaded machine is slow. Only a failure waits this long.
inline constexpr std::chrono::milliseconds kDeadline = 120s;

inline fs::path outputFolder() {
    const char* dir = std::getenv("ORVANTA_TEST_BINARY_DIR");
    return dir && *dir ? fs::path(dir) : platform::modules::programFolder().parent_path() / "bin";
}

// One start of the program, killed by its pid should the test end before it.
class ProgramRun {
public:
    // With errorFile, the program's standard error goes there (a sanitizer's report, Qt's warnings).
    ProgramRun(const fs::path& program, const std::vector<std::string>& settings,
               std::vector<std::string> arguments = {}, const fs::path& errorFile = {}) {
        std::vector<std::string> environment = settings;
        for (char** entry = environ; *entry; ++entry) {
            const std::string text = *entry;
            const std::string name = text.substr(0, text.find('='));
            bool overridden = false;
            for (const std::string& setting : settings)
                overridden = overridden || setting.starts_with(name + "=");
            if (!overridden)
                environment.push_back(text);
        }
        std::vector<char*> envp;
        for (std::string& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string path = program.string();
        std::vector<char*> argv{path.data()};
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        if (!errorFile.empty())
            posix_spawn_file_actions_addopen(&files, STDERR_FILENO, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        m_error = posix_spawn(&m_pid, path.c_str(), &files, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&files);
        if (m_error == 0)
            m_pidfd = int(::syscall(SYS_pidfd_open, m_pid, 0));
    }
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;
    ~ProgramRun() {
        if (m_error == 0 && !m_status) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_pidfd >= 0)
            ::close(m_pidfd);
    }

    bool started() const { return m_error == 0 && m_pidfd >= 0; }
    pid_t pid() const { return m_pid; }
    int pidfd() const { return m_pidfd; }
    bool signal(int number) const { return m_error == 0 && !m_status && ::kill(m_pid, number) == 0; }

    // The exit code once the program has ended within the time-out; -1 when a signal ended it.
    std::optional<int> wait(std::chrono::milliseconds timeout) {
        if (m_status)
            return code();
        pollfd ended{m_pidfd, POLLIN, 0};
        if (::poll(&ended, 1, int(timeout.count())) != 1)
            return std::nullopt;
        int status = 0;
        if (::waitpid(m_pid, &status, 0) != m_pid)
            return std::nullopt;
        m_status = status;
        return code();
    }

    // What each of the program's threads is doing (gdb's backtraces), for a test whose program did
    // not get on: one that waits for another, or for the clock, shows there. Says why when it cannot.
    std::string threadStacks() const {
        if (!started() || m_status)
            return "(the program is not running)";
        // Bounded: an attach on a loaded machine is slow, and the test's own time limit runs on.
        const std::string command = "timeout 60 gdb -p " + std::to_string(m_pid) +
                                    " -nx -batch -ex 'thread apply all bt 40' 2>&1 </dev/null";
        std::string stacks;
        if (FILE* gdb = ::popen(command.c_str(), "r")) {
            char buffer[4096];
            for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, gdb)) > 0;)
                stacks.append(buffer, got);
            if (::pclose(gdb) != 0 && stacks.empty())
                stacks = "(gdb could not be run)";
        }
        return stacks;
    }

private:
    int code() const { return WIFEXITED(*m_status) ? WEXITSTATUS(*m_status) : -1; }

    pid_t m_pid = 0;
    int m_error = -1;
    int m_pidfd = -1;
    std::optional<int> m_status;
};

// Waits until a file named name appears in folder, or the first run ends, or the time-out passes.
inline bool waitForFile(const fs::path& folder, const std::string& name, ProgramRun& run,
                        std::chrono::milliseconds timeout = kDeadline) {
    platform::test::FolderWatch watch(folder, IN_CREATE | IN_MOVED_TO);
    return watch.waitUntil([&] { return fs::exists(folder / name); }, timeout, run.pidfd());
}

// One command to the manual clock of a program started with ORVANTA_MANUAL_CLOCK=<socket>
// (mainprogram/ManualClockChannel.h): its answer line ("ok <ms>" or "error <text>"), empty when the
// program does not answer.
inline std::string clockCommand(const fs::path& socket, const std::string& command) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return {};
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    socket.string().copy(address.sun_path, sizeof address.sun_path - 1);
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string line = command + "\n";
        // A program that ends meanwhile (an Exit under way) closes the socket: no SIGPIPE, no answer.
        if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) == ssize_t(line.size())) {
            char buffer[128];
            ssize_t got = 0;
            while (answer.find('\n') == std::string::npos && (got = ::read(fd, buffer, sizeof buffer)) > 0)
                answer.append(buffer, std::size_t(got));
        }
    }
    ::close(fd);
    return answer.substr(0, answer.find('\n'));
}

// A virtual X display of its own (childprocess::virtualDisplayArguments).
struct VirtualDisplay {
    std::unique_ptr<ProgramRun> server;
    std::string name; // ":<number>"; empty when Xvfb did not start
};

inline VirtualDisplay startVirtualDisplay() {
    VirtualDisplay display;
    int pipe[2];
    if (::pipe(pipe) != 0)
        return display;
    ::fcntl(pipe[0], F_SETFD, FD_CLOEXEC);
    display.server = std::make_unique<ProgramRun>("/usr/bin/Xvfb", std::vector<std::string>{},
                                                  childprocess::virtualDisplayArguments(pipe[1]));
    ::close(pipe[1]); // no later child holds it open
    display.name = childprocess::virtualDisplayName(pipe[0], kDeadline, [&] { return display.server->started(); });
    return display;
}

} // namespace programrun
