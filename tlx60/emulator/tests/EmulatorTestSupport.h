#pragma once

// Shared by the emulator's test programs (each includes it once): a data folder of its own for the
// registry, a sink that collects logged exceptions, and a loop that steps a controller in virtual time.

#include "tlx60/emulator/ManualClock.h"
#include "tlx60/emulator/StateController.h"

#include "platform/system/Registry.h"
#include "utilities/HVXException.h"
#include "utilities/HVXExceptionLogger.h"
#include "utilities/IAppExceptionLogger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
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

} // namespace emulator_test
