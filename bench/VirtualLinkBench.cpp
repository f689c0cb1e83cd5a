// Command/reply exchanges over a virtual link to an instrument that answers at once: how many
// exchanges per second one link carries, and the process CPU time each costs.

#include "framework/ICommandClient.h"
#include "framework/ICommandResponse.h"
#include "framework/ICommandResponseClient.h"
#include "framework/IInstrumentCommand.h"
#include "framework/VirtualCommunicationsInterface.h"

#include "BenchSize.h"

#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>

using namespace ORVANTA_CMN;

namespace {

const int kExchanges = benchsize::pick(10000, 20);
const int kWarmUp = benchsize::pick(500, 5);

// One object serves every exchange: it keeps no state from one send to the next, since
// applyContext and setCommandClient do nothing.
class StatusCommand : public IInstrumentCommand {
public:
    std::wstring commandText() override { return L"/0QS\r"; }
    const std::wstring& commandType() override { return m_type; }
    std::shared_ptr<ICommandClient> commandClient() override { return nullptr; }
    unsigned expectedReplyLength() override { return 170; }
    void setCommandClient(std::shared_ptr<ICommandClient>) override {}
    void applyContext(const std::wstring&) override {}
    unsigned responseTimeout() override { return 4000; }

private:
    const std::wstring m_type = L"QS";
};

class CountingClient : public ICommandResponseClient {
public:
    void processCommandResponse(std::shared_ptr<ICommandResponse> response) override {
        std::lock_guard lock(m_mutex);
        ++m_count;
        // The bool adds 0 or 1, so a response with empty text still counts as an exchange and is
        // also tallied here; main reports that tally as timeouts.
        m_empty += response->responseText().empty();
        m_changed.notify_all();
    }
    void signalCommunicationsLoss() override {}

    // The count runs from construction and is never reset, so callers pass a running total. There
    // is no deadline: every command must bring a response, even an empty one, or this blocks for
    // good.
    void waitFor(int count) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_count >= count; });
    }
    int empty() {
        std::lock_guard lock(m_mutex);
        return m_empty;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_count = 0;
    int m_empty = 0;
};

// Answers every command with a status reply of 40 hexadecimal digits.
class Instrument : public HVXCMN::IPortWatcher {
public:
    explicit Instrument(HVXCMN::IPortWatcher* link) : m_link(link) {}
    // Whatever the input says, the reply goes back within this call, on the caller's thread, so
    // the exchange includes no instrument delay.
    void onNewInput(const std::wstring&) override { m_link->onNewInput(m_reply); }

private:
    HVXCMN::IPortWatcher* const m_link;
    const std::wstring m_reply = L"-0QS0123456789ABCDEF0123456789ABCDEF0123\r";
};

// User plus system time of the whole process, so work on any thread of the link is included.
double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main() {
    InstrumentSignature signature;
    signature.addressText = L"0";
    auto client = std::make_shared<CountingClient>();
    const auto link = VirtualCommunicationsInterface::create(client, signature, 170, nullptr);
    // The two refer to each other: the instrument takes the link's watcher first, then the link is
    // given the instrument.
    Instrument instrument(link->portWatcher());
    link->setSimulatorInput(&instrument);
    link->setStatusQuery(nullptr, 500);
    link->allowCommunications();
    const auto command = std::make_shared<StatusCommand>();

    for (int i = 0; i < kWarmUp; ++i)
        link->sendCommand(command);
    // Warm-up replies must all be in before the clocks start, or their cost would fall into the
    // measured part.
    client->waitFor(kWarmUp);

    const double cpuStart = processCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kExchanges; ++i)
        link->sendCommand(command);
    // The total includes the warm-up: with 500 and 10000 it waits for 10500 responses.
    client->waitFor(kWarmUp + kExchanges);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = processCpuSeconds() - cpuStart;

    // The instrument is declared after the link and so destroyed before it; this takes back the
    // raw pointer first.
    link->setSimulatorInput(nullptr);
    // CPU seconds become microseconds per exchange: 0.25 s over 10000 exchanges gives 25 us.
    std::printf(
        "virtual link: %d exchanges in %.3f s: %.0f exchanges/s, %.1f us CPU per exchange, %d timed out\n",
        kExchanges, seconds, kExchanges / seconds, cpu * 1e6 / kExchanges, client->empty());
    // Empty responses from the warm-up fail the run too, as the tally covers both loops.
    return client->empty() == 0 ? 0 : 1;
}
