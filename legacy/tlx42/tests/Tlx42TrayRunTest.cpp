// TLX-42 tray runs against the simulated TLX-42 in virtual time, storing into a real samples.mdb: a
// tray on each side, each side's bath at its own target, rows stored with that side's temperature,
// tubes washed; an abort frees the tubes; the LAS shuttle leaves out the tray advances; a drop timed
// away from its bath's target, or one whose efflux time reads 0, gives an invalid row and its message.
// A program of its own: it points the process's data folder and database thread at a test database.

#include "framework/InterimPortManager.h"
#include "hvxports/IPortManager.h"
#include "legacy/actions/ActionCatalogue.h"
#include "legacy/actions/CTrayViscometer.h"
#include "legacy/driver/tests/LegacyTestPeer.h"
#include "legacy/simulator/tests/LoggingDevice.h"
#include "legacy/simulator/tests/TrayRunSupport.h"
#include "legacy/tlx42/SimulatedTlx42.h"
#include "legacy/tlx42/Tlx42Profile.h"
#include "utilities/ManualClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace LX_42 {
namespace {

using namespace std::chrono_literals;
using namespace LX_41::test;

// The simulated TLX-42's status record (16-bit fields low byte first) where its replies carry them.
constexpr std::size_t kTemperatureAt[] = {2, 4}, kTargetAt[] = {6, 8}, kEffluxAt[] = {10, 12}, kTubeStateAt = 15;
constexpr std::uint8_t kDropStarted = 10;

std::uint16_t Word(const std::vector<std::uint8_t>& record, std::size_t at) {
    return std::uint16_t(record[at] | record[at + 1] << 8);
}
void SetWord(std::vector<std::uint8_t>& record, std::size_t at, int value) {
    record[at] = std::uint8_t(value & 0xFF);
    record[at + 1] = std::uint8_t(value >> 8 & 0xFF);
}

// Lets edit change the status record of a reply frame of the instrument at address 1; other frames
// pass as they are.
void EditStatus(std::string& frame, const std::function<void(std::vector<std::uint8_t>&)>& edit) {
    constexpr std::size_t kDataAt = 5; // "-1QST"
    const std::size_t end = frame.find('\r');
    if (frame.rfind("-1QST", 0) != 0 || end == std::string::npos)
        return;
    std::vector<std::uint8_t> record;
    for (std::size_t i = kDataAt; i + 1 < end; i += 2)
        record.push_back(std::uint8_t(std::stoi(frame.substr(i, 2), nullptr, 16)));
    if (record.size() < kSimulatedTlx42.statusSize)
        return;
    edit(record);
    std::string shaped = frame.substr(0, kDataAt);
    for (std::uint8_t byte : record) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", byte);
        shaped += hex;
    }
    frame = shaped + frame.substr(end);
}

class Tlx42TrayRunTest : public ::testing::Test {
protected:
    void Start(bool lasShuttle) {
        archivetest::TestHome::instance().recreateDatabase();
        static int port = 0;
        m_port = L"sLX42t" + std::to_wstring(++port);
        LX_41::ViscometerSetup setup = SimulatedSetup(m_port, m_device, m_services, m_clock);
        setup.profile = &Tlx42Profile();
        m_driver = LX_41::CTrayViscometer::Create(setup);
        {
            std::lock_guard lock(m_driver->Data());
            m_driver->Data().lasShuttle = lasShuttle ? 1 : 0;
            for (int side : {0, 1}) {
                LX_41::ViscometerSettings& tube = m_driver->Data().tubes[std::size_t(side)];
                std::lock_guard tubeLock(tube);
                tube.name = side == 0 ? L"L-1" : L"R-2";
                tube.targetTemperature = side == 0 ? 40.0 : 60.0;
                tube.c = {0.01, 0.02, 0.03};
                tube.e = {100.0, 50.0, 10.0};
            }
        }
        m_driver->SendTargetTemperatures();
        ASSERT_TRUE(Run(900s, [&] {
            LX_41::InstrumentStatus status;
            m_driver->GetStatusSnapshot(status);
            return (status.statusFlags & LX_41::CTrayViscometer::kStatusReady) != 0 &&
                   status.bathTemperatureReading == std::array<std::uint16_t, 2>{4000, 6000};
        })) << "the simulated instrument never became ready at 40.00 and 60.00";
    }
    void TearDown() override {
        m_driver.reset();
        ORVANTA_CMN::GetPortManager().closePort(m_port);
    }
    bool Run(std::chrono::milliseconds span, const std::function<bool()>& done) {
        return RunVirtualTime(*m_clock, span, done);
    }
    void Fill(int tray, std::initializer_list<const wchar_t*> samples) {
        LX_41::TrayOfSampleActions& actions = m_driver->Tray(tray);
        std::lock_guard lock(actions.Lock());
        int position = 0;
        for (const wchar_t* sample : samples) {
            std::unique_ptr<Action> action(m_driver->createAction(LX_41::kMeasureId));
            action->setSampleID(sample);
            actions.Replace(position++, std::move(action));
        }
    }
    LX_41::ViscometerSettings Tube(int side) {
        std::lock_guard lock(m_driver->Data());
        return m_driver->Data().tubes[std::size_t(side)];
    }

    std::shared_ptr<HVXCMN::ManualClock> m_clock = std::make_shared<HVXCMN::ManualClock>();
    LX_41::test::VirtualPorts m_ports{m_clock};
    std::shared_ptr<LoggingDevice> m_device = std::make_shared<LoggingDevice>(MakeSimulatedTlx42(m_clock));
    std::shared_ptr<RecordingServices> m_services = std::make_shared<RecordingServices>();
    std::wstring m_port;
    std::unique_ptr<LX_41::CTrayViscometer> m_driver;
    TrayRunEvents m_events;
};

TEST_F(Tlx42TrayRunTest, ATrayOnEachSideStoresItsRowsAtItsOwnBathTemperatureAndWashesTheTube) {
    Start(false);
    Fill(0, {L"left 1", L"left 2"});
    Fill(1, {L"right 1"});
    m_driver->executeTray(0, &m_events);
    m_driver->executeTray(1, &m_events);
    ASSERT_TRUE(Run(4h, [&] { return m_events.finished[0] > 0 && m_events.finished[1] > 0; }));
    EXPECT_TRUE(m_services->reports().empty()) << m_services->reports().front().reason;

    const std::vector<SampleRow> rows = StoredSamples();
    ASSERT_EQ(rows.size(), 3u);
    const struct {
        const wchar_t* description;
        const wchar_t* tube;
        std::int64_t position;
        double temperature;
    } expected[] = {{L"left 1", L"L-1", 1, 40.0}, {L"left 2", L"L-1", 1, 40.0}, {L"right 1", L"R-2", 2, 60.0}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].description, expected[i].description);
        EXPECT_EQ(rows[i].tray, expected[i].tube);
        EXPECT_EQ(rows[i].position, expected[i].position);
        // The mean of the readings taken while the drop ran: the side's own bath, not the other's.
        EXPECT_DOUBLE_EQ(rows[i].temperature, expected[i].temperature);
        EXPECT_EQ(rows[i].valid, 1);
    }
    for (int side : {0, 1}) {
        SCOPED_TRACE(side);
        EXPECT_TRUE(m_events.Saw(side, L"Final Air Dry")) << "the tube is washed after each sample";
        EXPECT_EQ(Tube(side).testing, 0);
        EXPECT_EQ(Tube(side).running, 0);
    }
    EXPECT_GT(m_device->Count("CAT"), 0u) << "without the LAS shuttle the trays advance";
}

TEST_F(Tlx42TrayRunTest, AnAbortedTrayFreesItsTubeAndTheLasShuttleNeverAdvances) {
    Start(true);
    Fill(1, {L"stopped", L"never"});
    m_driver->executeTray(1, &m_events);
    ASSERT_TRUE(Run(600s, [&] { return Tube(1).testing != 0 && m_events.Saw(1, L"Drop Started - (1)"); }));
    m_driver->abortTray(1);
    EXPECT_EQ(Tube(1).testing, 0) << "the tube is free at once";
    EXPECT_EQ(Tube(1).running, 0);
    ASSERT_TRUE(Run(60s, [&] { return m_device->Count("CAB") > 0; })) << "the abort reaches the instrument";
    EXPECT_TRUE(StoredSamples().empty()) << "an aborted sample stores no row";
    EXPECT_EQ(m_device->Count("CAT"), 0u);
    // The tray runs again on the freed tube.
    Fill(1, {L"again"});
    m_driver->executeTray(1, &m_events);
    ASSERT_TRUE(Run(2h, [&] { return m_events.finished[1] > 1; }));
    ASSERT_EQ(StoredSamples().size(), 1u);
    EXPECT_EQ(StoredSamples().front().valid, 1);
    EXPECT_EQ(m_device->Count("CAT"), 0u) << "the LAS shuttle moves the samples itself";
}

// The thermal soak the tube page set, in seconds on the left and in minutes on the right: the
// instrument takes the test block with the soak units, and no drop starts before its soak is over.
TEST_F(Tlx42TrayRunTest, EachTubeSoaksAsLongAsItsSettingsSayInItsOwnUnits) {
    Start(true);
    {
        std::lock_guard lock(m_driver->Data());
        for (int side : {0, 1}) {
            LX_41::ViscometerSettings& tube = m_driver->Data().tubes[std::size_t(side)];
            std::lock_guard tubeLock(tube);
            tube.soakUnits = side;
            tube.soak = side == 0 ? std::array<std::uint8_t, 3>{150, 150, 150} : std::array<std::uint8_t, 3>{4, 4, 4};
        }
    }
    m_driver->SendTestParams(true);

    // Virtual times of each side's first soak and first drop.
    struct SoakWatcher : TrayRunEvents {
        explicit SoakWatcher(HVXCMN::ManualClock& clock) : clock(clock) {}
        void sampleStatus(int tray, int sample, std::wstring text) override {
            const int side = tray % 2;
            std::lock_guard lock(mutex);
            if (text.starts_with(L"Thermal Soak") && !soak[std::size_t(side)])
                soak[std::size_t(side)] = clock.now();
            if (text.starts_with(L"Drop Started") && !drop[std::size_t(side)])
                drop[std::size_t(side)] = clock.now();
            TrayRunEvents::sampleStatus(tray, sample, std::move(text));
        }
        HVXCMN::ManualClock& clock;
        std::mutex mutex;
        std::array<std::optional<HVXCMN::IClock::TimePoint>, 2> soak, drop;
    } watcher(*m_clock);
    Fill(0, {L"left"});
    Fill(1, {L"right"});
    m_driver->executeTray(0, &watcher);
    m_driver->executeTray(1, &watcher);
    ASSERT_TRUE(Run(4h, [&] { return watcher.finished[0] > 0 && watcher.finished[1] > 0; }));

    const std::chrono::seconds least[] = {150s, 240s};
    std::lock_guard lock(watcher.mutex);
    for (int side : {0, 1}) {
        SCOPED_TRACE(side);
        const auto s = std::size_t(side);
        ASSERT_TRUE(watcher.soak[s] && watcher.drop[s]) << "the tube soaked and then timed a drop";
        EXPECT_GE(*watcher.drop[s] - *watcher.soak[s], least[s]);
        EXPECT_LT(*watcher.drop[s] - *watcher.soak[s], least[s] + 60s);
    }
    ASSERT_EQ(StoredSamples().size(), 2u);
}

// A sample's result is valid only while the mean temperature of its drops lies within 0.05 of its
// side's target: the left bath read 0.06 above its 40.00 while the drops ran, the right one 0.05 below
// its 60.00.
TEST_F(Tlx42TrayRunTest, AMeanTemperatureOverFiveHundredthsFromTheTargetMakesTheRowInvalid) {
    Start(true);
    constexpr int kOffset[] = {6, -5}; // hundredths of a degree, by side
    m_device->ShapeReplies([&](std::string& frame) {
        EditStatus(frame, [&](std::vector<std::uint8_t>& record) {
            for (std::size_t side : {0u, 1u})
                if (record[kTubeStateAt + side] == kDropStarted)
                    SetWord(record, kTemperatureAt[side], Word(record, kTargetAt[side]) + kOffset[side]);
        });
    });
    Fill(0, {L"left"});
    Fill(1, {L"right"});
    m_driver->executeTray(0, &m_events);
    m_driver->executeTray(1, &m_events);
    ASSERT_TRUE(Run(4h, [&] { return m_events.finished[0] > 0 && m_events.finished[1] > 0; }));

    const std::vector<SampleRow> rows = StoredSamples();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].description, L"left");
    EXPECT_NEAR(rows[0].temperature, 40.06, 1e-9);
    EXPECT_EQ(rows[0].valid, 0) << "the determinations agreed, but not at the bath's target";
    EXPECT_EQ(rows[1].description, L"right");
    EXPECT_NEAR(rows[1].temperature, 59.95, 1e-9);
    EXPECT_EQ(rows[1].valid, 1) << "0.05 away is still within the tolerance";
    const auto reports = m_services->reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].reason, L"The average temperature swing during sample testing exceeded \u00B10.05\u00B0C");
    EXPECT_EQ(reports[0].sampleID, L"left");
}

// A drop whose efflux time reads 0 once the tube is idle again was stopped by the instrument: the run
// fails with its message and the failed sample's row is stored invalid; the tube is washed, and only
// then does the side's tray pause. Resumed, it measures the next sample.
TEST_F(Tlx42TrayRunTest, AnEffluxTimeOfZeroFailsTheRunWithItsMessageAndPausesTheTrayOnceTheTubeIsWashed) {
    Start(true);
    m_device->ShapeReplies([](std::string& frame) {
        EditStatus(frame, [](std::vector<std::uint8_t>& record) { SetWord(record, kEffluxAt[0], 0); });
    });
    // The side's statuses and pauses, in order.
    struct Timeline : TrayRunEvents {
        void sampleStatus(int tray, int sample, std::wstring text) override {
            add(text);
            TrayRunEvents::sampleStatus(tray, sample, std::move(text));
        }
        void sampleFinished(int, int paused) override { add(paused ? L"paused" : L"resumed"); }
        void add(std::wstring event) {
            std::lock_guard lock(mutex);
            events.push_back(std::move(event));
        }
        std::ptrdiff_t First(const std::wstring& event) {
            std::lock_guard lock(mutex);
            return std::find(events.begin(), events.end(), event) - events.begin();
        }
        std::mutex mutex;
        std::vector<std::wstring> events;
    } timeline;
    Fill(0, {L"stopped", L"waits"});
    m_driver->executeTray(0, &timeline);
    ASSERT_TRUE(Run(4h, [&] { return m_driver->trayAvailableToResume(0); }));
    const auto reports = m_services->reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports.front().reason, L"Sample drop abort: Instrument Abort");
    EXPECT_EQ(reports.front().sampleID, L"stopped");
    std::vector<SampleRow> rows = StoredSamples();
    ASSERT_EQ(rows.size(), 1u) << "the failed sample's row is stored";
    EXPECT_EQ(rows[0].description, L"stopped");
    EXPECT_EQ(rows[0].valid, 0);
    EXPECT_LT(timeline.First(L"Final Air Dry"), timeline.First(L"paused")) << "the tube is washed before the pause";
    ASSERT_TRUE(RunVirtualTime(*m_clock, 30min)) << "the paused tray starts no further sample";
    EXPECT_EQ(StoredSamples().size(), 1u);
    EXPECT_TRUE(m_driver->trayAvailableToResume(0));

    m_device->ShapeReplies({});
    m_driver->resumeTray(0);
    ASSERT_TRUE(Run(2h, [&] { return timeline.finished[0] > 0; }));
    rows = StoredSamples();
    ASSERT_EQ(rows.size(), 2u) << "each sample stored once";
    EXPECT_EQ(rows[1].description, L"waits");
    EXPECT_EQ(rows[1].valid, 1);
}

} // namespace
} // namespace LX_42
