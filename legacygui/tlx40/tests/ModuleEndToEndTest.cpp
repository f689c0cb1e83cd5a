// The built TLX-40 module loaded by name, as the core loads it, with "Simulate" on: the simulated
// group of two TLX-40s found with the TLX-40's drivers, a tray on each side of one instrument
// measured into a real samples.mdb at the single bath's temperature, and the group window rendered
// to build-test/artifacts. Everything runs on one manual process clock.

#include "legacy/tlx40/CTlx40Viscometer.h"
#include "legacygui/tests/ModuleEndToEndFixture.h"

namespace LX_40 {
namespace {

using namespace std::chrono_literals;

class Lx40ModuleEndToEndTest : public LX_41::test::ModuleEndToEndFixture {
protected:
    Lx40ModuleEndToEndTest() : ModuleEndToEndFixture(L"LX40") {}
};

TEST_F(Lx40ModuleEndToEndTest, TheSimulatedGroupMeasuresATrayOnEachSideIntoTheDatabase) {
    ViscometerGroup* group = Group();
    ASSERT_TRUE(group);
    auto* instrument = dynamic_cast<CTlx40Viscometer*>(group->getInstrumentForTray(0));
    ASSERT_TRUE(instrument) << "the group's drivers are the TLX-40's";
    EXPECT_EQ(instrument->getType(), L"LX40");
    ASSERT_TRUE(LX_41::test::RunVirtualTime(*m_clock, 900s, [&] {
        LX_41::InstrumentStatus status;
        instrument->GetStatusSnapshot(status);
        return (status.statusFlags & LX_41::CTrayViscometer::kStatusReady) != 0 &&
               status.bathTemperatureReading[0] == 4000;
    })) << "the simulated instrument never became ready at 40.00";

    CMultiViewWatcherFrame* frame = OpenGroupWindow(*group);
    ASSERT_TRUE(frame);
    for (int side : {0, 1})
        PutSample(*instrument, side, 0, L"oil " + std::to_wstring(side + 1));
    instrument->executeTray(0, frame);
    instrument->executeTray(1, frame);
    EXPECT_TRUE(RunUntilStored(*instrument, {0, 1}, 2)) << LX_41::test::ValidRows().size() << " valid rows";
    const auto rows = LX_41::test::ValidRows();
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& row : rows)
        EXPECT_DOUBLE_EQ(row.second, 40.0) << "tube " << row.first << ": the one bath's temperature";
    SavePictures(*frame, "lx40");
}

} // namespace
} // namespace LX_40
