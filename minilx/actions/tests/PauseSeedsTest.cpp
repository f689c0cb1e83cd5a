// Whole MiniLX trays on the simulated lab MiniLX in virtual time, paused at once at statuses drawn
// from a seed and resumed, the instrument failing one determination of the run: every sample is
// stored once, in order, each after the wash of the one before, and the one the instrument failed is
// stored invalid, the others valid. ORVANTA_PAUSE_SEEDS sets how many seeds run (a few by default). A program of its
// own: it points the process's data folder and database thread at a test database.

#include "minilx/actions/tests/SimulatedTray.h"
#include "viscocommon/ExceptionInfo.h"

#include <gtest/gtest.h>

#include <random>

namespace MINI_LX {
namespace {

using namespace std::chrono_literals;
using LX_41::test::RunVirtualTime;

// The simulated MiniLX behind a line that fails one start of a determination: that request goes to
// the instrument as a status query, and its answer comes back as the start's, with an error code.
class FailingStartLine : public HVXCMN::IPortSimulatedDevice {
public:
    // "Exceeded maximum fill time": the sample fails, and the tray goes on (0x45 and above pause it).
    static constexpr std::uint8_t kError = 0x41;

    FailingStartLine(std::shared_ptr<HVXCMN::IPortSimulatedDevice> instrument, int failingStart)
        : m_instrument(std::move(instrument)), m_failingStart(failingStart) {}
    void cleanUp() override { m_instrument->cleanUp(); }
    void setRecipient(HVXCMN::ISimulatorDataRecipient* recipient) override {
        {
            std::lock_guard lock(m_mutex);
            m_recipient = recipient;
        }
        m_instrument->setRecipient(recipient ? &m_replies : nullptr);
    }
    void write(const std::string& bytes) override {
        std::string out;
        {
            std::lock_guard lock(m_mutex);
            m_partial += bytes;
            for (std::size_t end; (end = m_partial.find('\r')) != std::string::npos;) {
                std::string line = m_partial.substr(0, end + 1);
                m_partial.erase(0, end + 1);
                if (line.compare(2, 3, "CST") == 0 && ++m_starts == m_failingStart) {
                    m_failedPosition = std::stoi(line.substr(5, 2), nullptr, 16) & 0x3F;
                    m_failNextStatus = true;
                    line = line.substr(0, 2) + "QST\r";
                }
                out += line;
            }
        }
        if (!out.empty())
            m_instrument->write(out);
    }
    // The tray position whose start failed; -1 while none has.
    int FailedPosition() {
        std::lock_guard lock(m_mutex);
        return m_failedPosition;
    }

private:
    struct Replies : HVXCMN::ISimulatorDataRecipient {
        FailingStartLine& line;
        explicit Replies(FailingStartLine& l) : line(l) {}
        void write(const std::string& frame) override { line.Reply(frame); }
    };
    // The status frame ("-1QST" and 27 bytes in hex, as the simulated instrument orders them): the
    // acknowledgement byte 24 carries the error, and bytes 25 and 26 the start's letters, reversed.
    void Reply(const std::string& frame) {
        std::string reply = frame;
        HVXCMN::ISimulatorDataRecipient* recipient = nullptr;
        {
            std::lock_guard lock(m_mutex);
            constexpr std::size_t kAck = 5 + 2 * 24;
            if (m_failNextStatus && reply.compare(0, 5, "-1QST") == 0 && reply.size() >= kAck + 6) {
                m_failNextStatus = false;
                char hex[3];
                std::snprintf(hex, sizeof hex, "%02X", kError);
                reply.replace(kAck, 6, std::string(hex) + "5453");
            }
            recipient = m_recipient;
        }
        if (recipient)
            recipient->write(reply);
    }

    const std::shared_ptr<HVXCMN::IPortSimulatedDevice> m_instrument;
    const int m_failingStart;
    Replies m_replies{*this};
    std::mutex m_mutex;
    HVXCMN::ISimulatorDataRecipient* m_recipient = nullptr;
    std::string m_partial;
    int m_starts = 0, m_failedPosition = -1;
    bool m_failNextStatus = false;
};

// Every status of the first sample's cycle, from its start to the end of its wash: the fill, soak
// and drop of its two determinations, the sensors' adjustment and the tube cleared between them, the
// store and each step of the wash.
const std::vector<LX_41::test::PauseMoment> kCycleOfTheFirstSample = {
    {L"begun 0"},
    {L"status 0 Init Tube"},
    {L"status 0 Bulb Select - (1)"},
    {L"status 0 Wait Bulb 1 Fill - (1)"},
    {L"status 0 Using Bulb 2 - (1)"},
    {L"status 0 Thermal Soak - (1)"},
    {L"status 0 Drop Start - (1)"},
    {L"status 0 Adjusting Top Sensor"},
    {L"status 0 Clearing tube"},
    {L"status 0 Using Bulb 2 - (2)"},
    {L"status 0 Thermal Soak - (2)"},
    {L"status 0 Drop Start - (2)"},
    {L"status 0 Writing data"},
    {L"row A"},
    {L"status 0 Empty Cup"},
    {L"status 0 Measure Solvent A - (1)"},
    {L"status 0 Soak Tip - (1)"},
    {L"status 0 Empty Solvent - (1)"},
    {L"status 0 Purging Solvent Lines"},
    {L"status 0 Wash Solvent B - (1)"},
    {L"status 0 Final Air Dry"},
    {L"updated 0"},
};

std::vector<std::int64_t> ValidColumn() {
    auto connection = archivetest::TestHome::instance().open();
    platform::database::Statement statement(connection, "SELECT Valid FROM Samples ORDER BY Timestamp");
    std::vector<std::int64_t> valid;
    while (statement.step())
        valid.push_back(statement.columnInt64(0));
    return valid;
}

// One tray of samples "S1", "S2", ... run on a fresh instrument with the seed's pauses.
void RunSeed(unsigned seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    const auto between = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    const int samples = between(2, 3);
    // Each sample makes two determinations at least: one start among the first two of each fails.
    const int failingStart = between(1, 2 * samples);

    std::shared_ptr<FailingStartLine> line;
    test::SimulatedTray tray(L"sMLXSeed" + std::to_wstring(seed), [&](std::shared_ptr<HVXCMN::IPortSimulatedDevice> instrument) {
        line = std::make_shared<FailingStartLine>(std::move(instrument), failingStart);
        return line;
    });
    ASSERT_TRUE(tray.Ready());
    std::vector<std::wstring> names;
    for (int i = 0; i < samples; ++i)
        names.push_back(L"S" + std::to_wstring(i + 1));
    tray.Place(names);
    const std::shared_ptr<HVXCMN::ManualClock>& clock = tray.clock;
    const std::shared_ptr<test::SimulatedTray::Services>& store = tray.services;
    CTrayViscometer* const driver = tray.driver.get();

    LX_41::test::TrayTimeline timeline(*store);
    driver->executeTray(0, &timeline);
    struct AbortAtEnd {
        CTrayViscometer& driver;
        ~AbortAtEnd() { driver.abortTray(0); }
    } abortAtEnd{*driver};
    const auto finished = [&] { return timeline.Has(L"finished"); };
    const std::vector<LX_41::test::DrawnStatus> pauses =
        LX_41::test::DrawStatuses(random, between(2, 4), samples, kCycleOfTheFirstSample.size());
    for (const LX_41::test::DrawnStatus& at : pauses) {
        using Seen = LX_41::test::MomentLookout::Seen;
        const std::wstring& id = names[std::size_t(at.position)];
        LX_41::test::MomentLookout moment(
            timeline, LX_41::test::CycleOfPosition(kCycleOfTheFirstSample, at.position, id)[at.status], at.position);
        // A sample with its wash takes some ten minutes of instrument time.
        RunVirtualTime(*clock, 7200s, [&] { return moment.Look() != Seen::notYet; });
        if (finished())
            break;
        if (moment.Look() != Seen::reached || !driver->trayAvailableToPause(0))
            continue;
        driver->pauseTray(0, true);
        ASSERT_TRUE(RunVirtualTime(*clock, 600s, [&] { return driver->trayAvailableToResume(0); }))
            << LX_41::test::Listed(timeline.Events());
        RunVirtualTime(*clock, std::chrono::seconds(between(30, 150)));
        driver->resumeTray(0);
    }
    ASSERT_TRUE(RunVirtualTime(*clock, 7200s, finished))
        << LX_41::test::Listed(timeline.Events()) << LX_41::test::Reasons(store->reports());

    const std::vector<std::wstring> events = timeline.Events();
    EXPECT_EQ(store->Rows(), names) << LX_41::test::Listed(events);
    for (int i = 0; i + 1 < samples; ++i)
        EXPECT_TRUE(LX_41::test::WashedBefore(events, names[std::size_t(i)], i, i + 1)) << LX_41::test::Listed(events);
    const std::vector<std::int64_t> valid = ValidColumn();
    ASSERT_EQ(valid.size(), std::size_t(samples));
    const int failed = line->FailedPosition();
    for (int i = 0; i < samples; ++i)
        EXPECT_EQ(valid[std::size_t(i)], i == failed ? 0 : 1) << "sample " << i + 1 << "\n" << LX_41::test::Listed(events);
    // The instrument's error is the only one reported.
    for (const ExceptionInfo& report : store->reports())
        EXPECT_EQ(report.reason, C_Viscometer::GetErrorText(FailingStartLine::kError))
            << LX_41::test::Reasons(store->reports());
}

TEST(PauseSeedsTest, TraysPausedAndResumedAtRandomStoreEachSampleOnceInOrderAfterItsWash) {
    const int seeds = LX_41::test::PauseSeeds();
    for (int seed = 1; seed <= seeds && !testing::Test::HasFatalFailure(); ++seed)
        RunSeed(unsigned(seed));
}

} // namespace
} // namespace MINI_LX
