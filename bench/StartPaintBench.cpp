// Start to first painted frame, and to each instrument group usable: the built program with the
// set-up's simulated instruments (a fresh data folder made by orvanta-init beside it) against a bare
// Qt window, in the same run, on the X display of the environment (run it under xvfb-run on a
// machine without one). The screen starts black; a start counts as mapped when its frame (a window
// of at least half the screen each way, so never the program's splash) is viewable, and as painted
// when a pixel of that frame that no smaller window covers is no longer black. A group counts as usable
// when the program has made it one of its groups and told its windows (View Instrument lists it),
// which the program writes, with the time, to the file named by ORVANTA_TEST_SEARCH_LOG. Each is
// started and ended in turn (the program once its search has ended); the medians and their ratios to
// the bare window's first frame are printed (goals: the program's frame at most 1.5 times the bare
// window's, every simulated group within 2 s). With --load N the bench keeps N busy loops running
// beside them on the processors it may use, so that both start on cores that are busy:
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/start_paint_bench [rounds]
//   taskset -c 0,1 xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/start_paint_bench 9 --load 4

#include <QApplication>
#include <QScreen>
#include <QWidget>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchSize.h"
#include "ProgramProcess.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using benchprogram::end;
using benchprogram::spawn;

constexpr auto kPaintDeadline = 60s;
// The search of the set-up's simulated instruments; beyond it the round fails.
constexpr auto kSearchDeadline = 120s;

struct Area {
    int x = 0, y = 0, width = 0, height = 0;
    bool holds(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};

// The viewable top-level windows (no window manager: the program's windows are the root's children).
std::vector<Area> viewableWindows(Display* display) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    std::vector<Area> areas;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return areas;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable)
            areas.push_back({attributes.x, attributes.y, attributes.width, attributes.height});
    }
    if (children)
        XFree(children);
    return areas;
}

// A frame covers at least half the screen each way; the program's splash, shown before its frame,
// does not, and is not taken for it.
bool isFrame(const Area& area, const XWindowAttributes& screen) {
    return area.width * 2 >= screen.width && area.height * 2 >= screen.height;
}

// True when some pixel of the screen (every 7th of every 7th row) is not black. With `frameOnly`,
// only the pixels of a frame that no smaller window covers count.
bool painted(Display* display, bool frameOnly) {
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, root, &attributes);
    std::vector<Area> frames, others;
    if (frameOnly) {
        for (const Area& area : viewableWindows(display))
            (isFrame(area, attributes) ? frames : others).push_back(area);
        if (frames.empty())
            return false;
    }
    const auto counts = [&](int x, int y) {
        if (!frameOnly)
            return true;
        const auto in = [x, y](const Area& area) { return area.holds(x, y); };
        return std::any_of(frames.begin(), frames.end(), in) && std::none_of(others.begin(), others.end(), in);
    };
    XImage* image = XGetImage(display, root, 0, 0, unsigned(attributes.width), unsigned(attributes.height),
                              AllPlanes, ZPixmap);
    if (!image)
        return false;
    bool found = false;
    for (int y = 0; y < attributes.height && !found; y += 7)
        for (int x = 0; x < attributes.width && !found; x += 7)
            found = counts(x, y) && (XGetPixel(image, x, y) & 0xFFFFFF) != 0;
    XDestroyImage(image);
    return found;
}

// True when a frame-sized top-level window is viewable.
bool frameMapped(Display* display) {
    XWindowAttributes screen;
    XGetWindowAttributes(display, DefaultRootWindow(display), &screen);
    const std::vector<Area> areas = viewableWindows(display);
    return std::any_of(areas.begin(), areas.end(), [&](const Area& area) { return isFrame(area, screen); });
}

bool waitFor(Display* display, bool wantPainted, Clock::duration& took) {
    const auto start = Clock::now();
    while (Clock::now() - start < kPaintDeadline) {
        if (painted(display, false) == wantPainted) {
            took = Clock::now() - start;
            return true;
        }
        std::this_thread::sleep_for(2ms);
    }
    return false;
}

// The groups of the program's search log (ORVANTA_TEST_SEARCH_LOG) in milliseconds after `begun`, once
// the log says the search has ended; false when it did not end in time.
bool waitForSearch(const fs::path& log, Clock::time_point begun, std::map<std::string, double>& groups) {
    const auto start = Clock::now();
    const long long begunMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(begun.time_since_epoch()).count();
    while (Clock::now() - start < kSearchDeadline) {
        std::ifstream in(log);
        std::string line;
        bool ended = false;
        groups.clear();
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            long long at = 0;
            std::string what, type, port;
            fields >> at >> what >> type >> port;
            if (what == "group")
                groups[port.empty() ? type : port + " (" + type + ")"] = double(at - begunMs);
            ended = ended || what == "ended";
        }
        if (ended)
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// Busy loops, each a process of its own, on the processors this process may use; ended by endLoad.
std::vector<pid_t> startLoad(int loops) {
    std::vector<pid_t> pids;
    for (int i = 0; i < loops; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            volatile unsigned long spin = 0;
            for (;;)
                spin = spin + 1;
        }
        if (pid > 0)
            pids.push_back(pid);
    }
    return pids;
}

void endLoad(const std::vector<pid_t>& pids) {
    for (const pid_t pid : pids)
        ::kill(pid, SIGKILL);
    for (const pid_t pid : pids)
        ::waitpid(pid, nullptr, 0);
}

// The bare window: maximised, as the program's frame, painted by Qt alone. Without a window manager
// nobody maximises it, so it takes the screen's work area itself as the program's frame does;
// otherwise it would paint under a quarter of the pixels the frame paints.
int bareWindow(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    if (QScreen* screen = QGuiApplication::primaryScreen())
        window.setGeometry(screen->availableGeometry());
    window.showMaximized();
    return application.exec();
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--bare")
        return bareWindow(argc, argv);
    int rounds = benchsize::pick(5, 1);
    int loops = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--load" && i + 1 < argc)
            loops = std::max(0, std::atoi(argv[++i]));
        else
            rounds = std::max(1, std::atoi(argv[i]));
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "start_paint_bench: no X display; run it under xvfb-run\n");
        return 2;
    }
    const fs::path self = fs::canonical("/proc/self/exe");
    const fs::path bin = self.parent_path().parent_path() / "bin";
    // A fresh data folder as scripts/run makes it: the simulated TLX62 of the set-up.
    char pattern[] = "/tmp/orvanta-start-bench-XXXXXX";
    if (!::mkdtemp(pattern))
        return 2;
    const std::string home = pattern;
    const std::string init = "printf 'bench-password\\n' | ORVANTA_HOME=" + home + " " + (bin / "orvanta-init").string() +
                             " --user Manager > /dev/null";
    if (std::system(init.c_str()) != 0) {
        std::fprintf(stderr, "start_paint_bench: orvanta-init failed\n");
        return 2;
    }
    Clock::duration took{};
    if (!waitFor(display, false, took)) {
        std::fprintf(stderr, "start_paint_bench: the screen is not black to begin with\n");
        return 2;
    }
    const fs::path searchLog = fs::path(home) / "search.log";
    std::vector<double> program, programMapped;
    std::vector<double> bare, bareMapped;
    const std::vector<pid_t> load = startLoad(loops);
    std::map<std::string, std::vector<double>> groupTimes;
    for (int round = 0; round < rounds; ++round) {
        const struct {
            std::vector<std::string> arguments;
            std::vector<std::string> settings;
            std::vector<double>* times;
            std::vector<double>* mappedTimes;
            bool searches;
        } starts[] = {
            {{self.string(), "--bare"}, {}, &bare, &bareMapped, false},
            {{(bin / "orvanta").string()},
             {"ORVANTA_HOME=" + home, "ORVANTA_TEST_SEARCH_LOG=" + searchLog.string()},
             &program,
             &programMapped,
             true},
        };
        for (const auto& start : starts) {
            fs::remove(searchLog);
            const auto begun = Clock::now();
            const pid_t pid = spawn(start.arguments, start.settings);
            std::optional<double> mappedMs;
            bool paintedNow = false;
            while (pid > 0 && !paintedNow && Clock::now() - begun < kPaintDeadline) {
                if (!mappedMs && frameMapped(display))
                    mappedMs = std::chrono::duration<double, std::milli>(Clock::now() - begun).count();
                paintedNow = painted(display, true);
                if (!paintedNow)
                    std::this_thread::sleep_for(2ms);
            }
            if (!paintedNow) {
                std::fprintf(stderr, "start_paint_bench: %s did not paint\n", start.arguments[0].c_str());
                if (pid > 0)
                    end(pid);
                endLoad(load);
                return 1;
            }
            const double paintedMs = std::chrono::duration<double, std::milli>(Clock::now() - begun).count();
            start.times->push_back(paintedMs);
            start.mappedTimes->push_back(mappedMs.value_or(paintedMs));
            std::map<std::string, double> groups;
            if (start.searches && !waitForSearch(searchLog, begun, groups)) {
                std::fprintf(stderr, "start_paint_bench: the instrument search did not end\n");
                end(pid);
                endLoad(load);
                return 1;
            }
            for (const auto& [name, ms] : groups)
                groupTimes[name].push_back(ms);
            end(pid);
            waitFor(display, false, took);
        }
    }
    endLoad(load);
    const double programMs = median(program);
    const double bareMs = median(bare);
    std::printf("busy loops beside the starts: %d\n", loops);
    std::printf("start to a window mapped (median of %d): orvanta %.0f ms, bare Qt window %.0f ms\n", rounds,
                median(programMapped), median(bareMapped));
    std::printf("start to first painted frame (median of %d): orvanta %.0f ms (%.0f to %.0f), bare Qt window "
                "%.0f ms (%.0f to %.0f)\n",
                rounds, programMs, *std::min_element(program.begin(), program.end()),
                *std::max_element(program.begin(), program.end()), bareMs,
                *std::min_element(bare.begin(), bare.end()), *std::max_element(bare.begin(), bare.end()));
    std::printf("ratio %.2f (goal: at most 1.5)\n", bareMs > 0 ? programMs / bareMs : 0.0);
    std::printf("start to each group usable (median, slowest; goal: every simulated group within 2000 ms):\n");
    for (const auto& [name, times] : groupTimes)
        std::printf("  %-18s %6.0f ms %6.0f ms  (%.0f times the bare window's first frame)%s\n", name.c_str(),
                    median(times), *std::max_element(times.begin(), times.end()),
                    bareMs > 0 ? median(times) / bareMs : 0.0,
                    int(times.size()) < rounds ? "  (not in every round)" : "");
    XCloseDisplay(display);
    std::filesystem::remove_all(home);
    return 0;
}
