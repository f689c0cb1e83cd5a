#pragma once

// Starting and ending the built program from a bench: posix_spawn with extra environment settings,
// and SIGTERM, which the program answers by ending in order.

#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <string>
#include <vector>

extern char** environ;

namespace benchprogram {

// Starts arguments[0] with the environment of this process and `settings` ("NAME=value") before it;
// the process id, or -1.
inline pid_t spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& settings) {
    std::vector<std::string> environment(settings);
    for (char** entry = environ; *entry; ++entry)
        environment.emplace_back(*entry);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    return pid;
}

inline void end(pid_t pid) {
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

} // namespace benchprogram
