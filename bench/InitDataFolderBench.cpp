// Time of orvanta-init setting up a fresh data folder (the registry with the simulated instruments,
// samples.mdb with its first user), as a first ./scripts/run and every program test that makes a
// data folder pay it. Each round runs the built orvanta-init (../bin beside this program) on a new
// folder under the parent given (default the temporary folder; /dev/shm shows the cost without the
// disk) and removes it; the median and the slowest of the wall and CPU times are printed.
//
//   build-release/bench/init_data_folder_bench [rounds] [parent folder]

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchSize.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr char kPassword[] = "bench-password\n";

double childrenCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs the program with ORVANTA_HOME set to home and the password on its standard input; its exit code,
// or -1 when it could not be run or did not exit.
int runInit(const fs::path& program, const fs::path& home) {
    int input[2];
    if (::pipe(input) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_addclose(&actions, input[1]);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);

    std::vector<std::string> environment{"ORVANTA_HOME=" + home.string()};
    for (char** entry = environ; *entry; ++entry) {
        if (std::string(*entry).rfind("ORVANTA_HOME=", 0) != 0)
            environment.emplace_back(*entry);
    }
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string path = program.string();
    char* argv[] = {path.data(), nullptr};

    pid_t pid = 0;
    const bool started = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    if (started)
        (void)!::write(input[1], kPassword, sizeof kPassword - 1);
    ::close(input[1]);
    if (!started)
        return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

struct Figures {
    double median;
    double slowest;
};

Figures figures(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.back()};
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : benchsize::pick(5, 1);
    const fs::path parent = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path();
    const fs::path program = fs::canonical("/proc/self/exe").parent_path().parent_path() / "bin" / "orvanta-init";
    if (!fs::exists(program)) {
        std::fprintf(stderr, "no %s: build the target orvanta-init\n", program.c_str());
        return 1;
    }

    std::vector<double> wall;
    std::vector<double> cpu;
    for (int round = 0; round < rounds; ++round) {
        std::string pattern = (parent / "orvanta-init-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            return 1;
        }
        const fs::path home = pattern;
        const double cpuBefore = childrenCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        const int exitCode = runInit(program, home);
        wall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        cpu.push_back(childrenCpuSeconds() - cpuBefore);
        std::error_code ignored;
        fs::remove_all(home, ignored);
        if (exitCode != 0) {
            std::fprintf(stderr, "orvanta-init failed (exit %d)\n", exitCode);
            return 1;
        }
    }
    const Figures w = figures(wall);
    const Figures c = figures(cpu);
    std::printf("orvanta-init on a fresh folder under %s, %d rounds\n", parent.c_str(), rounds);
    std::printf("  wall  median %8.3f s   slowest %8.3f s\n", w.median, w.slowest);
    std::printf("  CPU   median %8.3f s   slowest %8.3f s\n", c.median, c.slowest);
    return 0;
}
