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


TEST_F(PauseNowEveryStatusTest, PauseNowAtAnyStatusThenResumeStoresEachSampleOnceValidAfterItsWash) {
    for (const PauseMoment& moment : kEveryStatusOfASample) {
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
