// A TLX-40 tray paused at once at every status of a sample's cycle and resumed, and whole trays paused
// at random moments (seeded), against the simulated TLX-40 in virtual time; the rows are kept in
// memory.

#include "legacy/actions/tests/PauseRunSupport.h"
#include "legacy/tlx40/SimulatedTlx40.h"
#include "legacy/tlx40/CTlx40Viscometer.h"

#include <gtest/gtest.h>

namespace LX_40 {
namespace {

using namespace LX_41::test;

std::unique_ptr<LX_41::CTrayViscometer> CreateTlx40(const LX_41::ViscometerSetup& setup) {
    return CTlx40Viscometer::Create(setup);
}

const Family kTlx40{"TLX-40", &MakeSimulatedTlx40, &CreateTlx40, kSimulatedTlx40};

class Tlx40PauseNowTest : public ::testing::Test {
protected:
    std::unique_ptr<FamilyRig> Rig() {
        static int port = 0;
        return std::make_unique<FamilyRig>(kTlx40, m_clock, L"sLX40p" + std::to_wstring(++port));
    }
    std::shared_ptr<HVXCMN::ManualClock> m_clock = std::make_shared<HVXCMN::ManualClock>();
    VirtualPorts m_ports{m_clock};
};

TEST_F(Tlx40PauseNowTest, PauseNowAtAnyStatusOfTheMeasurementThenResumeStoresEachSampleOnceValidAfterItsWash) {
    for (const PauseMoment& moment : kEveryStatusOfAMeasurement) {
        auto rig = Rig();
        PauseNowAtTheMomentThenResume(*rig, moment);
    }
}

TEST_F(Tlx40PauseNowTest, PauseNowAtAnyStatusFromTheRowOnThenResumeStoresEachSampleOnceValidAfterItsWash) {
    for (const PauseMoment& moment : kEveryStatusFromTheRowOn) {
        auto rig = Rig();
        PauseNowAtTheMomentThenResume(*rig, moment);
    }
}

TEST_F(Tlx40PauseNowTest, APauseInTheWashNeverShowsItsOwnManualAbort) {
    for (const PauseMoment& moment : kInTheWash) {
        auto rig = Rig();
        ExpectNoManualAbortShownFromAPauseAt(*rig, moment);
    }
}

TEST_F(Tlx40PauseNowTest, AnAbortedWashOutsideATrayShowsManualAbort) {
    auto rig = Rig();
    ExpectAnAbortedWashOutsideATrayShowsManualAbort(*rig);
}

TEST_F(Tlx40PauseNowTest, PauseSeedsWholeTraysPausedAtRandomMomentsStoreEachSampleOnceAfterItsWash) {
    for (int seed = 1; seed <= PauseSeeds(); ++seed) {
        auto rig = Rig();
        RunTrayWithRandomPauses(*rig, unsigned(seed));
    }
}

} // namespace
} // namespace LX_40
