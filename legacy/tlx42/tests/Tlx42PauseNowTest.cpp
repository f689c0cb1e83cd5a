// A TLX-42 tray paused at once at every status of a sample's cycle and resumed, and whole trays paused
// at random moments (seeded), against the simulated TLX-42 in virtual time; the rows are kept in
// memory.

#include "legacy/actions/tests/PauseRunSupport.h"
#include "legacy/tlx42/SimulatedTlx42.h"
#include "legacy/tlx42/Tlx42Profile.h"

#include <gtest/gtest.h>

namespace LX_42 {
namespace {

using namespace LX_41::test;

std::unique_ptr<LX_41::CTrayViscometer> CreateTlx42(const LX_41::ViscometerSetup& setup) {
    LX_41::ViscometerSetup tlx42 = setup;
    tlx42.profile = &Tlx42Profile();
    return LX_41::CTrayViscometer::Create(tlx42);
}

const Family kTlx42{"TLX-42", &MakeSimulatedTlx42, &CreateTlx42, kSimulatedTlx42};

class Tlx42PauseNowTest : public ::testing::Test {
protected:
    std::unique_ptr<FamilyRig> Rig() {
        static int port = 0;
        return std::make_unique<FamilyRig>(kTlx42, m_clock, L"sLX42p" + std::to_wstring(++port));
    }
    std::shared_ptr<HVXCMN::ManualClock> m_clock = std::make_shared<HVXCMN::ManualClock>();
    VirtualPorts m_ports{m_clock};
};

TEST_F(Tlx42PauseNowTest, PauseNowAtAnyStatusOfTheMeasurementThenResumeStoresEachSampleOnceValidAfterItsWash) {
    for (const PauseMoment& moment : kEveryStatusOfAMeasurement) {
        auto rig = Rig();
        PauseNowAtTheMomentThenResume(*rig, moment);
    }
}

TEST_F(Tlx42PauseNowTest, PauseNowAtAnyStatusFromTheRowOnThenResumeStoresEachSampleOnceValidAfterItsWash) {
    for (const PauseMoment& moment : kEveryStatusFromTheRowOn) {
        auto rig = Rig();
        PauseNowAtTheMomentThenResume(*rig, moment);
    }
}

TEST_F(Tlx42PauseNowTest, APauseInTheWashNeverShowsItsOwnManualAbort) {
    for (const PauseMoment& moment : kInTheWash) {
        auto rig = Rig();
        ExpectNoManualAbortShownFromAPauseAt(*rig, moment);
    }
}

TEST_F(Tlx42PauseNowTest, PauseSeedsWholeTraysPausedAtRandomMomentsStoreEachSampleOnceAfterItsWash) {
    for (int seed = 1; seed <= PauseSeeds(); ++seed) {
        auto rig = Rig();
        RunTrayWithRandomPauses(*rig, unsigned(seed));
    }
}

} // namespace
} // namespace LX_42
