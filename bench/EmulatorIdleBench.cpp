// CPU use of an idle simulated TLX62 on the real clock: the two baths and their motor controllers,
// and a loop that steps the instrument's three procedure controllers whenever the hardware changes,
// as the emulator's main loop does. Target: below 1 % of one core.
//
// Usage: tlx60_emulator_idle_bench [seconds]   (ORVANTA_HOME defaults to a fresh temporary folder)

#include "tlx60/emulator/IClockSleeper.h"
#include "tlx60/emulator/SimulatedInstrument.h"
#include "tlx60/emulator/StateController.h"
#include "tlx60/emulator/SteadyClock.h"

#include "BenchSize.h"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {

double cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace

int main(int argc, char** argv) {
    const double duration = argc > 1 ? std::atof(argv[1]) : benchsize::pick(10.0, 0.5);
    std::filesystem::path home;
    if (!std::getenv("ORVANTA_HOME")) {
        std::string folder = (std::filesystem::temp_directory_path() / "emulator-bench-XXXXXX").string();
        if (!::mkdtemp(folder.data()))
            return 2;
        home = folder;
        ::setenv("ORVANTA_HOME", folder.c_str(), 1);
    }
    {
        const std::shared_ptr<E_TLX62::IClock> clock = E_TLX62::SteadyClock::instance();
        E_TLX62::SimulatedInstrument instrument(
            std::make_shared<E_TLX62::ModelKey>(E_TLX62::ModelKey::forAddress('0')), clock);

        // The loop of the emulator: steps its controllers, then sleeps until one of them is due or
        // the hardware changes.
        E_TLX60::StateController controllers[3];
        const std::unique_ptr<E_TLX62::IClockSleeper> sleeper = clock->makeSleeper();
        instrument.setChangeListener([&] { sleeper->wake(); });
        std::atomic<long> cycles{0}; // counted by the loop, read by the measurement
        std::thread loop([&] {
            E_TLX62::IClock::TimePoint next = clock->now();
            while (sleeper->sleepUntil(next)) {
                ++cycles;
                next = E_TLX62::IClock::kNever;
                for (E_TLX60::StateController& controller : controllers) {
                    controller.step();
                    next = std::min(next, controller.nextStepTime());
                }
            }
        });

        // Settle after start-up, then measure.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const double cpuBefore = cpuSeconds();
        const auto wallBefore = std::chrono::steady_clock::now();
        const long cyclesBefore = cycles;
        std::this_thread::sleep_for(std::chrono::duration<double>(duration));
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
        const double cpu = cpuSeconds() - cpuBefore;
        const double percent = 100.0 * cpu / wall;
        std::printf("idle emulator for %.1f s: %.4f s CPU = %.3f %% of one core, %ld loop cycles (target < 1 "
                    "%%)%s\n",
                    wall, cpu, percent, cycles.load() - cyclesBefore, benchsize::verdict(percent < 1.0));

        instrument.setChangeListener({});
        sleeper->stop();
        loop.join();
    }
    if (!home.empty()) {
        std::error_code error;
        std::filesystem::remove_all(home, error);
    }
    return benchsize::endStatus(0);
}
