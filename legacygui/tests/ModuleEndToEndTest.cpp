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

// Tray 0 of the first instrument measuring one sample, started from the group window, which
// watches it.
class WatchedRunTest : public ModuleEndToEndTest {
protected:
    void StartWatchedRun() {
        m_group = Group();
        ASSERT_TRUE(m_group);
        m_instrument = dynamic_cast<CTrayViscometer*>(m_group->getInstrumentForTray(0));
        ASSERT_TRUE(m_instrument);
        ASSERT_TRUE(test::RunVirtualTime(*m_clock, 600s, [&] {
            return (m_instrument->GetStatusFlags() & CTrayViscometer::kStatusReady) != 0;
        })) << "the simulated instrument never became ready";
        m_frame = OpenGroupWindow(*m_group);
        ASSERT_TRUE(m_frame);
        PutSample(*m_instrument, 0, 0, L"oil 1");
        m_instrument->executeTray(0, m_frame);
        ASSERT_TRUE(test::RunVirtualTime(*m_clock, 600s, [&] {
            QCoreApplication::processEvents();
            TrayOfSampleActions& tray = m_instrument->Tray(0);
            std::lock_guard lock(tray.Lock());
            return tray.GetAt(0)->running();
        })) << "the sample never started";
    }

    ViscometerGroup* m_group = nullptr;
    CTrayViscometer* m_instrument = nullptr;
    CMultiViewWatcherFrame* m_frame = nullptr;
};

// The window destroyed unasked, as the main window's end destroys it, then the group deleted at
// shutdown: the run that told the window of its progress ends with it, not at the group's end.
TEST_F(WatchedRunTest, AWindowDestroyedUnaskedAbortsTheRunItWatchesBeforeItGoes) {
    StartWatchedRun();
    ASSERT_FALSE(HasFatalFailure());
    m_frame->DestroyWindow();
    coretest::deleteClosedWidgets();
    EXPECT_FALSE(m_instrument->trayAvailableToAbort(0));
    DeleteGroups();
}

} // namespace
} // namespace LX_41
