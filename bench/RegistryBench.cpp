// Cost of the file-backed registry: reads of an unchanged file, writes, and the emulated TLX62's
// status poll (its status record rebuilt from the registry-backed model, then the "QST" reply).
//
// Usage: registry_bench [reads|writes|polls|all] [count]
//   (ORVANTA_HOME defaults to a fresh temporary folder)
// System calls per poll: strace -f -c ./registry_bench polls 1000, less those of ./registry_bench polls 0,
// over 1000 (the status polls and query rounds together).

#include "tlx60/emulator/EmulatorContext.h"
#include "tlx60/emulator/InOut62.h"
#include "tlx60/emulator/SimulatedInstrument.h"
#include "tlx60/emulator/SteadyClock.h"

#include "hvxports/ISimulatorDataRecipient.h"
#include "platform/system/Registry.h"

#include "BenchSize.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace reg = platform::registry;

namespace {

// benchReads appends a digit from 0 to 7 to this path to get eight sibling keys, while benchWrites
// uses it bare, so the two never touch the same key.
constexpr std::wstring_view kPath = L"SOFTWARE\\HalvexInstrument\\BenchKey\\Bath";

// User plus system time of the whole process, all threads included: 1 s of user time and 250000 us
// of system time give 1.25.
double cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The clocks start when the object is constructed, through the member initialisers, so it must be
// declared right before the loop it times, after any set-up.
struct Measure {
    std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
    double cpu = cpuSeconds();

    // The scale turns seconds per operation into the unit printed: 0.5 s over 200000 reads at 1e9
    // is 2500 ns. A count of 0 prints nothing, which also avoids dividing by it.
    void report(const char* what, long count, double scale, const char* unit) const {
        const double wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
        const double cpuUsed = cpuSeconds() - cpu;
        if (count > 0)
            std::printf("%-34s %8ld   %10.3f %s wall   %10.3f %s CPU\n", what, count, wallSeconds / count * scale,
                        unit, cpuUsed / count * scale, unit);
    }
};

// Writes 8 keys of 40 values, untimed, then reads one value by path and again through a key held
// open. The difference between the two figures is the cost of opening and closing.
int benchReads(long count) {
    // A store the size of a few instruments' models.
    for (int k = 0; k < 8; ++k) {
        for (int v = 0; v < 40; ++v) {
            if (reg::writeDword(reg::kLocalMachine, std::wstring(kPath) + std::to_wstring(k),
                                L"Value" + std::to_wstring(v), std::uint32_t(v)) != reg::kSuccess)
                return 1;
        }
    }
    const std::wstring path = std::wstring(kPath) + L"3";
    std::uint32_t sum = 0;
    {
        Measure m;
        for (long i = 0; i < count; ++i) {
            std::uint32_t value = 0;
            reg::readDword(reg::kLocalMachine, path, L"Value17", &value);
            sum += value;
        }
        m.report("read by path (open, query, close)", count, 1e9, "ns");
    }
    // Opened outside the timed block so that the second figure holds queries alone.
    reg::UniqueKey key;
    if (reg::openKey(reg::kLocalMachine, path, reg::kKeyRead, key.out()) != reg::kSuccess)
        return 1;
    {
        Measure m;
        for (long i = 0; i < count; ++i) {
            std::uint32_t value = 0;
            // Set again each round because the call receives its address and may change it.
            std::uint32_t size = sizeof value;
            reg::queryValue(key.get(), L"Value17", nullptr, &value, &size);
            sum += value;
        }
        m.report("read of an open key", count, 1e9, "ns");
    }
    // The read calls' results are not looked at; this sum is the check. Value17 holds 17 and both
    // loops add it, so a count of 100 must give 3400. Both sides wrap at 32 bits, so large counts
    // still compare correctly.
    return sum == std::uint32_t(2 * count * 17) ? 0 : 1;
}

int benchWrites(long count) {
    Measure m;
    for (long i = 0; i < count; ++i) {
        // The value changes on each pass, so no write in the loop repeats the one before it.
        if (reg::writeDword(reg::kLocalMachine, kPath, L"Counter", std::uint32_t(i + 1)) != reg::kSuccess)
            return 1;
    }
    m.report("write", count, 1e6, "us");
    return 0;
}

// Keeps only the number of bytes, so storing replies adds nothing to the measured cost, yet
// benchPolls can tell that something was answered.
class DiscardReplies : public HVXCMN::ISimulatorDataRecipient {
public:
    void write(const std::string& bytes) override { m_bytes += bytes.size(); }
    std::size_t m_bytes = 0;
};

int benchPolls(long count) {
    const std::shared_ptr<E_TLX62::IClock> clock = E_TLX62::SteadyClock::instance();
    const auto key = std::make_shared<E_TLX62::ModelKey>(E_TLX62::ModelKey::forAddress('0'));
    E_TLX62::SimulatedInstrument instrument(key, clock);
    E_TLX60::ErrorQueue queue;
    E_TLX62::EmulatorContext context(instrument, queue, E_TLX62::EmulatorContext::kRemoteMode);
    E_TLX62::InOut62 io('0', &context, &queue, key, E_TLX62::EmulatorContext::kRemoteMode);
    DiscardReplies replies;
    io.setRecipient(&replies);
    // Feeds the line one byte at a time, as "/0QST" and a carriage return for a poll; the 0
    // matches the address given to the emulator objects above.
    const auto send = [&](const std::string& line) {
        for (char c : "/0" + line + "\r")
            io.receiveByte(std::uint8_t(c));
    };
    {
        Measure m;
        for (long i = 0; i < count; ++i) {
            // Run before each query so that the poll's figure includes the update; the query round
            // below leaves it out.
            io.update();
            send("QST");
        }
        m.report("emulator status poll (QST)", count, 1e6, "us");
    }
    {
        // The configuration queries a host asks, each answered from the registry-backed model.
        Measure m;
        for (long i = 0; i < count; ++i) {
            for (const char* query : {"QBT", "QCI", "QMN", "QPI", "QPM", "QPU", "QPW", "QMT", "QBI"})
                send(query);
        }
        // The figure is for a round of nine queries, not for one.
        m.report("emulator query round (9 queries)", count, 1e6, "us");
    }
    // A count of 0 passes without replies, since it serves as the baseline run that does the
    // set-up only.
    return count == 0 || replies.m_bytes > 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "all";
    // Any negative count selects each bench's own default; 0 is a real count.
    const long count = argc > 2 ? std::atol(argv[2]) : -1;
    std::filesystem::path home;
    // A folder supplied by the caller is used as it is, and home stays empty so that the clean-up
    // below leaves it alone.
    if (!std::getenv("ORVANTA_HOME")) {
        std::string folder = (std::filesystem::temp_directory_path() / "registry-bench-XXXXXX").string();
        if (!::mkdtemp(folder.data()))
            return 2;
        home = folder;
        ::setenv("ORVANTA_HOME", folder.c_str(), 1);
        // The libraries' static set-up may have used the registry already, under the default folder.
        reg::resetForTests();
    }
    int status = 0;
    // Results are combined with OR, so a failure in one bench does not stop the next.
    if (mode == "reads" || mode == "all")
        status |= benchReads(count < 0 ? benchsize::pick(200000L, 100L) : count);
    if (mode == "writes" || mode == "all")
        status |= benchWrites(count < 0 ? benchsize::pick(200L, 5L) : count);
    if (mode == "polls" || mode == "all")
        status |= benchPolls(count < 0 ? benchsize::pick(2000L, 3L) : count);
    if (!home.empty()) {
        // With an error code the removal does not throw, so a failed clean-up leaves the exit
        // status unchanged.
        std::error_code error;
        std::filesystem::remove_all(home, error);
    }
    if (status)
        std::fprintf(stderr, "registry_bench: a registry call failed\n");
    return status;
}
