// The simulated MiniLX in virtual time.

#include "minilx/simulator/SimulatedViscometer.h"

#include "utilities/ManualClock.h"
#include "utilities/StringUtilities.h"

#include <gtest/gtest.h>

#include <mutex>
#include <utility>

namespace MINI_LX {
namespace {

using namespace std::chrono_literals;
using Status = std::vector<std::uint8_t>;

class ReplyLog : public LX_41::ISimulatorHost {
public:
    char GetSimulatorAddress() override { return '1'; }
    void OnSimulatorReply(const std::wstring& frame) override {
        std::lock_guard lock(m_mutex);
        m_frames.emplace_back(frame.begin(), frame.end());
    }
    std::vector<std::string> Take() {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_frames, {});
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_frames;
};

class SimulatedMiniLXTest : public ::testing::Test {
protected:
    SimulatedMiniLXTest() { m_clock->settle(); }
    Status Exchange(const std::string& body) {
        m_simulator.Write("/1" + body + "\r");
        m_clock->settle();
        const auto replies = m_host.Take();
        if (replies.size() != 1 || replies[0].compare(0, 5, "-1QST") != 0 || replies[0].size() != 60) {
            ADD_FAILURE() << body << " answered " << ::testing::PrintToString(replies);
            return Status(27);
        }
        std::string bytes;
        HVXCMN::ASCIIHexToString(replies[0].substr(5, 54), bytes);
        return Status(bytes.begin(), bytes.end());
    }
    Status RunUntil(const std::function<bool(const Status&)>& done, std::chrono::seconds limit) {
        const auto end = m_clock->now() + limit;
        for (Status s = Exchange("QST");; s = Exchange("QST")) {
            if (done(s))
                return s;
            if (m_clock->now() >= end) {
                ADD_FAILURE() << "not reached in " << limit.count() << " s";
                return s;
            }
            m_clock->advance(500ms);
        }
    }
    static std::uint16_t Word(const Status& s, std::size_t at) { return std::uint16_t(s[at] | s[at + 1] << 8); }

    std::shared_ptr<HVXCMN::ManualClock> m_clock = std::make_shared<HVXCMN::ManualClock>();
    ReplyLog m_host;
    SimulatedViscometer m_simulator{m_host, m_clock};
};

TEST_F(SimulatedMiniLXTest, RefusesBadLinesAndAnswersQueries) {
    EXPECT_EQ(Exchange("CPT0A0B0C0D0E")[24], 129); // five data bytes instead of six
    EXPECT_EQ(Exchange("CCE")[24], 0);
    EXPECT_EQ(Exchange("CZS")[24], 129);
    Exchange("CCE");
    m_simulator.Write("/2CST00\r/1CSTg0\r"); // another address; a non-hex digit
    m_clock->settle();
    EXPECT_TRUE(m_host.Take().empty());
    const Status s = Exchange("CTS");
    EXPECT_EQ(s[25], 'S');
    EXPECT_EQ(s[26], 'T');
    EXPECT_EQ(Exchange("QST")[25], 0);
    m_simulator.Write("/1QMT\r/1QPL\r");
    m_clock->settle();
    const auto replies = m_host.Take();
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].substr(0, 9), std::string("-1QMTMLX1") );
    EXPECT_EQ(replies[1], "-1QPL3353\r");
}

} // namespace
} // namespace MINI_LX
