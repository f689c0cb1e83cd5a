#include "tlx60gui/TLX62Finder.h"

#include "appcore/instruments/SearchStop.h"
#include "hvxports/IPortTalker.h"
#include "utilities/ManualClock.h"
#include "utilities/ProcessClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// A port that answers each probe at once with a scripted input, on the prober's own thread.
class ScriptedTalker : public HVXCMN::IPortTalker {
public:
    ScriptedTalker(TLX_62::TLX62Finder& finder, std::wstring reply) : m_finder(finder), m_reply(std::move(reply)) {}
    void allowOutput() override {}
    bool sendOutput(const std::wstring& text, const std::shared_ptr<HVXCMN::IPortSimulatedDevice>&, bool) override {
        sent.push_back(text);
        m_finder.onNewInput(m_reply);
        return true;
    }
    std::vector<std::wstring> sent;

private:
    TLX_62::TLX62Finder& m_finder;
    std::wstring m_reply;
};

// Short: a probe without a good reply waits out its deadline.
constexpr std::int64_t kTimeout = 5;

TEST(TLX62FinderTest, AcceptsOnlyAModelReplyOfTheProbedAddress) {
    const std::wstring good = L"1QMTLX62" + std::wstring(L"\x01\x02") + L"1.13 SN4711";
    struct Case {
        const char* what;
        std::wstring input;
        ORVANTA_CMN::InstrumentAddress address;
        bool found;
    };
    const Case cases[] = {
        {"good reply", L"-" + good + L"\r", ORVANTA_CMN::InstrumentAddress1, true},
        {"noise before the start", L"xx\r?-" + good + L"\r", ORVANTA_CMN::InstrumentAddress1, true},
        {"followed by another instrument's status", L"-" + good + L"\r-0QST" + std::wstring(40, L'0') + L"\r",
         ORVANTA_CMN::InstrumentAddress1, true},
        {"reply of another address", L"-" + good + L"\r", ORVANTA_CMN::InstrumentAddress2, false},
        {"another model code", L"-1QMTABCD" + good.substr(8) + L"\r", ORVANTA_CMN::InstrumentAddress1, false},
        {"longer than a packet", L"-" + good + std::wstring(30, L'9') + L"\r", ORVANTA_CMN::InstrumentAddress1,
         false},
        // Ends before the firmware version: nothing to read a signature from.
        {"ends after the model code", L"-1QMTLX62\r", ORVANTA_CMN::InstrumentAddress1, false},
        {"ends inside the version", L"-1QMTLX62\x01\x02" L"1.1\r", ORVANTA_CMN::InstrumentAddress1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TLX_62::TLX62Finder finder(kTimeout);
        ScriptedTalker talker(finder, c.input);
        finder.searchForInstrument(talker, c.address, nullptr);
        EXPECT_EQ(talker.sent, std::vector<std::wstring>{L"/" + std::wstring(1, wchar_t(c.address)) + L"QMT\r"});
        EXPECT_EQ(finder.instrumentFound(), c.found);
        if (c.found) {
            EXPECT_EQ(finder.getResponsePacket(), good);
        }
    }
}

TEST(TLX62FinderTest, ARetrievedResponseLeavesTheFinderEmptyForTheNextAddress) {
    TLX_62::TLX62Finder finder(kTimeout);
    ScriptedTalker talker(finder, L"-0QMTLX62\x01\x02" L"1.19 Simulator0\r");
    finder.searchForInstrument(talker, ORVANTA_CMN::InstrumentAddress0, nullptr);
    ASSERT_TRUE(finder.instrumentFound());
    finder.responseRetrieved();
    EXPECT_FALSE(finder.instrumentFound());
    EXPECT_TRUE(finder.getResponsePacket().empty());
}

// A port where nothing answers.
class SilentTalker : public HVXCMN::IPortTalker {
public:
    void allowOutput() override {}
    bool sendOutput(const std::wstring&, const std::shared_ptr<HVXCMN::IPortSimulatedDevice>&, bool) override {
        sent = true;
        return true;
    }
    std::atomic<bool> sent{false};
};

// The process in virtual time, as a test that drives the program runs it: the probe of a silent
// address lasts twice the time-out of that clock, however long the clock stands still in real time,
// and a stop of the search ends it at once.
class TLX62FinderClockTest : public ::testing::Test {
protected:
    TLX62FinderClockTest() { HVXCMN::setProcessClock(m_clock); }
    ~TLX62FinderClockTest() override {
        if (m_probe.joinable())
            m_probe.join();
        HVXCMN::setProcessClock(nullptr);
        APPCORE::SearchStop::reset();
    }

    // Probes on a thread of its own; returns once the probe sleeps on the clock (its sleeper is made
    // before the probe is sent).
    void startProbe() {
        m_probe = std::thread([this] {
            m_finder.searchForInstrument(m_talker, ORVANTA_CMN::InstrumentAddress1, nullptr);
            m_ended = true;
        });
        while (!m_talker.sent)
            std::this_thread::yield();
        m_clock->settle();
    }

    static constexpr std::int64_t kProbeTimeout = 500;
    const std::shared_ptr<HVXCMN::ManualClock> m_clock = std::make_shared<HVXCMN::ManualClock>();
    TLX_62::TLX62Finder m_finder{kProbeTimeout};
    SilentTalker m_talker;
    std::atomic<bool> m_ended{false};
    std::thread m_probe;
};

TEST_F(TLX62FinderClockTest, ASilentAddressIsGivenUpAfterTwiceTheTimeoutOfTheProcessClock) {
    startProbe();
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * kProbeTimeout)); // real time: no matter
    m_clock->advance(std::chrono::milliseconds(2 * kProbeTimeout - 1));
    m_clock->settle();
    EXPECT_FALSE(m_ended);
    m_clock->advance(std::chrono::milliseconds(1));
    m_probe.join();
    EXPECT_TRUE(m_ended);
    EXPECT_FALSE(m_finder.instrumentFound());
}

TEST_F(TLX62FinderClockTest, AStopOfTheSearchEndsTheProbeWhileTheClockStandsStill) {
    const auto began = m_clock->now();
    startProbe();
    APPCORE::SearchStop::request();
    m_probe.join();
    EXPECT_EQ(m_clock->now(), began);
    EXPECT_FALSE(m_finder.instrumentFound());
}

} // namespace
