#pragma once

// Shared by the emulator's test programs (each includes it once): a data folder of its own for the
// registry, a sink that collects logged exceptions, a loop that steps a controller in virtual time,
// and a fixture that runs procedures on a simulated instrument.

#include "tlx60/emulator/ManualClock.h"
#include "tlx60/emulator/SimulatedInstrument.h"
#include "tlx60/emulator/StateController.h"
#include "tlx60/emulator/StateMachine.h"
#include "tlx60/emulator/StateMachineParams.h"

#include "platform/system/Registry.h"
#include "utilities/HVXException.h"
#include "utilities/HVXExceptionLogger.h"
#include "utilities/IAppExceptionLogger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace emulator_test {

// Collects what the emulator hands to the exception logger.
class CollectingSink : public HVXCMN::IAppExceptionLogger {
public:
    void logException(const HVXCMN::HVXException& exception) override {
        std::lock_guard lock(m_mutex);
        m_texts.push_back(exception.what());
    }
    std::vector<std::string> take() {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_texts, {});
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_texts;
};

inline std::shared_ptr<CollectingSink> g_sink = std::make_shared<CollectingSink>();
inline std::filesystem::path g_home;
inline std::atomic<int> g_registryCount{0};

// Points ORVANTA_HOME at a fresh folder of this run before any registry use.
class TestEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // The registry syncs every write to disk; a memory file system keeps the fresh stores quick.
        std::error_code error;
        const std::filesystem::path shm = "/dev/shm";
        const std::filesystem::path base =
            std::filesystem::is_directory(shm, error) && ::access(shm.c_str(), W_OK) == 0
                ? shm
                : std::filesystem::temp_directory_path();
        g_home = base / ("tlx60-emulator-" + std::to_string(::getpid()) + "-" +
                         std::to_string(std::random_device{}()));
        ::setenv("ORVANTA_HOME", g_home.c_str(), 1);
        HVXCMN::InitializeAppExcptnLogger(g_sink);
    }
    void TearDown() override {
        std::error_code error;
        std::filesystem::remove_all(g_home, error);
    }
};

inline ::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new TestEnvironment);

// A registry of its own for one test: nothing any other test wrote.
inline void useFreshRegistry() {
    const std::filesystem::path home = g_home / std::to_string(++g_registryCount);
    ::setenv("ORVANTA_HOME", home.c_str(), 1);
    platform::registry::resetForTests();
}

// Steps the controller as the emulator's loop would, moving virtual time to each moment at which
// the controller or a simulated thread has something to do, until `done` holds or `limit` of
// virtual time has passed. Returns whether `done` held.
template <class Done>
bool runController(E_TLX62::ManualClock& clock, E_TLX60::StateController& controller,
                   std::chrono::steady_clock::duration limit, Done&& done) {
    const auto end = clock.now() + limit;
    clock.settle();
    if (done())
        return true;
    for (;;) {
        controller.step();
        clock.settle();
        if (done())
            return true;
        const auto next = controller.nextStepTime();
        if (next <= clock.now())
            continue;
        if (clock.now() >= end)
            return false;
        clock.advanceToNextEvent(std::min(next, end));
    }
}

// A simulated instrument in virtual time with a controller per bath, on which procedures start as
// the emulator's starters start them. Records what the controller publishes while a procedure runs.
class ProcedureFixture : public ::testing::Test {
protected:
    using Duration = std::chrono::steady_clock::duration;
    using MachinePtr = std::shared_ptr<E_TLX60::StateMachine>;

    struct Publication {
        Duration at;
        E_TLX60::ControllerStatus status;
    };

    void SetUp() override {
        useFreshRegistry();
        m_clock = std::make_shared<E_TLX62::ManualClock>();
        m_key = std::make_shared<E_TLX62::ModelKey>(E_TLX62::ModelKey::forAddress('5'));
        m_instrument = std::make_unique<E_TLX62::SimulatedInstrument>(m_key, m_clock);
        m_clock->settle();
    }

    E_TLX62::StateMachineParams params(std::int32_t bath, std::vector<std::uint8_t> bytes = {}) {
        return {m_instrument.get(), &m_controllers[bath], &m_queue, bath, std::move(bytes)};
    }

    // Starts the procedure on its bath's controller and registers it with the instrument.
    void start(const MachinePtr& machine, std::int32_t bath) {
        ASSERT_TRUE(m_controllers[bath].start(machine));
        m_instrument->pushActivity(bath, machine);
    }

    // Steps the bath's controller until it is idle or `limit` of virtual time has passed; false then.
    // `during` is called after every step.
    template <class During = bool (*)()>
    bool runBath(std::int32_t bath, Duration limit, During during = [] { return false; }) {
        return runController(*m_clock, m_controllers[bath], limit, [&] {
            m_published.push_back({m_clock->now() - m_origin, m_controllers[bath].status()});
            return during() || !m_controllers[bath].busy();
        });
    }

    // Starts the procedure and runs it to its end; answers the virtual time it took.
    Duration run(const MachinePtr& machine, std::int32_t bath, Duration limit = std::chrono::hours(1)) {
        m_published.clear();
        m_origin = m_clock->now();
        start(machine, bath);
        EXPECT_TRUE(runBath(bath, limit)) << machine->name() << " did not end";
        const Duration took = m_clock->now() - m_origin;
        // The emulator's next cycle shows the bath idle again.
        m_controllers[bath].step();
        return took;
    }

    template <class Procedure>
    Duration run(std::int32_t bath, std::vector<std::uint8_t> bytes = {}, Duration limit = std::chrono::hours(1)) {
        return run(Procedure::create(params(bath, std::move(bytes))), bath, limit);
    }

    // The operation codes published while the last procedure ran, each change once.
    std::vector<int> publishedOpCodes() const {
        std::vector<int> codes;
        for (const Publication& publication : m_published) {
            const int code = publication.status.opCode;
            if (code != E_TLX60::IStateController::kIdle && code != E_TLX60::IStateController::kStarting &&
                (codes.empty() || codes.back() != code))
                codes.push_back(code);
        }
        return codes;
    }

    std::shared_ptr<E_TLX62::ManualClock> m_clock;
    std::shared_ptr<E_TLX62::ModelKey> m_key;
    std::unique_ptr<E_TLX62::SimulatedInstrument> m_instrument;
    E_TLX60::ErrorQueue m_queue;
    // Declared after the instrument: running procedures go first.
    std::array<E_TLX60::StateController, 2> m_controllers;
    std::vector<Publication> m_published;
    std::chrono::steady_clock::time_point m_origin;
};

} // namespace emulator_test
