// What a stored result costs the GUI thread of open group windows. Every stored result, of any
// group, is a notice of the instrument manager, and each group window's tray sheet refreshes at it
// (tabs, buttons, the frame's status bar panes). The bench opens five group windows' frames with
// their status bars (four trays each, one for the MiniLX) on the X display of the environment and
// lets a thread store results: each is a notice posted to the GUI thread, and right after it a user's
// click on Pause whose wait is measured until the Pause picker is built and filled (four running
// trays); a click half-way between two results is the same at other times. A 20 ms timer on the GUI thread records its worst lateness.
// Once with the panes made again at every notice, once with them made only when the trays change
// (what the sheets do). Run it beside busy loops to see a loaded machine (goal: a click waits at
// most 0.5 s after a store under that load, as at other times).
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build-release/bench/store_notice_bench [results]

#include "appcore/dialogs/PauseTrayPicker.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/ModalHook.h"
#include "platform/ui/CStatusBar.h"
#include "platform/ui/UiDefs.h"

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "BenchSize.h"

namespace {

namespace ui = platform::ui;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The trays of the set-up's simulated groups' windows: TLX62, TLX-41, TLX-42, TLX-40, MiniLX.
constexpr int kTrays[] = {4, 4, 4, 4, 1};
constexpr auto kBetweenResults = 1000ms;
// The goal: a click on Pause right after a store waits at most this long, in ms.
constexpr double kClickGoalMs = 500;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A running tray, as the Pause picker asks it.
class RunningTray : public APPCORE::ITrayAvailability {
public:
    bool pausePending() override { return false; }
    bool availableToAbort() override { return true; }
    bool availableToPause() override { return true; }
    bool availableToResume() override { return false; }
    bool availableToRun() override { return false; }
};

struct Window {
    ui::CFrameWnd* frame = nullptr;
    std::unique_ptr<ui::CStatusBar> bar;
    int trays = 0;
};

struct Figures {
    std::vector<double> afterStore, otherTimes;
    double worstLateness = 0;
};

// The panes as a tray sheet's refresh leaves them: the key hint in the first, a pane per tray.
void refreshPanes(Window& window, bool onlyWhenChanged) {
    std::vector<ui::UINT> ids{8002};
    for (int i = 1; i <= window.trays; ++i)
        ids.push_back(ui::UINT(8002 + i));
    const std::wstring hint = window.bar->GetPaneText(0);
    const bool made = onlyWhenChanged ? window.bar->SetIndicatorsIfChanged(ids.data(), int(ids.size()))
                                      : window.bar->SetIndicators(ids.data(), int(ids.size()));
    if (made) {
        window.bar->SetPaneText(0, hint);
        for (int i = 1; i <= window.trays; ++i)
            window.bar->SetPaneText(i, L" ");
    }
}

double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5))];
}

Figures run(std::vector<Window>& windows, bool onlyWhenChanged, int results) {
    Figures figures;
    auto* app = QCoreApplication::instance();
    Clock::time_point lastBeat = Clock::now();
    QTimer beat;
    beat.setInterval(20);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const Clock::time_point now = Clock::now();
        figures.worstLateness = std::max(figures.worstLateness, ms(now - lastBeat - 20ms));
        lastBeat = now;
    });
    beat.start();
    std::atomic<int> handled{0};
    auto click = [&](std::vector<double>& into) {
        const Clock::time_point posted = Clock::now();
        QMetaObject::invokeMethod(app, [&into, posted, &handled, &windows] {
            std::vector<RunningTray> trays(4);
            std::vector<APPCORE::ITrayAvailability*> answers;
            for (RunningTray& tray : trays)
                answers.push_back(&tray);
            bool measured = false;
            ui::ScopedModalHook hook([&](ui::ModalRequest&) {
                if (!std::exchange(measured, true))
                    into.push_back(ms(Clock::now() - posted));
                return int(ui::IDCANCEL);
            });
            APPCORE::PauseTrayPicker picker(answers, {}, windows.front().frame);
            picker.DoModal();
            if (!measured)
                into.push_back(ms(Clock::now() - posted));
            ++handled;
        }, Qt::QueuedConnection);
    };
    std::thread store([&] {
        for (int result = 0; result < results; ++result) {
            QMetaObject::invokeMethod(app, [&] {
                for (Window& window : windows)
                    refreshPanes(window, onlyWhenChanged);
            }, Qt::QueuedConnection);
            click(figures.afterStore);
            std::this_thread::sleep_for(kBetweenResults / 2);
            click(figures.otherTimes);
            std::this_thread::sleep_for(kBetweenResults / 2);
        }
    });
    while (handled < 2 * results)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    store.join();
    beat.stop();
    return figures;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const int results = argc > 1 ? std::max(1, std::atoi(argv[1])) : benchsize::pick(30, 2);
    std::vector<Window> windows;
    for (int trays : kTrays) {
        Window window;
        window.frame = new ui::CFrameWnd; // deletes itself with its window
        window.trays = trays;
        if (!window.frame->LoadFrame(0, ui::WS_OVERLAPPEDWINDOW)) {
            std::fprintf(stderr, "a frame could not be made\n");
            return 1;
        }
        window.bar = std::make_unique<ui::CStatusBar>();
        if (!window.bar->Create(window.frame)) {
            std::fprintf(stderr, "a status bar could not be made\n");
            return 1;
        }
        window.frame->MoveWindow(0, 0, 800, 600);
        window.frame->ShowWindow(ui::SW_SHOW);
        refreshPanes(window, false);
        window.bar->SetPaneText(0, L"(F2 - Edit Sample ID)");
        windows.push_back(std::move(window));
    }
    QCoreApplication::processEvents();
    std::printf("%d results, one every %lld ms, %zu group windows; a click on Pause until its picker is ready, in ms (median / max)\n", results,
                static_cast<long long>(kBetweenResults.count()), windows.size());
    std::fflush(stdout);
    for (const bool onlyWhenChanged : {false, true}) {
        const Figures f = run(windows, onlyWhenChanged, results);
        // The goal is the sheets' way's; the other is there to compare.
        std::printf("%-34s after a store %7.1f / %7.1f   other times %7.1f / %7.1f   GUI thread late by %7.1f at most%s%s\n",
                    onlyWhenChanged ? "panes made when the trays change:" : "panes made at every notice:",
                    percentile(f.afterStore, 0.5), percentile(f.afterStore, 1), percentile(f.otherTimes, 0.5),
                    percentile(f.otherTimes, 1), f.worstLateness,
                    onlyWhenChanged ? "   (wanted: a click after a store within 500 ms)" : "",
                    onlyWhenChanged ? benchsize::verdict(percentile(f.afterStore, 1) <= kClickGoalMs) : "");
        std::fflush(stdout);
    }
    for (Window& window : windows) {
        window.bar.reset();
        window.frame->DestroyWindow();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return benchsize::endStatus(0);
}
