// CPU use of the built program at rest: a fresh data folder made by orvanta-init beside it, so that
// the set-up's simulated groups (TLX62, TLX-41, TLX-42, TLX-40, MiniLX) are found and polled, and
// nothing else happens. Once the search has ended (the program writes it to the file named by
// ORVANTA_TEST_SEARCH_LOG) and the program has settled (by default 90 s: the emulated TLX62s bring
// their baths to temperature and wait out a 30 s stability window, about a minute of stepping their
// procedures, before they rest), the CPU seconds of each of its threads (schedstat of /proc, or
// utime + stime where the kernel keeps no schedstat) and their wake-ups (voluntary context switches)
// are read at two moments. The machine may be busy: CPU seconds, not wall time, are what counts. Goal: at most
// 0.25 % of one core. Run it on an X display (under xvfb-run on a machine without one):
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build-release/bench/idle_cpu_bench [settle seconds] [measured seconds]

#include "BenchSize.h"
#include "ProgramProcess.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kSearchDeadline = 120s;
constexpr double kGoalPercent = 0.25;

struct ThreadFigures {
    long long ticks = 0;    // utime + stime, in clock ticks
    long long runNs = -1;   // time on a processor, in ns (schedstat), -1 when the kernel keeps none
    long long wakeUps = 0;  // voluntary context switches
};

// utime + stime of a /proc stat line: the 14th and 15th fields, counted after the command's ")".
long long statTicks(const fs::path& stat) {
    std::ifstream in(stat);
    std::string line;
    std::getline(in, line);
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::atoll(field.c_str());
        if (i == 15)
            stime = std::atoll(field.c_str());
    }
    return utime + stime;
}

// The first field of schedstat: time on a processor in ns, far finer than the ticks of stat.
long long runNanoseconds(const fs::path& schedstat) {
    std::ifstream in(schedstat);
    long long ns = -1;
    return in >> ns ? ns : -1;
}

long long voluntarySwitches(const fs::path& status) {
    std::ifstream in(status);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            return std::atoll(line.c_str() + line.find(':') + 1);
    return 0;
}

std::map<long, ThreadFigures> threads(pid_t pid) {
    std::map<long, ThreadFigures> figures;
    std::error_code error;
    for (const fs::directory_entry& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error))
        figures[std::atol(task.path().filename().c_str())] = {statTicks(task.path() / "stat"),
                                                              runNanoseconds(task.path() / "schedstat"),
                                                              voluntarySwitches(task.path() / "status")};
    return figures;
}

bool searchEnded(const fs::path& log) {
    const auto start = Clock::now();
    while (Clock::now() - start < kSearchDeadline) {
        std::ifstream in(log);
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            long long at = 0;
            std::string what;
            if (fields >> at >> what && what == "ended")
                return true;
        }
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    const double settle = argc > 1 ? std::atof(argv[1]) : benchsize::pick(90.0, 0.5);
    const double span = argc > 2 ? std::atof(argv[2]) : benchsize::pick(60.0, 1.0);
    const fs::path bin = fs::canonical("/proc/self/exe").parent_path().parent_path() / "bin";
    char pattern[] = "/tmp/orvanta-idle-bench-XXXXXX";
    if (!::mkdtemp(pattern))
        return 2;
    const std::string home = pattern;
    const std::string init = "printf 'bench-password\\n' | ORVANTA_HOME=" + home + " " +
                             (bin / "orvanta-init").string() + " --user Manager > /dev/null";
    if (std::system(init.c_str()) != 0) {
        std::fprintf(stderr, "idle_cpu_bench: orvanta-init failed\n");
        return 2;
    }
    const fs::path searchLog = fs::path(home) / "search.log";
    const pid_t pid = benchprogram::spawn({(bin / "orvanta").string()},
                                          {"ORVANTA_HOME=" + home, "ORVANTA_TEST_SEARCH_LOG=" + searchLog.string()});
    if (pid < 0) {
        std::fprintf(stderr, "idle_cpu_bench: the program did not start\n");
        return 2;
    }
    int status = 0;
    if (!searchEnded(searchLog)) {
        std::fprintf(stderr, "idle_cpu_bench: the instrument search did not end\n");
        status = 1;
    } else {
        std::this_thread::sleep_for(std::chrono::duration<double>(settle));
        const std::map<long, ThreadFigures> before = threads(pid);
        const long long processBefore = statTicks("/proc/" + std::to_string(pid) + "/stat");
        const auto wallBefore = Clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(span));
        const std::map<long, ThreadFigures> after = threads(pid);
        const long long processTicks = statTicks("/proc/" + std::to_string(pid) + "/stat") - processBefore;
        const double wall = std::chrono::duration<double>(Clock::now() - wallBefore).count();
        const double tick = double(::sysconf(_SC_CLK_TCK));

        struct Row {
            long tid;
            double seconds;
            long long wakeUps;
        };
        // In ns where the kernel keeps them for every thread, else in ticks (the process's then, which
        // also holds threads that ended meanwhile).
        const bool fine = std::all_of(after.begin(), after.end(), [&](const auto& entry) {
            const auto found = before.find(entry.first);
            return entry.second.runNs >= 0 && (found == before.end() || found->second.runNs >= 0);
        });
        std::vector<Row> rows;
        long long wakeUps = 0;
        double seconds = fine ? 0.0 : double(processTicks) / tick;
        for (const auto& [tid, figures] : after) {
            const auto found = before.find(tid);
            ThreadFigures start = found == before.end() ? ThreadFigures{} : found->second;
            if (found == before.end())
                start.runNs = 0;
            const double used = fine ? double(figures.runNs - start.runNs) / 1e9 : double(figures.ticks - start.ticks) / tick;
            rows.push_back({tid, used, figures.wakeUps - start.wakeUps});
            wakeUps += rows.back().wakeUps;
            if (fine)
                seconds += used;
        }
        std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
            return a.seconds != b.seconds ? a.seconds > b.seconds : a.wakeUps > b.wakeUps;
        });
        const double percent = 100.0 * seconds / wall;
        std::printf("idle program for %.1f s (after %.1f s at rest): %.3f s CPU = %.3f %% of one core, %.1f "
                    "wake-ups a second in %zu threads (goal: at most %.2f %%)%s\n",
                    wall, settle, seconds, percent, double(wakeUps) / wall, rows.size(), kGoalPercent,
                    benchsize::verdict(percent <= kGoalPercent));
        std::printf("  thread    CPU s   wake-ups/s\n");
        for (const Row& row : rows)
            if (row.seconds > 0 || row.wakeUps > 0)
                std::printf("  %6ld  %7.3f  %8.1f\n", row.tid, row.seconds, double(row.wakeUps) / wall);
    }
    benchprogram::end(pid);
    std::filesystem::remove_all(home);
    return benchsize::endStatus(status);
}
