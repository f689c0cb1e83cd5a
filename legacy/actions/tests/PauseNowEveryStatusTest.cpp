// A TLX-41 tray paused at once at every status of a sample's cycle and resumed, and whole trays paused
// at random moments (seeded), against the simulated instrument in virtual time; the rows are kept in
// memory.

#include "legacy/actions/tests/PauseRunSupport.h"
#include "legacy/simulator/SimulatedViscometer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace LX_41 {
namespace {

using namespace test;

SimulatedPortDevice::Maker MakeSimulatedTlx41(std::shared_ptr<HVXCMN::IClock> clock) {
    return [clock](ISimulatorHost& host) -> std::unique_ptr<ISimulatedInstrument> {
        return std::make_unique<SimulatedViscometer>(host, clock, nullptr);
    };
}

std::unique_ptr<CTrayViscometer> CreateTlx41(const ViscometerSetup& setup) { return CTrayViscometer::Create(setup); }

const Family kTlx41{"TLX-41", &MakeSimulatedTlx41, &CreateTlx41, Tlx41SimulatedModel()};

class PauseNowEveryStatusTest : public ::testing::Test {
protected:
    std::unique_ptr<FamilyRig> Rig() {
        static int port = 0;
        return std::make_unique<FamilyRig>(kTlx41, m_clock, L"sLXP" + std::to_wstring(++port));
    }
    std::shared_ptr<HVXCMN::ManualClock> m_clock = std::make_shared<HVXCMN::ManualClock>();
    VirtualPorts m_ports{m_clock};
};


TEST_F(PauseNowEveryStatusTest, PauseNowAtAnyStatusOfTheMeasurementThenResumeStoresEachSampleOnceValidAfterItsWash) {
    for (const PauseMoment& moment : kEveryStatusOfAMeasurement) {
        auto rig = Rig();
        PauseNowAtTheMomentThenResume(*rig, moment);
    }
}

TEST_F(PauseNowEveryStatusTest, PauseNowAtAnyStatusFromTheRowOnThenResumeStoresEachSampleOnceValidAfterItsWash) {
    for (const PauseMoment& moment : kEveryStatusFromTheRowOn) {
        auto rig = Rig();
        PauseNowAtTheMomentThenResume(*rig, moment);
    }
}

// One command washes the tube from its start to its dry: a wash stopped once the instrument had begun
// it starts again from its start, and the tube's status says so; one stopped before it began is
// announced as usual.
TEST_F(PauseNowEveryStatusTest, AWashStoppedOnceBegunSaysItStartsAgain) {
    const std::wstring again = L"status 0 Clearing tube - the wash starts again";
    const struct {
        PauseMoment moment;
        bool startsAgain;
    } cases[] = {{{L"status 0 Clearing tube"}, false},
                 {{L"status 0 Pump Solvent A"}, true},
                 {{L"status 0 Soak Solvent B"}, true},
                 {{L"status 0 Final Air Dry"}, true}};
    for (const auto& c : cases) {
        auto rig = Rig();
        std::vector<std::wstring> events;
        PauseNowAtTheMomentThenResume(*rig, c.moment, &events);
        const auto count = [&](const std::wstring& event) { return std::count(events.begin(), events.end(), event); };
        EXPECT_EQ(count(again), c.startsAgain ? 1 : 0) << Listed(events);
        EXPECT_EQ(count(L"status 0 Clearing tube"), c.startsAgain ? 1 : 2) << Listed(events);
    }
}

TEST_F(PauseNowEveryStatusTest, APauseInTheWashNeverShowsItsOwnManualAbort) {
    for (const PauseMoment& moment : kInTheWash) {
        auto rig = Rig();
        ExpectNoManualAbortShownFromAPauseAt(*rig, moment);
    }
}

TEST_F(PauseNowEveryStatusTest, PauseSeedsWholeTraysPausedAtRandomMomentsStoreEachSampleOnceAfterItsWash) {
    for (int seed = 1; seed <= PauseSeeds(); ++seed) {
        auto rig = Rig();
        RunTrayWithRandomPauses(*rig, unsigned(seed));
    }
}

} // namespace
} // namespace LX_41
