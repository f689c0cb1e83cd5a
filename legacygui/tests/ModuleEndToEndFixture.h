#pragma once

// The legacy modules' end-to-end fixture: the built module of a model (LX41, LX42, LX40) loaded by
// name, as the core loads it, with "Simulate" on for that model, so that it creates its simulated
// group ("s" + model) on one manual process clock and a real samples.mdb. A test fills trays,
// runs them in virtual time and renders the group window to build-test/artifacts.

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
#include <string>
#include <utility>
#include <vector>

namespace LX_41::test {

// The valid rows of samples.mdb by tube: (tube serial, average temperature).
inline std::vector<std::pair<std::string, double>> ValidRows() {
    auto connection = archivetest::TestHome::instance().open();
    platform::database::Statement rows(
        connection, "SELECT Tray, \"Average Temperature\" FROM Samples WHERE Valid <> 0 ORDER BY Tray");
    std::vector<std::pair<std::string, double>> found;
    while (rows.step())
        found.emplace_back(rows.columnText(0), rows.columnDouble(1));
    return found;
}

class ModuleEndToEndFixture : public coretest::UiTest {
protected:
    explicit ModuleEndToEndFixture(std::wstring model) : m_model(std::move(model)) {}

    void SetUp() override {
        archivetest::TestHome::instance().recreateDatabase();
        UiTest::SetUp();
        HVXCMN::setProcessClock(m_clock);
        namespace reg = platform::registry;
        ASSERT_EQ(reg::writeDword(reg::kLocalMachine, L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0\\Instruments\\" + m_model,
                                  L"Simulate", 1),
                  reg::kSuccess);
        platform::modules::setModuleFolder(coretest::outputFolder());
        m_module = platform::modules::load(std::wstring_view(m_model + L".dll"));
        ASSERT_TRUE(m_module) << platform::modules::lastError();
        auto* create = reinterpret_cast<APPCORE::CreateInstrumentsFunction*>(
            platform::modules::symbol(m_module, APPCORE::kCreateInstrumentsExport));
        ASSERT_TRUE(create);
        ViscometerGroupArray* array = m_groups.get();
        create(&array);
    }
    void TearDown() override {
        for (platform::ui::CMDIChildWnd* child : m_mainFrame->MDIGetChildren())
            child->DestroyWindow();
        coretest::deleteClosedWidgets();
        m_groups.reset();
        EXPECT_TRUE(ClosePortWhenSent(*m_clock, L"s" + m_model));
        UiTest::TearDown();
        HVXCMN::setProcessClock(nullptr);
        platform::modules::setModuleFolder({});
    }

    // The module's one group, of two instruments of its model; null (with a failure) otherwise.
    ViscometerGroup* Group() {
        EXPECT_EQ(m_groups->GetSize(), 1);
        if (m_groups->GetSize() != 1)
            return nullptr;
        ViscometerGroup* group = m_groups->GetAt(0);
        EXPECT_EQ(group->getType(), m_model);
        EXPECT_EQ(group->getViscometerCount(), 2);
        return group->getViscometerCount() == 2 ? group : nullptr;
    }
    // Deletes the groups, as the instrument manager's shutdown does.
    void DeleteGroups() { m_groups.reset(); }
    // The group window, opened on the tray manager.
    CMultiViewWatcherFrame* OpenGroupWindow(ViscometerGroup& group) {
        group.view(0, true);
        auto* frame = dynamic_cast<CMultiViewWatcherFrame*>(group.getFrame());
        EXPECT_TRUE(frame);
        return frame;
    }
    // A measure action for the sample `id` in a tray position.
    static void PutSample(CTrayViscometer& instrument, int tray, int row, const std::wstring& id) {
        TrayOfSampleActions& actions = instrument.Tray(tray);
        std::lock_guard lock(actions.Lock());
        std::unique_ptr<Action> action(instrument.createActionByName(L"Measure Viscosity Action"));
        action->setSampleID(id);
        actions.Replace(row, std::move(action));
    }
    // Runs virtual time, with the window's events, until `rows` valid rows are stored and none of
    // the trays runs any more; false when six hours do not get there. samples.mdb is read every few
    // seconds of instrument time.
    bool RunUntilStored(CTrayViscometer& instrument, std::vector<int> trays, std::size_t rows) {
        VirtualInterval look(*m_clock, std::chrono::seconds(5));
        return RunVirtualTime(*m_clock, std::chrono::hours(6), [&] {
            QCoreApplication::processEvents();
            if (!look.due() || ValidRows().size() < rows)
                return false;
            for (int tray : trays)
                if (instrument.trayAvailableToAbort(tray))
                    return false;
            return true;
        });
    }
    // The tray manager and the machine status of the group window as <prefix>_module_*.png.
    void SavePictures(CMultiViewWatcherFrame& frame, const std::string& prefix) {
        QCoreApplication::processEvents();
        SavePicture(frame, prefix + "_module_tray_manager.png");
        frame.switchView(false);
        coretest::deleteClosedWidgets();
        QCoreApplication::processEvents();
        SavePicture(frame, prefix + "_module_machine_status.png");
    }

    std::shared_ptr<HVXCMN::ManualClock> m_clock = std::make_shared<HVXCMN::ManualClock>();

private:
    static void SavePicture(platform::ui::CWnd& window, const std::string& name) {
        const std::filesystem::path folder = ORVANTA_ARTIFACT_DIR;
        std::filesystem::create_directories(folder);
        platform::ui::saveWindowImage(window, (folder / name).string());
    }

    const std::wstring m_model;
    std::unique_ptr<ViscometerGroupArray> m_groups = std::make_unique<ViscometerGroupArray>();
    platform::modules::Module m_module{};
};

} // namespace LX_41::test
