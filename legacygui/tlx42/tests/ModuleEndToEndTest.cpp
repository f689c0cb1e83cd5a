// The built TLX-42 module loaded by name, as the core loads it, with "Simulate" on: the simulated
// group of two TLX-42s found, a tray on each side of one instrument measured into a real samples.mdb
// at each bath's own temperature, and the group window rendered to build-test/artifacts. Everything
// runs on one manual process clock.

#include "legacygui/tests/ModuleEndToEndFixture.h"

namespace LX_42 {
namespace {

using namespace std::chrono_literals;

class Lx42ModuleEndToEndTest : public LX_41::test::ModuleEndToEndFixture {
protected:
    Lx42ModuleEndToEndTest() : ModuleEndToEndFixture(L"LX42") {}
};

TEST_F(Lx42ModuleEndToEndTest, TheSimulatedGroupMeasuresATrayOnEachSideIntoTheDatabase) {
    ViscometerGroup* group = Group();
    ASSERT_TRUE(group);
    auto* instrument = dynamic_cast<LX_41::CTrayViscometer*>(group->getInstrumentForTray(0));
    ASSERT_TRUE(instrument);
    EXPECT_EQ(instrument->getType(), L"LX42");
    {
        // The right bath at a target of its own.
        std::lock_guard lock(instrument->Data());
        std::lock_guard tube(instrument->Data().tubes[1]);
        instrument->Data().tubes[1].targetTemperature = 60.0;
    }
    instrument->SendTargetTemperatures();
    ASSERT_TRUE(LX_41::test::RunVirtualTime(*m_clock, 900s, [&] {
        LX_41::InstrumentStatus status;
        instrument->GetStatusSnapshot(status);
        return (status.statusFlags & LX_41::CTrayViscometer::kStatusReady) != 0 &&
               status.bathTemperatureReading == std::array<std::uint16_t, 2>{4000, 6000};
    })) << "the simulated instrument never became ready at 40.00 and 60.00";

    CMultiViewWatcherFrame* frame = OpenGroupWindow(*group);
    ASSERT_TRUE(frame);
    for (int side : {0, 1})
        PutSample(*instrument, side, 0, L"oil " + std::to_wstring(side + 1));
    instrument->executeTray(0, frame);
    instrument->executeTray(1, frame);
    EXPECT_TRUE(RunUntilStored(*instrument, {0, 1}, 2)) << LX_41::test::ValidRows().size() << " valid rows";
    const auto rows = LX_41::test::ValidRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_DOUBLE_EQ(rows[0].second, 40.0) << "the left tube's row";
    EXPECT_DOUBLE_EQ(rows[1].second, 60.0) << "the right tube's row";
    SavePictures(*frame, "lx42");
}

} // namespace
} // namespace LX_42
