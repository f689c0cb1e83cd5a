// The built module loaded by name, as the core loads it, with "Simulate" on: the two simulated
// TLX-41s found, a tray of three samples measured into a real samples.mdb, and the group window
// rendered to build-test/artifacts. Everything runs on one manual process clock.

#include "appcore/frames/CMultiViewWatcherFrame.h"
#include "appcore/instruments/InstrumentModule.h"
#include "appcore/instruments/ViscometerGroup.h"
#include "appcore/instruments/ViscometerGroupArray.h"
#include "appcore/tests/ArchiveTestSupport.h"
#include "appcore/tests/CoreTestEnvironment.h"
#include "appcore/tests/CoreUiTestSupport.h"
#include "framework/InterimPortManager.h"
#include "hvxports/IPortManager.h"
#include "legacy/actions/CTrayViscometer.h"
#include "legacy/driver/tests/LegacyTestPeer.h"
#include "platform/system/Modules.h"
#include "platform/system/Registry.h"
#include "platform/ui/TestSupport.h"
#include "utilities/ManualClock.h"
#include "utilities/ProcessClock.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <filesystem>

namespace LX_41 {
namespace {

using namespace std::chrono_literals;
namespace ui = platform::ui;

std::int64_t SampleRows() {
    auto connection = archivetest::TestHome::instance().open();
    platform::database::Statement count(connection, "SELECT COUNT(*) FROM Samples WHERE Valid <> 0");
    return count.step() ? count.columnInt64(0) : -1;
}

class ModuleEndToEndTest : public coretest::UiTest {
protected:
    void SetUp() override {
        archivetest::TestHome::instance().recreateDatabase();
        UiTest::SetUp();
        HVXCMN::setProcessClock(m_clock);
        namespace reg = platform::registry;
        ASSERT_EQ(reg::writeDword(reg::kLocalMachine, L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0\\Instruments\\LX41",
                                  L"Simulate", 1),
                  reg::kSuccess);
        platform::modules::setModuleFolder(coretest::outputFolder());
        m_module = platform::modules::load(std::wstring_view(L"LX41.dll"));
        ASSERT_TRUE(m_module) << platform::modules::lastError();
        auto* create = reinterpret_cast<APPCORE::CreateInstrumentsFunction*>(
            platform::modules::symbol(m_module, APPCORE::kCreateInstrumentsExport));
        ASSERT_TRUE(create);
        ViscometerGroupArray* array = m_groups.get();
        create(&array);
    }
    void TearDown() override {
        for (ui::CMDIChildWnd* child : m_mainFrame->MDIGetChildren())
            child->DestroyWindow();
        coretest::deleteClosedWidgets();
        m_groups.reset();
        ORVANTA_CMN::GetPortManager().closePort(L"sLX41");
        UiTest::TearDown();
        HVXCMN::setProcessClock(nullptr);
        platform::modules::setModuleFolder({});
    }
    void savePicture(ui::CWnd& window, const std::string& name) {
        const std::filesystem::path folder = ORVANTA_ARTIFACT_DIR;
        std::filesystem::create_directories(folder);
        ui::saveWindowImage(window, (folder / name).string());
    }

    std::shared_ptr<HVXCMN::ManualClock> m_clock = std::make_shared<HVXCMN::ManualClock>();
    std::unique_ptr<ViscometerGroupArray> m_groups = std::make_unique<ViscometerGroupArray>();
    platform::modules::Module m_module{};
};

TEST_F(ModuleEndToEndTest, TheSimulatedGroupMeasuresATrayOfThreeIntoTheDatabase) {
    ASSERT_EQ(m_groups->GetSize(), 1);
    ViscometerGroup* group = m_groups->GetAt(0);
    ASSERT_EQ(group->getViscometerCount(), 2);
    auto* instrument = dynamic_cast<CTrayViscometer*>(group->getInstrumentForTray(0));
    ASSERT_TRUE(instrument);
    const std::vector<C_Viscometer*> drivers{instrument};
    ASSERT_TRUE(test::RunVirtualTime(*m_clock, 600s, [&] {
        return (instrument->GetStatusFlags() & CTrayViscometer::kStatusReady) != 0;
    })) << "the simulated instrument never became ready";

    group->view(0, true);
    auto* frame = dynamic_cast<CMultiViewWatcherFrame*>(group->getFrame());
    ASSERT_TRUE(frame);
    {
        TrayOfSampleActions& tray = instrument->Tray(0);
        std::lock_guard lock(tray.Lock());
        for (int row = 0; row < 3; ++row) {
            std::unique_ptr<Action> action(instrument->createActionByName(L"Measure Viscosity Action"));
            action->setSampleID(L"oil " + std::to_wstring(row + 1));
            tray.Replace(row, std::move(action));
        }
    }
    instrument->executeTray(0, frame);
    const bool done = test::RunVirtualTime(*m_clock, 6h, [&] {
        QCoreApplication::processEvents();
        return SampleRows() >= 3 && !instrument->trayAvailableToAbort(0);
    });
    EXPECT_TRUE(done) << SampleRows() << " valid rows";
    EXPECT_EQ(SampleRows(), 3);
    QCoreApplication::processEvents();
    savePicture(*frame, "lx41_module_tray_manager.png");
    frame->switchView(false);
    coretest::deleteClosedWidgets();
    QCoreApplication::processEvents();
    savePicture(*frame, "lx41_module_machine_status.png");
}

} // namespace
} // namespace LX_41
