// Start to first painted frame, and to each instrument group usable: the built program with the
// set-up's simulated instruments against a bare Qt window, on the X display of the environment (run
// it under xvfb-run on a machine without one). Every round makes a fresh data folder with orvanta-init
// (untimed) and starts both, one after the other, the bare window first in odd rounds and the program
// first in even ones, so that neither always meets the machine as the other left it. One untimed start
// of each comes first, so that no round pays for reading the programs and libraries from disk.
//
// The screen starts black. The bench learns of windows from the display's structure events (nothing
// is read while no frame is up); a start counts as mapped when its frame (a window of at least half
// the screen each way, so never the program's splash) is viewable, and as painted when a short strip
// of that frame's pixels that no smaller window covers is no longer black, read every 2 ms once the
// frame is mapped. A group counts as usable when the program has made it one of its groups and told
// its windows (View Instrument lists it), which the program writes, with the time, to the file named
// by ORVANTA_TEST_SEARCH_LOG.
//
// Each round's ratio is the program's first frame to the bare window's first frame in that round;
// the goals: every round's ratio at most 1.5, every simulated group usable within 1 s. With --load N
// the bench keeps N busy loops running beside them on the processors it may use, so that both start
// on cores that are busy:
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build-release/bench/start_paint_bench [rounds]
//   taskset -c 0,1 xvfb-run -a -s "-screen 0 1280x1024x24" build-release/bench/start_paint_bench 9 --load 4

#include <QApplication>
#include <QScreen>
#include <QWidget>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>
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
// An ended start's windows are gone by then.
constexpr auto kClearDeadline = 10s;
constexpr auto kPaintPoll = 2ms;
constexpr double kFrameGoal = 1.5;
constexpr double kGroupGoalMs = 1000;
// The strip of pixels read for a frame's paint.
constexpr int kStripWidth = 16;

double msSince(Clock::time_point begun) {
    return std::chrono::duration<double, std::milli>(Clock::now() - begun).count();
}

struct Area {
    int x = 0, y = 0, width = 0, height = 0;
    bool holds(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};

// The display's top-level windows as its structure events tell them (no window manager: the
// programs' windows are the root's children).
class ScreenWatch {
public:
    explicit ScreenWatch(Display* display) : m_display(display), m_root(DefaultRootWindow(display)) {
        XWindowAttributes attributes;
        XGetWindowAttributes(m_display, m_root, &attributes);
        m_width = attributes.width;
        m_height = attributes.height;
        XSelectInput(m_display, m_root, SubstructureNotifyMask);
        XSync(m_display, False);
        refresh();
    }

    // Waits up to `timeout` for the display's events and takes them in; the windows are read anew
    // when one of them mapped, moved or went.
    void wait(Clock::duration timeout) {
        if (!XPending(m_display)) {
            pollfd fd{ConnectionNumber(m_display), POLLIN, 0};
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(timeout).count();
            ::poll(&fd, 1, int(std::max<long long>(ms, 0)));
        }
        bool changed = false;
        while (XPending(m_display)) {
            XEvent event;
            XNextEvent(m_display, &event);
            changed = true;
        }
        if (changed)
            refresh();
    }

    bool frameMapped() const { return m_frame.has_value(); }
    bool empty() const { return m_windows.empty(); }

    // True when a strip of the frame's pixels outside every smaller window is not black.
    bool framePainted() {
        if (!m_frame || !m_strip)
            return false;
        XImage* image = XGetImage(m_display, m_root, m_strip->x, m_strip->y, unsigned(m_strip->width), 1, AllPlanes,
                                  ZPixmap);
        if (!image)
            return false;
        bool lit = false;
        for (int x = 0; x < m_strip->width && !lit; ++x)
            lit = (XGetPixel(image, x, 0) & 0xFFFFFF) != 0;
        XDestroyImage(image);
        return lit;
    }

    // True when some pixel of the whole screen (every 7th of every 7th row) is not black; read once,
    // before the rounds.
    bool anyPixelLit() {
        XImage* image = XGetImage(m_display, m_root, 0, 0, unsigned(m_width), unsigned(m_height), AllPlanes, ZPixmap);
        if (!image)
            return false;
        bool lit = false;
        for (int y = 0; y < m_height && !lit; y += 7)
            for (int x = 0; x < m_width && !lit; x += 7)
                lit = (XGetPixel(image, x, y) & 0xFFFFFF) != 0;
        XDestroyImage(image);
        return lit;
    }

private:
    void refresh() {
        m_windows.clear();
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(m_display, m_root, &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count; ++i) {
                XWindowAttributes attributes;
                if (XGetWindowAttributes(m_display, children[i], &attributes) && attributes.map_state == IsViewable)
                    m_windows.push_back({attributes.x, attributes.y, attributes.width, attributes.height});
            }
        }
        if (children)
            XFree(children);
        m_frame.reset();
        m_strip.reset();
        for (const Area& area : m_windows)
            if (isFrame(area))
                m_frame = area;
        if (m_frame)
            m_strip = stripIn(*m_frame);
    }

    // A frame covers at least half the screen each way; the program's splash, shown with its frame,
    // does not, and is not taken for it.
    bool isFrame(const Area& area) const { return area.width * 2 >= m_width && area.height * 2 >= m_height; }

    // A strip of the frame, on the screen, that no smaller window covers: left of the middle in the
    // frame's client area, or lower down when a smaller window is there.
    std::optional<Area> stripIn(const Area& frame) const {
        for (const int eighth : {4, 6, 2, 7, 1}) {
            Area strip{std::max(frame.x, 0) + frame.width / 8, std::max(frame.y, 0) + frame.height * eighth / 8,
                       kStripWidth, 1};
            strip.width = std::min(strip.width, m_width - strip.x);
            if (strip.width <= 0 || strip.y >= m_height)
                continue;
            const auto covers = [&](const Area& other) {
                return !isFrame(other) &&
                       (other.holds(strip.x, strip.y) || other.holds(strip.x + strip.width - 1, strip.y));
            };
            if (std::none_of(m_windows.begin(), m_windows.end(), covers))
                return strip;
        }
        return std::nullopt;
    }

    Display* m_display;
    Window m_root;
    int m_width = 0, m_height = 0;
    std::vector<Area> m_windows;
    std::optional<Area> m_frame;
    std::optional<Area> m_strip;
};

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

struct Start {
    double mappedMs = 0;
    double paintedMs = 0;
    std::map<std::string, double> groups;
};

// A fresh data folder as scripts/run makes it, with the set-up's simulated instruments; empty when
// orvanta-init failed.
std::string freshDataFolder(const fs::path& bin) {
    char pattern[] = "/tmp/orvanta-start-bench-XXXXXX";
    if (!::mkdtemp(pattern))
        return {};
    const std::string home = pattern;
    const std::string init = "printf 'bench-password\\n' | ORVANTA_HOME=" + home + " " +
                             (bin / "orvanta-init").string() + " --user Manager > /dev/null";
    if (std::system(init.c_str()) != 0) {
        fs::remove_all(home);
        return {};
    }
    return home;
}

// Starts a program, times its frame's map and first paint and, for the program, its groups, and
// ends it once its windows are gone from the screen; an error text when it failed.
std::string timeStart(ScreenWatch& screen, const std::vector<std::string>& arguments,
                      const std::vector<std::string>& settings, const std::optional<fs::path>& searchLog,
                      Start& result) {
    const auto begun = Clock::now();
    const pid_t pid = spawn(arguments, settings);
    if (pid <= 0)
        return arguments[0] + " did not start";
    std::optional<double> mappedMs;
    bool painted = false;
    while (!painted && Clock::now() - begun < kPaintDeadline) {
        if (!screen.frameMapped()) {
            screen.wait(kPaintDeadline - (Clock::now() - begun));
            continue;
        }
        if (!mappedMs)
            mappedMs = msSince(begun);
        painted = screen.framePainted();
        if (!painted)
            screen.wait(kPaintPoll);
    }
    std::string failure;
    if (painted) {
        result.paintedMs = msSince(begun);
        result.mappedMs = mappedMs.value_or(result.paintedMs);
        if (searchLog && !waitForSearch(*searchLog, begun, result.groups))
            failure = "the instrument search did not end";
    } else {
        failure = arguments[0] + " did not paint";
    }
    end(pid);
    const auto ended = Clock::now();
    while (!screen.empty() && Clock::now() - ended < kClearDeadline)
        screen.wait(kClearDeadline - (Clock::now() - ended));
    if (failure.empty() && !screen.empty())
        failure = arguments[0] + " left its windows on the screen";
    return failure;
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
    ScreenWatch screen(display);
    if (!screen.empty() || screen.anyPixelLit()) {
        std::fprintf(stderr, "start_paint_bench: the screen is not black to begin with\n");
        return 2;
    }
    const fs::path self = fs::canonical("/proc/self/exe");
    const fs::path bin = self.parent_path().parent_path() / "bin";
    const std::vector<std::string> bareArguments{self.string(), "--bare"};
    const std::vector<std::string> programArguments{(bin / "orvanta").string()};

    struct Round {
        bool bareFirst = false;
        Start program, bare;
    };
    std::vector<Round> results;
    const std::vector<pid_t> load = startLoad(loops);
    std::string failure;
    // The untimed first start of each (round -1), then the rounds.
    for (int round = benchsize::tiny() ? 0 : -1; round < rounds && failure.empty(); ++round) {
        const std::string home = freshDataFolder(bin);
        if (home.empty()) {
            failure = "orvanta-init failed";
            break;
        }
        const fs::path searchLog = fs::path(home) / "search.log";
        Round result;
        result.bareFirst = round % 2 == 0;
        for (int turn = 0; turn < 2 && failure.empty(); ++turn) {
            if ((turn == 0) == result.bareFirst)
                failure = timeStart(screen, bareArguments, {}, std::nullopt, result.bare);
            else
                failure = timeStart(screen, programArguments,
                                    {"ORVANTA_HOME=" + home, "ORVANTA_TEST_SEARCH_LOG=" + searchLog.string()},
                                    searchLog, result.program);
        }
        fs::remove_all(home);
        if (failure.empty() && round >= 0)
            results.push_back(result);
    }
    endLoad(load);
    XCloseDisplay(display);
    if (!failure.empty()) {
        std::fprintf(stderr, "start_paint_bench: %s\n", failure.c_str());
        return 1;
    }

    std::printf("busy loops beside the starts: %d\n", loops);
    std::printf("round  first    orvanta mapped  painted   bare mapped  painted   ratio\n");
    std::vector<double> ratios, programPainted, programMapped, barePainted, bareMapped;
    std::map<std::string, std::vector<double>> groupTimes;
    int within = 0;
    for (std::size_t i = 0; i < results.size(); ++i) {
        const Round& round = results[i];
        const double ratio = round.bare.paintedMs > 0 ? round.program.paintedMs / round.bare.paintedMs : 0.0;
        ratios.push_back(ratio);
        within += ratio <= kFrameGoal ? 1 : 0;
        programPainted.push_back(round.program.paintedMs);
        programMapped.push_back(round.program.mappedMs);
        barePainted.push_back(round.bare.paintedMs);
        bareMapped.push_back(round.bare.mappedMs);
        for (const auto& [name, ms] : round.program.groups)
            groupTimes[name].push_back(ms);
        std::printf("%5zu  %-7s  %11.0f ms %5.0f ms  %8.0f ms %5.0f ms  %5.2f%s\n", i + 1,
                    round.bareFirst ? "bare" : "orvanta", round.program.mappedMs, round.program.paintedMs,
                    round.bare.mappedMs, round.bare.paintedMs, ratio, ratio <= kFrameGoal ? "" : "  over");
    }
    std::printf("rounds whose first frame is within %.1f times the bare window's: %d of %zu (goal: every round)%s; "
                "ratio median %.2f, worst %.2f\n",
                kFrameGoal, within, results.size(), benchsize::verdict(std::size_t(within) == results.size()),
                median(ratios),
                *std::max_element(ratios.begin(), ratios.end()));
    std::printf("medians: orvanta mapped %.0f ms, painted %.0f ms; bare Qt window mapped %.0f ms, painted %.0f ms\n",
                median(programMapped), median(programPainted), median(bareMapped), median(barePainted));
    std::printf("start to each group usable (median, slowest; goal: every simulated group within 1 s):\n");
    for (const auto& [name, times] : groupTimes)
        std::printf("  %-18s %6.0f ms %6.0f ms%s%s\n", name.c_str(), median(times),
                    *std::max_element(times.begin(), times.end()),
                    benchsize::verdict(*std::max_element(times.begin(), times.end()) <= kGroupGoalMs),
                    times.size() < results.size() ? "  (not in every round)" : "");
    return benchsize::endStatus(0);
}
