#pragma once

// For the tests of the single-instance start: a data folder of its own per test, and a second start
// made from another thread while this (GUI) thread answers it.

#include "mainprogram/CApp.h"
#include "mainprogram/SingleInstanceChannel.h"
#include "platform/system/Modules.h"
#include "platform/system/Registry.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace instancetest {

// The build's output folder with the core: ctest names it; run by hand, the test sits in
// <build>/tests beside <build>/bin.
inline std::filesystem::path outputFolder() {
    const char* dir = std::getenv("ORVANTA_TEST_BINARY_DIR");
    return dir && *dir ? std::filesystem::path(dir) : platform::modules::programFolder().parent_path() / "bin";
}

class DataFolderTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvanta-app-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_home = pattern;
        ::setenv("ORVANTA_HOME", m_home.c_str(), 1);
        platform::registry::resetForTests();
        platform::modules::setModuleFolder(outputFolder());
    }
    void TearDown() override {
        platform::modules::setModuleFolder({});
        platform::registry::resetForTests();
        std::filesystem::remove_all(m_home);
    }

    std::filesystem::path m_home;
};

// Starts "a second copy" on another thread, on the display screen, and runs this thread's events
// until it has its answer; true when it found a running copy. inspect then sees its channel. No nested
// event loop: once an earlier test's program has asked the application to quit, a loop's exec()
// returns at once, and the first copy would never answer.
inline bool secondStart(const std::filesystem::path& folder, const std::string& screen = SingleInstanceChannel::thisScreen(),
                        const std::function<void(const SingleInstanceChannel&)>& inspect = {}) {
    std::atomic<bool> found{false};
    std::atomic<bool> answered{false};
    QObject waker; // its queued call ends this thread's wait for events
    std::thread second([&] {
        SingleInstanceChannel channel(kWindowClassName, folder, screen);
        found = channel.findRunning();
        if (inspect)
            inspect(channel);
        answered = true;
        QMetaObject::invokeMethod(&waker, [] {}, Qt::QueuedConnection);
    });
    // A deadline beyond the second start's own wait for its answer.
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(SingleInstanceChannel::kAnswerTimeout * 2);
    while (!answered && deadline.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    second.join();
    return found;
}

} // namespace instancetest
