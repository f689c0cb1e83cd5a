// The built TLX-40 module loaded by name, as the core loads it, with "Simulate" on: the simulated
// group of two TLX-40s found with the TLX-40's drivers, a tray on each side of one instrument
// measured into a real samples.mdb at the single bath's temperature, and the group window rendered
// to build-test/artifacts. Everything runs on one manual process clock.

#include "appcore/frames/CMultiViewWatcherFrame.h"
#include "appcore/instruments/InstrumentModule.h"
#include "appcore/instruments/ViscometerGroup.h"
#include "appcore/instruments/ViscometerGroupArray.h"
#include "appcore/tests/ArchiveTestSupport.h"
#include "appcore/tests/CoreTestEnvironment.h"
#include "appcore/tests/CoreUiTestSupport.h"
#include "framework/InterimPortManager.h"
#include "hvxports/IPortManager.h"
#include "legacy/driver/tests/LegacyTestPeer.h"
#include "legacy/tlx40/CTlx40Viscometer.h"
#include "platform/system/Modules.h"
#include "platform/system/Registry.h"
#include "platform/ui/TestSupport.h"
#include "utilities/ManualClock.h"
#include "utilities/ProcessClock.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <filesystem>

namespace LX_40 {
namespace {

using namespace std::chrono_literals;
namespace ui = platform::ui;

// Valid rows: (tube serial, temperature).
std::vector<std::pair<std::string, double>> ValidRows() {
    auto connection = archivetest::TestHome::instance().open();
    platform::database::Statement rows(
        connection, "SELECT Tray, \"Average Temperature\" FROM Samples WHERE Valid <> 0 ORDER BY Tray");
    std::vector<std::pair<std::string, double>> found;
    while (rows.step())
        found.emplace_back(rows.columnText(0), rows.columnDouble(1));
    return found;
}

class Lx40ModuleEndToEndTest : public coretest::UiTest {
protected:
    void SetUp() override {
        archivetest::TestHome::instance().recreateDatabase();
        UiTest::SetUp();
        HVXCMN::setProcessClock(m_clock);
        namespace reg = platform::registry;
        ASSERT_EQ(reg::writeDword(reg::kLocalMachine, L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0\\Instruments\\LX40",
                                  L"Simulate", 1),
                  reg::kSuccess);
        platform::modules::setModuleFolder(coretest::outputFolder());
        m_module = platform::modules::load(std::wstring_view(L"LX40.dll"));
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
        ORVANTA_CMN::GetPortManager().closePort(L"sLX40");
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

TEST_F(Lx40ModuleEndToEndTest, TheSimulatedGroupMeasuresATrayOnEachSideIntoTheDatabase) {
    ASSERT_EQ(m_groups->GetSize(), 1);
    ViscometerGroup* group = m_groups->GetAt(0);
    EXPECT_EQ(group->getType(), L"LX40");
    ASSERT_EQ(group->getViscometerCount(), 2);
    auto* instrument = dynamic_cast<CTlx40Viscometer*>(group->getInstrumentForTray(0));
    ASSERT_TRUE(instrument) << "the group's drivers are the TLX-40's";
    EXPECT_EQ(instrument->getType(), L"LX40");
    ASSERT_TRUE(LX_41::test::RunVirtualTime(*m_clock, 900s, [&] {
        LX_41::InstrumentStatus status;
        instrument->GetStatusSnapshot(status);
        return (status.statusFlags & LX_41::CTrayViscometer::kStatusReady) != 0 &&
               status.bathTemperatureReading[0] == 4000;
    })) << "the simulated instrument never became ready at 40.00";

    group->view(0, true);
    auto* frame = dynamic_cast<CMultiViewWatcherFrame*>(group->getFrame());
    ASSERT_TRUE(frame);
    for (int side : {0, 1}) {
        LX_41::TrayOfSampleActions& tray = instrument->Tray(side);
        std::lock_guard lock(tray.Lock());
        std::unique_ptr<Action> action(instrument->createActionByName(L"Measure Viscosity Action"));
        action->setSampleID(L"oil " + std::to_wstring(side + 1));
        tray.Replace(0, std::move(action));
    }
    instrument->executeTray(0, frame);
    instrument->executeTray(1, frame);
    const bool done = LX_41::test::RunVirtualTime(*m_clock, 6h, [&] {
        QCoreApplication::processEvents();
        return ValidRows().size() >= 2 && !instrument->trayAvailableToAbort(0) &&
               !instrument->trayAvailableToAbort(1);
    });
    EXPECT_TRUE(done) << ValidRows().size() << " valid rows";
    const auto rows = ValidRows();
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& row : rows)
        EXPECT_DOUBLE_EQ(row.second, 40.0) << "tube " << row.first << ": the one bath's temperature";
    QCoreApplication::processEvents();
    savePicture(*frame, "lx40_module_tray_manager.png");
    frame->switchView(false);
    coretest::deleteClosedWidgets();
    QCoreApplication::processEvents();
    savePicture(*frame, "lx40_module_machine_status.png");
}

} // namespace
} // namespace LX_40
