// A TLX-41 tray paused at once at every status of a sample's cycle and resumed, and whole trays paused
// at random moments (seeded), against the simulated instrument in virtual time; the rows are kept in
// memory.

#include "legacy/actions/tests/PauseRunSupport.h"
#include "legacy/simulator/SimulatedViscometer.h"

#include <gtest/gtest.h>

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

// Every status a sample goes through, from its start to the next sample's: the sample's fill and
// bulb, its soak and drop in each of its two determinations and between them, its row, each step of
// its wash and the dry (the waste receiver's move lasts less than a poll: no status shows it).
const PauseMoment kMoments[] = {
    {L"begun 0"},
    {L"status 0 IDLE"},
    {L"status 0 Init Tube"},
    {L"status 0 Using Bulb"},
    {L"status 0 Thermal Soak"},
    {L"status 0 Drop Started"},
    {L"status 0 IDLE", 2},
    {L"status 0 Init Tube", 2},
    {L"status 0 Using Bulb", 2},
    {L"status 0 Thermal Soak", 2},
    {L"status 0 Drop Started", 2},
    {L"status 0 Writing data"},
    {L"row A"},
    {L"status 0 Clearing tube"},
    {L"status 0 Pump Solvent A"},
    {L"status 0 Soak Solvent A"},
    {L"status 0 Flush Solvent A"},
    {L"status 0 Pump Solvent B"},
    {L"status 0 Soak Solvent B"},
    {L"status 0 Flush Solvent B"},
    {L"status 0 Final Air Dry"},
    {L"updated 0"},
    {L"begun 1"},
    {L"status 1 Init Tube"},
};

TEST_F(PauseNowEveryStatusTest, PauseNowAtAnyStatusThenResumeStoresEachSampleOnceValidAfterItsWash) {
    for (const PauseMoment& moment : kMoments) {
        auto rig = Rig();
        PauseNowAtTheMomentThenResume(*rig, moment);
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
