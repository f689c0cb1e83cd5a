#include "ServiceActionTestSupport.h"

#include "tlx60/actions/CommunicationsMode.h"
#include "tlx60/actions/LocalRemoteMonitor.h"
#include "utilities/HVXExceptionLogger.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace serviceactiontest;
using Traces = std::vector<std::wstring>;

const Traces kInitialization{L"QBI", L"QPI", L"QBT", L"QPU", L"QPW", L"QPM", L"QMN", L"QCI"};

// Tells the test when the monitor's thread has finished or paused, after the monitor has.
class ObservedMonitor : public TLX_62::LocalRemoteMonitor {
public:
    ObservedMonitor(KV_COMMON::IKinematicInstrument& instrument, TLX60::CommunicationsMode mode,
                    EventLog& log)
        : LocalRemoteMonitor(instrument, mode), m_log(log) {}

    void onPauseThread(std::uint8_t index) override {
        LocalRemoteMonitor::onPauseThread(index);
        m_log.add(L"monitor paused");
    }
    void onThreadFinish() override {
        LocalRemoteMonitor::onThreadFinish();
        m_log.add(L"monitor finished");
    }

private:
    EventLog& m_log;
};

// Holds the link on one query until opened.
class Gate {
public:
    void open() {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }
    void pass() {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, kEventDeadline, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

class LocalRemoteMonitorTest : public ::testing::Test {
protected:
    LocalRemoteMonitorTest() {
        for (const wchar_t* code : {L"BI", L"PI", L"BT", L"PU", L"PW", L"PM", L"MN", L"CI"})
            m_instrument.link().queryReply(code, std::wstring(L"Q") + code);
    }

    ~LocalRemoteMonitorTest() override {
        m_gate.open();
        m_monitor.reset();
    }

    void makeMonitor(TLX60::CommunicationsMode mode) {
        m_monitor = std::make_shared<ObservedMonitor>(m_instrument, mode, m_log);
    }
    // Without the observer: a monitor destroyed while its thread runs is told of the finish during its
    // destruction, when the observing part is already gone.
    void makePlainMonitor(TLX60::CommunicationsMode mode) {
        m_monitor = std::make_shared<TLX_62::LocalRemoteMonitor>(m_instrument, mode);
    }

    // A status reply showing the mode, as the driver hands it to its status clients.
    void update(bool localMode) {
        StatusSpec spec;
        spec.localMode = localMode;
        m_instrument.setStatus(makeStatus(spec));
        m_monitor->refreshStatus();
    }

    // Holds the link when it is asked the query, until the gate opens.
    void holdAt(const std::wstring& query) {
        m_instrument.link().onCommand([this, query](const std::wstring& line) {
            if (line.find(query) == std::wstring::npos)
                return;
            m_log.add(L"held " + query);
            m_gate.pass();
        });
    }

    EventLog m_log;
    ControlledInstrument m_instrument{m_log};
    Gate m_gate;
    std::shared_ptr<TLX_62::LocalRemoteMonitor> m_monitor;
};

TEST_F(LocalRemoteMonitorTest, ComingBackToRemoteReinitializesOnce) {
    makeMonitor(TLX60::CommunicationsMode::Remote);
    update(false);
    update(true);
    update(true);
    EXPECT_TRUE(m_instrument.trace().empty());

    update(false);
    ASSERT_TRUE(m_log.waitFor(L"monitor finished"));
    update(false);
    update(false);

    EXPECT_EQ(kInitialization, m_instrument.trace());
    EXPECT_EQ(1u, m_log.count(L"monitor finished"));
}

TEST_F(LocalRemoteMonitorTest, ModeChangesDuringAReinitializationAreIgnored) {
    makeMonitor(TLX60::CommunicationsMode::Remote);
    holdAt(L"QPI");
    update(true);
    update(false);
    ASSERT_TRUE(m_log.waitFor(L"held QPI"));
    // Local and back while the model is being read: nothing more is started.
    update(true);
    update(false);
    m_gate.open();
    ASSERT_TRUE(m_log.waitFor(L"monitor finished"));
    update(false);
    EXPECT_EQ(kInitialization, m_instrument.trace());

    // The state read at the end (remote) is the known one: only a new change reads the model again.
    update(true);
    update(false);
    ASSERT_TRUE(m_log.waitFor(L"monitor finished", 2));
    EXPECT_EQ(2 * kInitialization.size(), m_instrument.trace().size());
}

TEST_F(LocalRemoteMonitorTest, TheInstrumentIsAssumedToStartInTheMonitoredMode) {
    makeMonitor(TLX60::CommunicationsMode::Remote);
    update(true);
    EXPECT_TRUE(m_instrument.trace().empty());

    // A lost link says nothing about the mode.
    StatusSpec lost;
    lost.linkLost = true;
    m_instrument.setStatus(makeStatus(lost));
    m_monitor->refreshStatus();
    EXPECT_TRUE(m_instrument.trace().empty());

    update(false);
    ASSERT_TRUE(m_log.waitFor(L"monitor finished"));
    EXPECT_EQ(kInitialization, m_instrument.trace());
}

TEST_F(LocalRemoteMonitorTest, MonitoringLocalModeSwapsTheRoles) {
    makeMonitor(TLX60::CommunicationsMode::Local);
    update(true);
    update(false);
    EXPECT_TRUE(m_instrument.trace().empty());
    update(true);
    ASSERT_TRUE(m_log.waitFor(L"monitor finished"));
    EXPECT_EQ(kInitialization, m_instrument.trace());
}

TEST_F(LocalRemoteMonitorTest, APausedReinitializationIsStoppedNotResumed) {
    makeMonitor(TLX60::CommunicationsMode::Remote);
    holdAt(L"QPI");
    update(true);
    update(false);
    ASSERT_TRUE(m_log.waitFor(L"held QPI"));
    // An instrument error of level 1 pauses the thread that runs the failing action.
    m_instrument.raiseError(L"bath fault", HVXCMN::HVXLevel1);
    m_gate.open();

    ASSERT_TRUE(m_log.waitFor(L"monitor finished"));
    EXPECT_EQ(1u, m_log.count(L"monitor paused"));
    EXPECT_EQ((Traces{L"QBI", L"QPI"}), m_instrument.trace());

    // The monitor is free again: the next return to remote reads the model.
    m_instrument.link().onCommand(nullptr);
    update(true);
    update(false);
    ASSERT_TRUE(m_log.waitFor(L"monitor finished", 2));
    EXPECT_EQ(2 + kInitialization.size(), m_instrument.trace().size());
}

TEST_F(LocalRemoteMonitorTest, DestructionStopsARunningReinitialization) {
    makePlainMonitor(TLX60::CommunicationsMode::Remote);
    holdAt(L"QPI");
    update(true);
    update(false);
    ASSERT_TRUE(m_log.waitFor(L"held QPI"));

    // The owner joins the thread; the abort ends the wait for the held reply.
    m_monitor.reset();
    m_gate.open();
    EXPECT_EQ((Traces{L"QBI", L"QPI"}), m_instrument.trace());
}

} // namespace
