#include "PortTestSupport.h"

#include "hvxports/HVXSimulatedSerialPort.h"
#include "hvxports/IPort.h"
#include "hvxports/IPortManager.h"
#include "hvxports/IPortSimulatedDevice.h"
#include "hvxports/IPortTalker.h"
#include "hvxports/ISimulatorDataRecipient.h"
#include "utilities/IClockSleeper.h"
#include "utilities/ManualClock.h"
#include "utilities/tests/CountingClock.h"
#include "utilities/ProcessClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <cwchar>

using namespace HVXCMN;
using porttest::RecordingWatcher;

namespace {

// A tiny instrument: answers each command of its script on a thread of its own, in the pieces the
// script gives, through whatever recipient is current when it answers.
class ScriptedDevice : public IPortSimulatedDevice {
public:
    explicit ScriptedDevice(std::map<std::string, std::vector<std::string>> script) : m_script(std::move(script)) {
        m_thread = std::thread([this] { run(); });
    }
    ~ScriptedDevice() override { cleanUp(); }

    void cleanUp() override {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }
    void setRecipient(ISimulatorDataRecipient* recipient) override {
        std::lock_guard lock(m_mutex);
        m_recipient = recipient;
        m_recipientCalls.push_back(recipient);
    }
    void write(const std::string& bytes) override {
        std::function<void()> onWrite;
        {
            std::lock_guard lock(m_mutex);
            if (bytes == m_failOn)
                throw std::runtime_error("device jammed");
            m_received.push_back(bytes);
            m_inbox.push_back(bytes);
            onWrite = m_onWrite;
        }
        m_changed.notify_all();
        if (onWrite)
            onWrite();
    }

    // Called on the port's write thread within each write, after the text is recorded.
    void onWrite(std::function<void()> action) {
        std::lock_guard lock(m_mutex);
        m_onWrite = std::move(action);
    }

    void failOn(const std::string& command) {
        std::lock_guard lock(m_mutex);
        m_failOn = command;
    }
    bool waitForReceived(std::size_t count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, porttest::kDeadline, [&] { return m_received.size() >= count; });
    }
    std::vector<std::string> received() {
        std::lock_guard lock(m_mutex);
        return m_received;
    }
    std::vector<ISimulatorDataRecipient*> recipientCalls() {
        std::lock_guard lock(m_mutex);
        return m_recipientCalls;
    }
    // Sends bytes as the instrument would, unasked.
    void emit(const std::string& bytes) {
        ISimulatorDataRecipient* recipient = nullptr;
        {
            std::lock_guard lock(m_mutex);
            recipient = m_recipient;
        }
        if (recipient)
            recipient->write(bytes);
    }

private:
    void run() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [&] { return m_stop || !m_inbox.empty(); });
            if (m_stop)
                return;
            const std::string command = m_inbox.front();
            m_inbox.pop_front();
            auto it = m_script.find(command);
            if (it == m_script.end() || !m_recipient)
                continue;
            ISimulatorDataRecipient* recipient = m_recipient;
            lock.unlock();
            for (const std::string& piece : it->second)
                recipient->write(piece);
            lock.lock();
        }
    }

    const std::map<std::string, std::vector<std::string>> m_script;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::string> m_inbox;
    std::vector<std::string> m_received;
    std::vector<ISimulatorDataRecipient*> m_recipientCalls;
    ISimulatorDataRecipient* m_recipient = nullptr;
    std::string m_failOn;
    std::function<void()> m_onWrite;
    bool m_stop = false;
    std::thread m_thread;
};

// A device whose write holds its sender until the port lets the device go, or half a second has
// passed: it records whether the port let it go while the write was still under way.
class HoldingDevice : public IPortSimulatedDevice {
public:
    void cleanUp() override {}
    void setRecipient(ISimulatorDataRecipient* recipient) override {
        std::lock_guard lock(m_mutex);
        if (!recipient && m_writing)
            m_letGoWhileWriting = true;
        m_changed.notify_all();
    }
    void write(const std::string&) override {
        std::unique_lock lock(m_mutex);
        m_writing = m_entered = true;
        m_changed.notify_all();
        m_changed.wait_for(lock, std::chrono::milliseconds(500), [&] { return m_letGoWhileWriting; });
        m_writing = false;
    }
    bool waitEntered() {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, porttest::kDeadline, [&] { return m_entered; });
    }
    bool letGoWhileWriting() {
        std::lock_guard lock(m_mutex);
        return m_letGoWhileWriting;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_entered = false;
    bool m_writing = false;
    bool m_letGoWhileWriting = false;
};

class SimulatedSerialPortTest : public ::testing::Test {
protected:
    void SetUp() override { porttest::LogRecorder::instance().clear(); }
    // The device's owner stops it before the port goes: a device may be answering at any time.
    void TearDown() override {
        device->cleanUp();
        manager.closeAllPorts();
    }

    IPortTalker* open(RecordingWatcher& watcher, unsigned address = 48) {
        return manager.openPort(kName, HVXPortSimulatedSerial, watcher, address);
    }

    const std::wstring kName = L"SIM1";
    IPortManager& manager = GetPortManager();
    std::shared_ptr<ScriptedDevice> device = std::make_shared<ScriptedDevice>(
        std::map<std::string, std::vector<std::string>>{{"/0QST\r", {"-0QS", "T0A1F\r"}},
                                                         {"/0QHI\r", {"-0\x80\xFF\r"}}});
    RecordingWatcher watcher, second;
};

TEST_F(SimulatedSerialPortTest, NewPortReportsItsDefaults) {
    manager.createPort(kName, HVXPortSimulatedSerial);
    std::wstring state;
    manager.getPortState(kName, state);
    EXPECT_EQ(L"9600,n,8,1,0", state);
    ASSERT_EQ(std::vector<std::wstring>{kName}, manager.portNames(HVXPortSimulatedSerial));
    EXPECT_TRUE(manager.portNames(HVXPortSerial).empty());
}

TEST_F(SimulatedSerialPortTest, TheDeviceAnswersEveryWatcherInItsOwnPieces) {
    IPortTalker* talker = open(watcher, 48);
    ASSERT_NE(nullptr, open(second, 49));
    ASSERT_NE(nullptr, talker);
    ASSERT_TRUE(talker->sendOutput(L"/0QST\r", device, false));
    // The device's recipient is this port as soon as the text is queued.
    ASSERT_FALSE(device->recipientCalls().empty());
    EXPECT_EQ(dynamic_cast<ISimulatorDataRecipient*>(talker), device->recipientCalls().back());

    ASSERT_TRUE(watcher.waitForLength(10));
    ASSERT_TRUE(second.waitForLength(10));
    EXPECT_EQ((std::vector<std::wstring>{L"-0QS", L"T0A1F\r"}), watcher.pieces());
    EXPECT_EQ(L"-0QST0A1F\r", second.text());
}

TEST_F(SimulatedSerialPortTest, HighBytesArriveAsCharactersOfTheSameValue) {
    IPortTalker* talker = open(watcher);
    ASSERT_NE(nullptr, talker);
    talker->sendOutput(L"/0QHI\r", device, false);
    ASSERT_TRUE(watcher.waitForLength(5));
    EXPECT_EQ((std::wstring{L'-', L'0', wchar_t(0x80), wchar_t(0xFF), L'\r'}), watcher.text());
}

TEST_F(SimulatedSerialPortTest, FrontOutputOvertakesQueuedOnesAndDisconnectDropsTheQueue) {
    IPortTalker* talker = open(watcher);
    ASSERT_NE(nullptr, talker);
    IPort* port = dynamic_cast<IPort*>(talker);
    // Disconnected, the port keeps outputs without sending them.
    port->disconnect();
    talker->sendOutput(L"A", device, false);
    talker->sendOutput(L"B", device, false);
    talker->sendOutput(L"F", device, true);
    manager.removePortWatcher(kName, watcher);
    EXPECT_EQ(1u, manager.getWatcherCount(kName));

    const std::size_t before = device->recipientCalls().size();
    port->disconnect();
    const std::vector<ISimulatorDataRecipient*> calls = device->recipientCalls();
    ASSERT_EQ(before + 3, calls.size());
    for (std::size_t i = before; i < calls.size(); ++i)
        EXPECT_EQ(nullptr, calls[i]);
    EXPECT_EQ(0u, manager.getWatcherCount(kName));

    // Connected again, outputs go out front first.
    talker->sendOutput(L"1", device, false);
    talker->sendOutput(L"2", device, false);
    talker->sendOutput(L"F", device, true);
    ASSERT_NE(nullptr, open(watcher));
    ASSERT_TRUE(device->waitForReceived(3));
    EXPECT_EQ((std::vector<std::string>{"F", "1", "2"}), device->received());
}

TEST_F(SimulatedSerialPortTest, AClosedPortIsNoLongerTheRecipientOfItsDevices) {
    IPortTalker* talker = open(watcher);
    ASSERT_NE(nullptr, talker);
    talker->sendOutput(L"/0QST\r", device, false);
    ASSERT_TRUE(watcher.waitForLength(10));
    ISimulatorDataRecipient* const port = device->recipientCalls().back();
    ASSERT_NE(nullptr, port);

    manager.removePortWatcher(kName, watcher);
    manager.closePort(kName);
    EXPECT_EQ(nullptr, device->recipientCalls().back());
    // What the device says now reaches no port.
    device->emit("-0late\r");
}

TEST_F(SimulatedSerialPortTest, OnlyTheHalfDuplexFieldCounts) {
    manager.createPort(kName, HVXPortSimulatedSerial);
    for (const wchar_t* options : {L"fast,q,9,7,1", L"9600,n,8,1,2", L"9600,n,8,1,on", L"9600,n,8", L""}) {
        SCOPED_TRACE(std::string(options, options + wcslen(options)));
        EXPECT_NO_THROW(manager.setPortState(kName, options));
        std::wstring state;
        manager.getPortState(kName, state);
        EXPECT_EQ(options, state);
    }
}

TEST_F(SimulatedSerialPortTest, HalfDuplexOutputsWaitForPermissionOrGoOnAfterTheWait) {
    manager.createPort(kName, HVXPortSimulatedSerial);
    manager.setPortState(kName, L"9600,n,8,1,1");
    IPortTalker* talker = open(watcher);
    ASSERT_NE(nullptr, talker);
    dynamic_cast<HVXSimulatedSerialPort&>(*talker).setHalfDuplexWait(std::chrono::milliseconds(20));
    talker->sendOutput(L"/0QST\r", device, false);
    ASSERT_TRUE(watcher.waitForLength(10));
    talker->allowOutput();
    talker->sendOutput(L"second", device, false);
    talker->sendOutput(L"third", device, false); // released by the wait running out
    ASSERT_TRUE(device->waitForReceived(3));
    EXPECT_EQ((std::vector<std::string>{"/0QST\r", "second", "third"}), device->received());
}

// The permission for the next output, given while the port is still passing on the one before (so
// before it waits for the permission), is kept. The wait outlasts the test: only permissions let
// outputs out.
TEST_F(SimulatedSerialPortTest, HalfDuplexPermissionGivenBeforeThePortWaitsIsKept) {
    manager.createPort(kName, HVXPortSimulatedSerial);
    manager.setPortState(kName, L"9600,n,8,1,1");
    IPortTalker* talker = open(watcher);
    ASSERT_NE(nullptr, talker);
    dynamic_cast<HVXSimulatedSerialPort&>(*talker).setHalfDuplexWait(std::chrono::hours(1));
    device->onWrite([talker] { talker->allowOutput(); });
    for (const wchar_t* text : {L"first", L"second", L"third"})
        talker->sendOutput(text, device, false);
    ASSERT_TRUE(device->waitForReceived(3));
    EXPECT_EQ((std::vector<std::string>{"first", "second", "third"}), device->received());
}

// A text that nothing is ahead of goes to the device on the sender's thread, and in half-duplex the
// permission that the reply brings wakes no writer: an idle polled line costs the writer no wake-up.
// A text sent before the permission still waits for it on the writer.
TEST_F(SimulatedSerialPortTest, ATextWithNothingAheadGoesOnTheSendersThreadAndWakesNoWriter) {
    const auto clock = std::make_shared<CountingClock>();
    setProcessClock(clock);
    manager.createPort(kName, HVXPortSimulatedSerial);
    setProcessClock(nullptr);
    manager.setPortState(kName, L"9600,n,8,1,1");
    IPortTalker* talker = open(watcher);
    ASSERT_NE(nullptr, talker);
    clock->manual->settle();
    const int resting = clock->sleeps;

    std::thread::id writer;
    device->onWrite([&writer] { writer = std::this_thread::get_id(); });
    talker->sendOutput(L"first", device, false);
    EXPECT_EQ(1u, device->received().size()) << "handed over before sendOutput returned";
    EXPECT_EQ(std::this_thread::get_id(), writer);
    talker->allowOutput();
    talker->sendOutput(L"second", device, false);
    EXPECT_EQ(2u, device->received().size());
    clock->manual->settle();
    EXPECT_EQ(clock->sleeps, resting);

    // Without the permission the text is the writer's, and goes once it is given.
    // Shared with the device: the writer may still be on its way to it when a failed check ends the test.
    const auto thirdWriter = std::make_shared<std::promise<std::thread::id>>();
    device->onWrite([thirdWriter] { thirdWriter->set_value(std::this_thread::get_id()); });
    talker->sendOutput(L"third", device, false);
    clock->manual->settle();
    EXPECT_EQ(2u, device->received().size());
    talker->allowOutput();
    std::future<std::thread::id> third = thirdWriter->get_future();
    ASSERT_EQ(std::future_status::ready, third.wait_for(porttest::kDeadline));
    EXPECT_NE(std::this_thread::get_id(), third.get());
    EXPECT_EQ((std::vector<std::string>{"first", "second", "third"}), device->received());
}

TEST_F(SimulatedSerialPortTest, ADeviceFailureEndsTheWriteThreadAndLaterOutputIsRefused) {
    IPortTalker* talker = open(watcher);
    ASSERT_NE(nullptr, talker);
    device->failOn("jam");
    EXPECT_FALSE(talker->sendOutput(L"x", nullptr, false)) << "no device to send to";
    // Nothing is ahead of it: the device fails on this thread, and the call says so.
    EXPECT_FALSE(talker->sendOutput(L"jam", device, false));
    porttest::LoggedError error;
    ASSERT_TRUE(porttest::LogRecorder::instance().waitFor("WriteThread()", &error));
    EXPECT_EQ("SIM1 : HVXSimulatedSerialPort::WriteThread() : unable to write due to std::exception 'device "
              "jammed'.\n",
              error.what);
    EXPECT_EQ(L"SIM1 : An error occurred while writing to the serial port.", error.userMessage);
    EXPECT_EQ(2u, error.level);
    EXPECT_FALSE(talker->sendOutput(L"/0QST\r", device, false));

    // Input still flows.
    device->emit("-0X\r");
    ASSERT_TRUE(watcher.waitForLength(4));
}

// The port is closed and destroyed while a sender's thread is inside the device's write: the close
// waits for the write, so the sender never comes back into a port that is gone.
TEST_F(SimulatedSerialPortTest, ClosingWaitsForAHandOverOnTheSendersThread) {
    const auto holding = std::make_shared<HoldingDevice>();
    IPortTalker* talker = open(watcher);
    ASSERT_NE(nullptr, talker);
    std::atomic<bool> sent{false};
    // Joined however the test ends, as it writes `sent`; the device lets it go within half a second.
    std::jthread sender([&] { sent = talker->sendOutput(L"/0QST\r", holding, false); });
    ASSERT_TRUE(holding->waitEntered());
    manager.removePortWatcher(kName, watcher);
    manager.closePort(kName);
    sender.join();
    EXPECT_FALSE(holding->letGoWhileWriting());
    EXPECT_TRUE(sent);
    EXPECT_TRUE(manager.portNames(HVXPortSimulatedSerial).empty());
}

TEST_F(SimulatedSerialPortTest, AWatcherRemovedFromItsInputIsNotCalledAgain) {
    IPortTalker* talker = open(watcher);
    ASSERT_NE(nullptr, open(second, 49));
    ASSERT_NE(nullptr, talker);
    IPort* port = dynamic_cast<IPort*>(talker);
    watcher.onInput = [this, port, talker](const std::wstring&) {
        port->removePortWatcher(watcher);
        talker->sendOutput(L"/0QHI\r", device, false);
    };
    talker->sendOutput(L"/0QST\r", device, false);
    ASSERT_TRUE(second.waitForLength(10 + 5));
    EXPECT_EQ(L"-0QS", watcher.text());
    EXPECT_EQ(1u, port->getWatcherCount());
}

} // namespace
