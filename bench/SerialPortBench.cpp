// Serial port throughput and idle cost, on pseudo-terminals registered as COM ports in a scratch
// data folder:
//  1. one port at 115200 baud carries 1 MiB out and 1 MiB in at the same time; reported against
//     the line rate (10 bits a byte with 8n1). A pseudo-terminal ignores the baud rate, so this
//     shows how far the port's own path stays above what a real line can carry.
//  2. ten open ports with nothing to do; the process's CPU time over 10 s (getrusage).

#include "hvxports/IPortManager.h"
#include "hvxports/IPortTalker.h"
#include "hvxports/IPortWatcher.h"
#include "platform/system/Registry.h"

#include "BenchSize.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <pty.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Both sizes are whole multiples of kChunkBytes (1024 or 16 chunks), so loops that step by a chunk
// send exactly this many bytes each way.
const std::size_t kTransferBytes = benchsize::pick<std::size_t>(1 << 20, 16 << 10);
constexpr std::size_t kChunkBytes = 1024;
constexpr unsigned kBaudRate = 115200;
constexpr double kBitsPerByte = 10.0; // start, 8 data, stop
constexpr int kIdlePorts = 10;
const std::chrono::milliseconds kIdleTime =
    benchsize::pick<std::chrono::milliseconds>(std::chrono::seconds(10), std::chrono::milliseconds(200));

// Counts up and is never reset, so no two Pty objects share a name: the throughput port is COM301,
// the idle ones COM302 to COM311. Only the main thread touches it.
int g_nextCom = 301;

struct Pty {
    int master = -1;
    // Held open here although the bench never reads or writes it: on Linux a read from the master
    // fails once no slave descriptor is open.
    int slave = -1;
    std::wstring comName;

    Pty() {
        char name[256] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
            throw std::runtime_error("openpty failed");
        comName = L"COM" + std::to_wstring(g_nextCom++);
        const std::string path = name;
        // Maps the COM name to the device path, which has to be in place before openPort gets that
        // name. Widening byte by byte is enough because the path is plain ASCII.
        platform::registry::writeString(platform::registry::kLocalMachine,
                                        platform::registry::kSerialPortsSettingPath, comName,
                                        std::wstring(path.begin(), path.end()));
    }
    ~Pty() {
        // The next pseudo-terminal may get this device path, which can have one COM name only.
        namespace reg = platform::registry;
        reg::UniqueKey key;
        if (reg::openKey(reg::kLocalMachine, reg::kSerialPortsSettingPath, reg::kKeySetValue, key.out()) == 0)
            reg::deleteValue(key.get(), comName);
        ::close(master);
        ::close(slave);
    }
};

// Tallies the characters a port delivers and lets another thread block until a given total has
// arrived.
class CountingWatcher : public HVXCMN::IPortWatcher {
public:
    void onNewInput(const std::wstring& input) override {
        {
            std::lock_guard lock(m_mutex);
            m_count += input.size();
        }
        // Notified after the lock is released, so the woken waiter does not run straight into a
        // held mutex.
        m_changed.notify_all();
    }
    void waitFor(std::size_t count) {
        std::unique_lock lock(m_mutex);
        // The predicate is tested before sleeping, so input that arrived before this call still
        // counts.
        m_changed.wait(lock, [&] { return m_count >= count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::size_t m_count = 0;
};

double cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // User and system time together; for example 1 s + 250000 µs user and 0 s + 500000 µs system
    // give 1.75.
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void throughput(HVXCMN::IPortManager& manager) {
    Pty pty;
    CountingWatcher watcher;
    HVXCMN::IPortTalker* talker = manager.openPort(pty.comName, HVXCMN::HVXPortSerial, watcher, 48);
    if (!talker)
        throw std::runtime_error("cannot open the port");
    manager.setPortState(pty.comName, L"115200,n,8,1,0");

    const std::wstring chunk(kChunkBytes, L'U');
    const std::string bytes(kChunkBytes, 'A');
    const auto start = Clock::now();

    // The far end reads what the port sends while it sends its own megabyte.
    std::thread reader([&] {
        std::vector<char> buffer(65536);
        std::size_t total = 0;
        while (total < kTransferBytes) {
            // One read may return any part of what is pending, hence the running total. Draining
            // has to run beside the sending, since a pseudo-terminal buffers only a limited
            // amount.
            const ssize_t n = ::read(pty.master, buffer.data(), buffer.size());
            if (n <= 0)
                break;
            total += std::size_t(n);
        }
    });
    std::thread writer([&] {
        for (std::size_t sent = 0; sent < kTransferBytes; sent += kChunkBytes)
            if (::write(pty.master, bytes.data(), bytes.size()) < 0)
                break;
    });
    for (std::size_t queued = 0; queued < kTransferBytes; queued += kChunkBytes)
        talker->sendOutput(chunk, nullptr, false);
    reader.join();
    writer.join();
    // The writer's end only shows that its bytes entered the pseudo-terminal; this wait extends
    // the timing until the port has handed them to the watcher.
    watcher.waitFor(kTransferBytes);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

    // 115200 / 10 = 11520 bytes/s; 1 MiB in 2 s would be 524288 bytes/s, printed as 4551%.
    const double lineBytesPerSecond = kBaudRate / kBitsPerByte;
    const double rate = double(kTransferBytes) / seconds;
    std::printf("1 MiB each way at %u baud: %.3f s, %.0f bytes/s per direction = %.0f%% of the line rate\n",
                kBaudRate, seconds, rate, 100.0 * rate / lineBytesPerSecond);
    // The manager was given a reference to the local watcher, so it is detached before the
    // function returns.
    manager.removePortWatcher(pty.comName, watcher);
    manager.closeAllPorts();
}

void idleCost(HVXCMN::IPortManager& manager) {
    std::vector<std::unique_ptr<Pty>> ptys;
    std::vector<std::unique_ptr<CountingWatcher>> watchers;
    for (int i = 0; i < kIdlePorts; ++i) {
        // Held by pointer so that a growing vector never copies a Pty, whose destructor closes the
        // descriptors.
        ptys.push_back(std::make_unique<Pty>());
        watchers.push_back(std::make_unique<CountingWatcher>());
        if (!manager.openPort(ptys.back()->comName, HVXCMN::HVXPortSerial, *watchers.back(), 48))
            throw std::runtime_error("cannot open an idle port");
    }
    // Sampled after the opens, so their cost stays out of the figure.
    const double cpuBefore = cpuSeconds();
    const auto start = Clock::now();
    std::this_thread::sleep_for(kIdleTime);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = cpuSeconds() - cpuBefore;
    std::printf("%d idle open ports: %.4f s CPU in %.1f s = %.3f%% of one core\n", kIdlePorts, cpu, wall,
                100.0 * cpu / wall);
    // Comes before the watchers and pseudo-terminals are destroyed at the end of the scope.
    manager.closeAllPorts();
}

} // namespace

int main() {
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("serial-port-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    ::setenv("ORVANTA_HOME", home.c_str(), 1);
    int status = 0;
    try {
        // First use of the manager, after ORVANTA_HOME points at the scratch folder.
        HVXCMN::IPortManager& manager = HVXCMN::GetPortManager();
        throughput(manager);
        idleCost(manager);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench failed: %s\n", e.what());
        status = 1;
    }
    std::error_code ec;
    // The error_code overload keeps a failed clean-up from throwing or changing the exit status.
    std::filesystem::remove_all(home, ec);
    return status;
}
