#pragma once

// Runs a program for a test and collects its output. It is started with posix_spawn, not through
// QProcess: a forked copy of a test process that runs many threads is what ThreadSanitizer refuses
// to follow, and a spawn runs nothing of this process in the child.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace childprocess {

struct Result {
    int exitCode = -1; // -1 when the program did not exit normally
    std::string output; // its standard output, and its standard error when mergeErrors is set
};

// Starts the program (found on PATH) with the arguments and this process's environment plus the
// variables given, its standard output (and its standard error when mergeErrors is set) on the
// descriptor output, or on this process's when output is -1; its process id, or -1.
inline pid_t spawn(const std::string& program, const std::vector<std::string>& arguments,
                   const std::vector<std::pair<std::string, std::string>>& variables, int output,
                   bool mergeErrors = false) {
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    if (output >= 0) {
        ::posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
        if (mergeErrors)
            ::posix_spawn_file_actions_adddup2(&actions, output, STDERR_FILENO);
    }
    std::vector<std::string> texts = {program};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        bool replaced = false;
        for (const auto& [name, value] : variables)
            replaced = replaced || text.compare(0, name.size() + 1, name + "=") == 0;
        if (!replaced)
            environment.push_back(text);
    }
    for (const auto& [name, value] : variables)
        environment.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& text : environment)
        envp.push_back(text.data());
    envp.push_back(nullptr);
    pid_t child = -1;
    const int spawned = ::posix_spawnp(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? child : -1;
}

// Runs the program (found on PATH) with the arguments and this process's environment plus the
// variables given; nothing when it cannot start or does not finish within the time (it is killed).
inline std::optional<Result> run(const std::string& program, const std::vector<std::string>& arguments,
                                  const std::vector<std::pair<std::string, std::string>>& variables = {},
                                  bool mergeErrors = false,
                                  std::chrono::seconds within = std::chrono::seconds(60)) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return std::nullopt;
    const pid_t child = spawn(program, arguments, variables, out[1], mergeErrors);
    ::close(out[1]);
    if (child < 0) {
        ::close(out[0]);
        return std::nullopt;
    }
    Result result;
    bool complete = false;
    const auto deadline = std::chrono::steady_clock::now() + within;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd readable{out[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&readable, 1, int(left.count())) <= 0)
            break;
        char buffer[65536];
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            complete = n == 0;
            break;
        }
        result.output.append(buffer, std::size_t(n));
    }
    ::close(out[0]);
    if (!complete)
        ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!complete)
        return std::nullopt;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// A program that runs beside the test (a server) until it is stopped: SIGTERM, then waited for.
// Its output goes nowhere.
class Background {
public:
    Background(const std::string& program, const std::vector<std::string>& arguments) {
        const int nothing = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        m_child = spawn(program, arguments, {}, nothing, true);
        if (nothing >= 0)
            ::close(nothing);
    }
    ~Background() { stop(); }
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

    bool started() const { return m_child > 0; }
    // Whether it started and has not ended.
    bool running() {
        if (m_child <= 0)
            return false;
        int status = 0;
        if (::waitpid(m_child, &status, WNOHANG) == 0)
            return true;
        m_child = -1; // ended, and now waited for
        return false;
    }
    void stop() {
        if (m_child <= 0)
            return;
        ::kill(m_child, SIGTERM);
        int status = 0;
        while (::waitpid(m_child, &status, 0) < 0 && errno == EINTR) {
        }
        m_child = -1;
    }

private:
    pid_t m_child = -1;
};

// Xvfb's arguments for a display of its own: it takes the first free display and tells its number
// on the descriptor `told` once it takes connections, so runs side by side never share one, whatever
// other displays the machine has.
inline std::vector<std::string> virtualDisplayArguments(int told) {
    return {"-displayfd", std::to_string(told), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"};
}

// The display (":<number>") that the Xvfb started with virtualDisplayArguments(told) tells, its
// own copy of the descriptor's writing end being the only one left; empty when it ends or says
// nothing within the time. Closes `told`.
template <typename Running>
std::string virtualDisplayName(int told, std::chrono::milliseconds within, Running running) {
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (running() && number.find('\n') == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd readable{told, POLLIN, 0};
        char buffer[16];
        ssize_t got = 0;
        if (left.count() <= 0 || ::poll(&readable, 1, int(left.count())) <= 0 ||
            (got = ::read(told, buffer, sizeof buffer)) <= 0)
            break;
        number.append(buffer, std::size_t(got));
    }
    ::close(told);
    return number.find('\n') == std::string::npos ? std::string() : ":" + number.substr(0, number.find('\n'));
}

// A virtual X display of its own, for a test that needs the X11 platform. The server ends with the
// object.
class VirtualDisplay {
public:
    explicit VirtualDisplay(std::chrono::seconds within = std::chrono::seconds(60)) {
        int told[2];
        if (::pipe(told) != 0)
            return;
        ::fcntl(told[0], F_SETFD, FD_CLOEXEC);
        m_server.emplace("Xvfb", virtualDisplayArguments(told[1]));
        ::close(told[1]); // the server's copy is the only one left: a server that ends closes it
        m_name = virtualDisplayName(told[0], within, [this] { return m_server->started(); });
    }

    // ":<number>"; empty when the server did not start.
    const std::string& name() const { return m_name; }

private:
    std::optional<Background> m_server;
    std::string m_name;
};

} // namespace childprocess
