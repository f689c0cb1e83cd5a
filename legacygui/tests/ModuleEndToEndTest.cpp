// The built module loaded by name, as the core loads it, with "Simulate" on: the two simulated
// TLX-41s found, a tray of three samples measured into a real samples.mdb, and the group window
// rendered to build-test/artifacts. Everything runs on one manual process clock.

#include "legacygui/tests/ModuleEndToEndFixture.h"

namespace LX_41 {
namespace {

using namespace std::chrono_literals;

class ModuleEndToEndTest : public test::ModuleEndToEndFixture {
protected:
    ModuleEndToEndTest() : ModuleEndToEndFixture(L"LX41") {}
};

TEST_F(ModuleEndToEndTest, TheSimulatedGroupMeasuresATrayOfThreeIntoTheDatabase) {
    ViscometerGroup* group = Group();
    ASSERT_TRUE(group);
    auto* instrument = dynamic_cast<CTrayViscometer*>(group->getInstrumentForTray(0));
    ASSERT_TRUE(instrument);
    ASSERT_TRUE(test::RunVirtualTime(*m_clock, 600s, [&] {
        return (instrument->GetStatusFlags() & CTrayViscometer::kStatusReady) != 0;
    })) << "the simulated instrument never became ready";

    CMultiViewWatcherFrame* frame = OpenGroupWindow(*group);
    ASSERT_TRUE(frame);
    for (int row = 0; row < 3; ++row)
        PutSample(*instrument, 0, row, L"oil " + std::to_wstring(row + 1));
    instrument->executeTray(0, frame);
    EXPECT_TRUE(RunUntilStored(*instrument, {0}, 3)) << test::ValidRows().size() << " valid rows";
    EXPECT_EQ(test::ValidRows().size(), 3u);
    SavePictures(*frame, "lx41");
}

} // namespace
} // namespace LX_41
