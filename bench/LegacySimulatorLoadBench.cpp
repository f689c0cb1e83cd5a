// A simulated TLX-41 on the real clock beside busy loops: determinations on both tubes, polled as the
// driver polls, while every core runs busy loops (two each by default) so that the simulator's
// thread is woken late. A late thread may delay a result, never change or fail it: each
// determination must report its nominal efflux time (18.80 s through bulb 2) and no error.
// Prints each result and how long it took; exits 1 when one differs.
//
// Usage: legacy_simulator_load_bench [determinations] [busy loops per core]

#include "legacy/simulator/SimulatedViscometer.h"
#include "utilities/SteadyClock.h"
#include "utilities/StringUtilities.h"

#include "BenchSize.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Status = std::vector<std::uint8_t>;

class Host : public LX_41::ISimulatorHost {
public:
    char GetSimulatorAddress() override { return '0'; }
    void OnSimulatorReply(const std::wstring& frame) override {
        std::lock_guard lock(m_mutex);
        m_last.assign(frame.begin(), frame.end());
    }
    std::string Take() {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_last, {});
    }

private:
    std::mutex m_mutex;
    std::string m_last;
};

std::string Hex(std::initializer_list<int> bytes) {
    std::string text, out;
    for (int byte : bytes)
        text += char(byte);
    HVXCMN::StringToASCIIHex(text, out);
    return out;
}

// Sends a frame and waits for its status reply (the simulator answers on its own thread).
Status Exchange(LX_41::SimulatedViscometer& simulator, Host& host, const std::string& body) {
    simulator.Write("/0" + body + "\r");
    const auto end = std::chrono::steady_clock::now() + 20s;
    for (;;) {
        const std::string reply = host.Take();
        if (reply.size() == 50 && reply.compare(0, 5, "-0QST") == 0) {
            std::string bytes;
            HVXCMN::ASCIIHexToString(reply.substr(5, 44), bytes);
            return Status(bytes.begin(), bytes.end());
        }
        if (std::chrono::steady_clock::now() > end)
            return {};
        std::this_thread::sleep_for(1ms);
    }
}

} // namespace

int main(int argc, char** argv) {
    const int determinations = argc > 1 ? std::atoi(argv[1]) : benchsize::pick(4, 0);
    const int loopsPerCore = argc > 2 ? std::atoi(argv[2]) : benchsize::pick(2, 0);
    std::atomic<bool> busy{true};
    std::vector<std::thread> loops;
    for (unsigned i = 0; i < unsigned(loopsPerCore) * std::max(1u, std::thread::hardware_concurrency()); ++i)
        loops.emplace_back([&busy] {
            volatile unsigned long spin = 0;
            while (busy.load(std::memory_order_relaxed))
                spin = spin + 1;
        });
    int failures = 0;
    {
        Host host;
        LX_41::SimulatedViscometer simulator(host, HVXCMN::SteadyClock::instance());
        const auto poll = [&](const std::string& body) { return Exchange(simulator, host, body); };
        if (poll("QST").empty()) {
            std::printf("no status reply\n");
            failures = 1;
        }
        if (determinations > 0) {
            // Fill limits 60 s, bulb-1 selection 0.1 s, bulb-2 fill 1.0 s, soaks of 1 s, no bulb 3.
            poll("CPR81" + Hex({60, 0, 60, 0, 1, 1, 10, 10, 60, 0, 60, 0, 0, 0, 2, 2, 2, 2, 2, 2}));
            poll("CPT81" + Hex({1, 1, 1, 1, 0, 0}));
            poll("CTE80" + Hex({0x0F, 0xA0, 'C'}));
            for (Status s = poll("QST"); s.size() == 22 && !(s[10] & 0x02); s = poll("QST"))
                std::this_thread::sleep_for(100ms);
        }
        for (int i = 0; i < determinations; ++i) {
            const int side = i % 2;
            const auto start = std::chrono::steady_clock::now();
            Status s = poll("CST" + Hex({0x80 | side}));
            int error = s.size() == 22 ? s[15] : -1;
            unsigned efflux = 0;
            while (error == 0 && efflux == 0) {
                std::this_thread::sleep_for(100ms);
                s = poll("QST");
                if (s.size() != 22) {
                    error = -1;
                    break;
                }
                error = s[15];
                efflux = unsigned(s[6 + 2 * side] | s[7 + 2 * side] << 8);
            }
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::printf("side %d: efflux %.2f s, error %d, %.1f s\n", side, efflux / 100.0, error, seconds);
            if (error != 0 || efflux != 1880)
                ++failures;
        }
    }
    busy = false;
    for (std::thread& loop : loops)
        loop.join();
    std::printf("%d of %d failed\n", failures, determinations);
    return failures == 0 ? 0 : 1;
}
