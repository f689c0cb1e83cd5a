#pragma once

// The text pdftotext reads from a PDF, for the tests that print. The program is started with
// posix_spawn, not through QProcess: a forked copy of a test process that runs many threads is what
// ThreadSanitizer refuses to follow, and a spawn runs nothing of this process in the child.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace pdftext {

// The text of the PDF (each page ends with a form feed), with "-layout", or with "-bbox" when boxes
// is set (word boxes as XHTML); nothing when pdftotext cannot run or does not finish within the time.
inline std::optional<std::string> read(const std::string& pdf, bool boxes = false,
                                       std::chrono::seconds within = std::chrono::seconds(60)) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::string option = boxes ? "-bbox" : "-layout";
    std::string file = pdf;
    std::string program = "pdftotext";
    std::string toStdout = "-";
    std::vector<char*> argv = {program.data(), option.data(), file.data(), toStdout.data(), nullptr};
    pid_t child = -1;
    const int spawned = ::posix_spawnp(&child, "pdftotext", &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        return std::nullopt;
    }
    std::string text;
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
        text.append(buffer, std::size_t(n));
    }
    ::close(out[0]);
    if (!complete)
        ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!complete || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return text;
}

} // namespace pdftext
