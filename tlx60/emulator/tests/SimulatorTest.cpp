#include "tlx60/emulator/InputRing.h"
#include "tlx60/emulator/Model.h"
#include "tlx60/emulator/Simulator.h"
#include "tlx60/emulator/StatusRecord.h"

#include "hvxports/IPortManager.h"
#include "hvxports/IPortTalker.h"
#include "hvxports/IPortWatcher.h"
#include "platform/system/tests/BlockedThread.h"

#include "EmulatorRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>


namespace {

using namespace emulator_test;
using E_TLX62::Model;
using E_TLX62::ModelValueId;

TEST(InputRingTest, KeepsTheNewest65535BytesInOrder) {
    E_TLX62::InputRing ring;
    std::uint8_t byte = 0;
    EXPECT_FALSE(ring.next(byte));
    EXPECT_EQ(byte, '?');

    std::string input;
    for (int i = 0; i < 70000; ++i)
        input += char(i % 251);
    ring.write(input.substr(0, 30000));
    ring.write(input.substr(30000));
    std::string kept;
    while (ring.next(byte))
        kept += char(byte);
    EXPECT_EQ(kept, input.substr(70000 - 65535));

    // The indices wrap with the ring.
    ring.write("ab");
    ASSERT_TRUE(ring.next(byte));
    EXPECT_EQ(byte, 'a');
    ASSERT_TRUE(ring.next(byte));
    EXPECT_EQ(byte, 'b');
    EXPECT_FALSE(ring.next(byte));
}

// An emulator at address 0 on a fresh store, in virtual time.
class SimulatorTest : public ::testing::Test {
protected:
    SimulatorTest() {
        useFreshRegistry();
        m_simulator = std::make_unique<TLX_62::Simulator>(ORVANTA_CMN::InstrumentAddress0, false, m_clock);
        m_simulator->setRecipient(&m_replies);
        m_clock->settle();
    }
    ~SimulatorTest() override { m_simulator->cleanUp(); }

    // Moves virtual time on until replies arrive (or a minute has passed).
    std::vector<std::string> awaitReplies() {
        const auto end = m_clock->now() + std::chrono::minutes(1);
        while (m_clock->now() < end) {
            m_clock->advanceToNextEvent(std::min(end, m_clock->now() + 100ms));
            std::vector<std::string> replies = m_replies.take();
            if (!replies.empty())
                return replies;
        }
        return {};
    }
    std::string exchange(const std::string& line) {
        m_simulator->write("/0" + line + "\r");
        const std::vector<std::string> replies = awaitReplies();
        EXPECT_EQ(replies.size(), 1u) << line;
        return replies.empty() ? std::string() : replies.front();
    }
    // Polls the status each virtual second until none of the busy bits is set, ten minutes at most.
    bool waitUntilIdle(std::uint8_t busyBits) {
        const auto end = m_clock->now() + std::chrono::minutes(10);
        while ((status().busyFlags & busyBits) != 0) {
            if (m_clock->now() >= end)
                return false;
            m_clock->advance(1s);
        }
        return true;
    }
    E_TLX62::StatusRecord status() {
        const std::string reply = exchange("QST");
        E_TLX62::StatusRecord record;
        std::string bytes;
        HVXCMN::ASCIIHexToString(reply.substr(5), bytes);
        EXPECT_EQ(bytes.size(), sizeof(record));
        std::memcpy(&record, bytes.data(), std::min(bytes.size(), sizeof(record)));
        return record;
    }

    std::shared_ptr<E_TLX62::ManualClock> m_clock = std::make_shared<E_TLX62::ManualClock>();
    ReplyCollector m_replies;
    std::unique_ptr<TLX_62::Simulator> m_simulator;
};

TEST_F(SimulatorTest, AFreshEmulatorIdentifiesItselfAndItsBoards) {
    EXPECT_EQ(exchange("QMT"), std::string("-0QMTLX62\0\0" "01.19Simulator0", 26));
    const std::string boards = exchange("QBI");
    EXPECT_EQ(boards, dataLine("fresh-boards.txt"));
    EXPECT_EQ(boards.substr(5, 22), "030003" "00007700C5094120");

    Model model(std::make_shared<E_TLX62::ModelKey>(E_TLX62::ModelKey::forAddress('0')));
    double version = 0;
    ASSERT_TRUE(model.getValue(Model::valueName(ModelValueId::Version), version));
    EXPECT_EQ(version, Model::kVersion);
    for (std::int32_t bath : {0, 1}) {
        std::uint16_t options = 0;
        model.selectBath(bath);
        model.appendKey(L"MicroBoardInfo");
        ASSERT_TRUE(model.getValue(Model::valueName(ModelValueId::MicroOptions), options));
        EXPECT_EQ(options, 3);
    }
}

// A line that has come is read in one go: the emulator does not wake once for each of its bytes.
TEST_F(SimulatorTest, ALineIsAnsweredWithoutTimeMovingOnForEachByte) {
    const auto start = m_clock->now();
    m_simulator->write("/0QMT\r");
    m_clock->settle();
    const std::vector<std::string> replies = m_replies.take();
    EXPECT_EQ(m_clock->now(), start);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].substr(0, 5), "-0QMT");
}

TEST_F(SimulatorTest, TheEmulatorReportsTheAddressItAnswersAt) {
    ReplyCollector replies;
    TLX_62::Simulator other(ORVANTA_CMN::InstrumentAddress3, false, m_clock);
    other.setRecipient(&replies);
    m_clock->settle();
    other.write("/3QPI\r");
    const auto end = m_clock->now() + std::chrono::minutes(1);
    std::vector<std::string> answered;
    while (answered.empty() && m_clock->now() < end) {
        m_clock->advanceToNextEvent(std::min(end, m_clock->now() + 100ms));
        answered = replies.take();
    }
    other.cleanUp();
    ASSERT_EQ(answered.size(), 1u);
    EXPECT_EQ(answered[0].substr(0, 7), "-3QPI03");
}

TEST_F(SimulatorTest, ReplyTargetChangesAtTheNextCycle) {
    m_simulator->setRecipient(nullptr);
    m_simulator->write("/0QST\r");
    for (int i = 0; i < 20; ++i)
        m_clock->advanceToNextEvent(m_clock->now() + 10ms);
    EXPECT_TRUE(m_replies.take().empty());

    m_simulator->setRecipient(&m_replies);
    m_simulator->setRecipient(&m_replies);
    const E_TLX62::StatusRecord record = status();
    // The unanswered status request was counted too.
    EXPECT_EQ(record.statusCount, 2u);
    EXPECT_EQ(record.errorCode, 0);
}

// Keeps the emulator's reply (and its thread) until released.
class HeldRecipient : public HVXCMN::ISimulatorDataRecipient {
public:
    void write(const std::string&) override {
        std::unique_lock lock(m_mutex);
        m_entered = true;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_released; });
    }
    bool entered() {
        std::lock_guard lock(m_mutex);
        return m_entered;
    }
    bool waitEntered() {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 10s, [&] { return m_entered; });
    }
    void release() {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_entered = false;
    bool m_released = false;
};

TEST_F(SimulatorTest, ANewRecipientWaitsForTheReplyUnderWayToTheOldOne) {
    HeldRecipient held;
    m_simulator->setRecipient(&held);
    m_simulator->write("/0QST\r");
    std::thread clock([&] {
        while (!held.entered())
            m_clock->advanceToNextEvent(m_clock->now() + 10ms);
    });
    ASSERT_TRUE(held.waitEntered());

    std::atomic<bool> changed{false};
    std::atomic<pid_t> changer{0};
    std::thread change([&] {
        changer = threadtest::currentThreadId();
        m_simulator->setRecipient(&m_replies);
        changed = true;
    });
    // The old recipient may go away once the change returns, so it must not return before the reply.
    while (changer == 0)
        std::this_thread::yield();
    EXPECT_TRUE(threadtest::waitUntilBlockedOrDone(changer, [&] { return changed.load(); }, 10s));
    EXPECT_FALSE(changed);
    held.release();
    change.join();
    clock.join();
    EXPECT_TRUE(changed);
}

TEST_F(SimulatorTest, BoardRequestKeepsTheStoredInventory) {
    // A board request for a bath that does not exist is refused.
    exchange("CRB02");
    EXPECT_EQ(status().errorCode, 0x8000);
    exchange("CCE");

    // At start-up both baths go to their stored temperature; the request waits for that.
    EXPECT_TRUE(waitUntilIdle(0x03));
    exchange("CRB00");
    const E_TLX62::StatusRecord started = status();
    EXPECT_EQ(started.errorCode, 0);
    EXPECT_TRUE(waitUntilIdle(0x01));
    EXPECT_EQ(status().errorCode, 0);
    EXPECT_EQ(exchange("QBI"), dataLine("fresh-boards.txt"));
}

// The start-up is waited for in the emulator's time, which a manual clock does not move on while the
// start-up writes its store: however long the writes take in real time, the wait sees the emulator
// run. Abandoned, every wait ends at once.
TEST_F(SimulatorTest, TheStartUpIsWaitedForInTheEmulatorsTime) {
    TLX_62::Simulator other(ORVANTA_CMN::InstrumentAddress3, false, m_clock);
    EXPECT_TRUE(other.waitUntilRunning(1ms));
    other.abandonWaits();
    EXPECT_FALSE(other.waitUntilRunning(std::chrono::hours(1)));
    other.cleanUp();
}

TEST_F(SimulatorTest, CleanUpEndsTheThreadOnce) {
    m_simulator->cleanUp();
    m_simulator->cleanUp();
    m_simulator->write("/0QST\r");
    EXPECT_TRUE(m_replies.take().empty());
}

// The real road: a driver's port watcher and talker on a simulated serial port, the steady clock.
class PortWatcher : public HVXCMN::IPortWatcher {
public:
    void onNewInput(const std::wstring& input) override { m_replies.write(HVXCMN::WStringToString(input)); }
    ReplyCollector m_replies;
};

TEST(SimulatorPortTest, AnswersThroughASimulatedSerialPort) {
    useFreshRegistry();
    const std::wstring portName = L"sCOM7";
    HVXCMN::IPortManager& ports = HVXCMN::GetPortManager();
    PortWatcher watcher;
    HVXCMN::IPortTalker* talker = ports.openPort(portName, HVXCMN::HVXPortSimulatedSerial, watcher, '0');
    ASSERT_NE(talker, nullptr);
    const auto simulator = std::make_shared<TLX_62::Simulator>(ORVANTA_CMN::InstrumentAddress0, false);

    ASSERT_TRUE(talker->sendOutput(L"/0QMT\r", simulator, false));
    const std::optional<std::string> machine = watcher.m_replies.next();
    ASSERT_TRUE(machine);
    EXPECT_EQ(*machine, std::string("-0QMTLX62\0\0" "01.19Simulator0", 26));

    ASSERT_TRUE(talker->sendOutput(L"/0QBI\r", simulator, false));
    const std::optional<std::string> boards = watcher.m_replies.next();
    ASSERT_TRUE(boards);
    EXPECT_EQ(*boards, dataLine("fresh-boards.txt"));

    simulator->cleanUp();
    ports.removePortWatcher(portName, watcher);
    ports.closePort(portName);
}

} // namespace
