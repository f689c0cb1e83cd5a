// The built module loaded by name, as the core loads it, with "Simulate" on: the simulated MiniLX
// (a polymer build) found in its group and brought to ready by its driver, a tray of a kinematic
// measurement, a check standard, a solvent blank and a polymer solution run as the Run button runs
// it into a real samples.mdb, the group window rendered to build-test/artifacts in English and
// Russian, and a tray saved by Save IDs and brought back by Restore IDs through samples.mdb.
// Everything runs on one manual process clock.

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
#include "minilx/actions/CTrayViscometer.h"
#include "minilx/actions/CViscAction.h"
#include "minilx/actions/MiniLXActions.h"
#include "minilx/driver/C_Viscometer.h"
#include "minilx/simulator/SimulatedPolymer.h"
#include "platform/system/Modules.h"
#include "platform/system/Registry.h"
#include "platform/system/Resources.h"
#include "platform/ui/TestSupport.h"
#include "utilities/ManualClock.h"
#include "utilities/ProcessClock.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace MINI_LX {
namespace {

using namespace std::chrono_literals;
namespace reg = platform::registry;
namespace ui = platform::ui;

constexpr const wchar_t* kModuleKey = L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0\\Instruments\\MiniLX";

struct Row {
    std::string description, blank;
    std::int64_t valid = -1;
    double viscosity = 0, known = 0, t = 0, c = 0, e = 0, density = 0;
    // The blank a polymer row was measured against: efflux time, C, E and density.
    double tb = 0, cb = 0, eb = 0, db = 0;
};

std::vector<Row> Rows() {
    auto connection = archivetest::TestHome::instance().open();
    platform::database::Statement statement(
        connection, "SELECT Description, Valid, \"Average Viscosity\", \"Known Viscosity\", \"Average Datum\", "
                    "\"Constant 1\", \"Constant 2\", Density, \"Constant 11\", \"Constant 12\", \"Constant 13\", "
                    "\"Constant 14\", \"Spare String 1\" FROM Samples ORDER BY Cup");
    std::vector<Row> rows;
    while (statement.step()) {
        Row row;
        row.description = statement.columnText(0);
        row.valid = statement.columnInt64(1);
        row.viscosity = statement.columnDouble(2);
        row.known = statement.columnDouble(3);
        row.t = statement.columnDouble(4);
        row.c = statement.columnDouble(5);
        row.e = statement.columnDouble(6);
        row.density = statement.columnDouble(7);
        row.tb = statement.columnDouble(8);
        row.cb = statement.columnDouble(9);
        row.eb = statement.columnDouble(10);
        row.db = statement.columnDouble(11);
        row.blank = statement.columnText(12);
        rows.push_back(row);
    }
    return rows;
}

double KV(double c, double e, double t) { return c * t - e / (t * t); }

class ModuleEndToEndTest : public coretest::UiTest {
protected:
    void SetUp() override {
        archivetest::TestHome::instance().recreateDatabase();
        UiTest::SetUp();
        HVXCMN::setProcessClock(m_clock);
        ASSERT_EQ(reg::writeDword(reg::kLocalMachine, kModuleKey, L"Simulate", 1), reg::kSuccess);
        platform::modules::setModuleFolder(coretest::outputFolder());
        m_module = platform::modules::load(std::wstring_view(L"MiniLX.dll"));
        ASSERT_TRUE(m_module) << platform::modules::lastError();
        auto* create = reinterpret_cast<APPCORE::CreateInstrumentsFunction*>(
            platform::modules::symbol(m_module, APPCORE::kCreateInstrumentsExport));
        ASSERT_TRUE(create);
        ViscometerGroupArray* array = m_groups.get();
        create(&array);
    }
    void TearDown() override {
        closeWindow();
        m_groups.reset();
        EXPECT_TRUE(LX_41::test::ClosePortWhenSent(*m_clock, L"sMiniLX"));
        reg::writeDword(reg::kLocalMachine, kModuleKey, L"Simulate", 0);
        platform::resources::setLanguageOverride("");
        UiTest::TearDown();
        HVXCMN::setProcessClock(nullptr);
        platform::modules::setModuleFolder({});
    }
    void closeWindow() {
        for (ui::CMDIChildWnd* child : m_mainFrame->MDIGetChildren())
            child->DestroyWindow();
        coretest::deleteClosedWidgets();
    }
    // The group window as Main > View Instrument opens it, on its tray manager.
    CMultiViewWatcherFrame* openWindow(ViscometerGroup& group) {
        group.view(0, true);
        auto* frame = dynamic_cast<CMultiViewWatcherFrame*>(group.getFrame());
        if (frame)
            settle();
        return frame;
    }
    // A few seconds of the instrument's time with the window's queue served, so the views show it.
    void settle() {
        LX_41::test::RunVirtualTime(*m_clock, 3s, [] {
            QCoreApplication::processEvents();
            return false;
        });
        QCoreApplication::processEvents();
    }
    // The tray manager and the group's status window, in the language.
    void savePictures(CMultiViewWatcherFrame& frame, const std::string& language) {
        const std::filesystem::path folder = ORVANTA_ARTIFACT_DIR;
        std::filesystem::create_directories(folder);
        ui::saveWindowImage(frame, (folder / ("minilx_module_tray_manager_" + language + ".png")).string());
        frame.switchView(false);
        coretest::deleteClosedWidgets();
        settle();
        ui::saveWindowImage(frame, (folder / ("minilx_module_machine_status_" + language + ".png")).string());
        frame.switchView(true);
        coretest::deleteClosedWidgets();
        settle();
    }
    // The sample as the tray grid places it: the action first, its parameters from the instrument,
    // the user's values, then back into the instrument.
    void place(CTrayViscometer& instrument, int position, const std::wstring& name, const std::wstring& sample,
               const std::function<void(CViscAction&)>& values) {
        std::unique_ptr<Action> action(instrument.createActionByName(name));
        auto* visc = dynamic_cast<CViscAction*>(action.get());
        ASSERT_TRUE(visc) << position;
        visc->setSampleID(sample);
        std::lock_guard lock(instrument.Tray().Lock());
        instrument.Tray().Replace(position, std::move(action));
        visc->SyncWithInstrument(true);
        values(*visc);
        visc->SyncWithInstrument(false);
    }

    std::shared_ptr<HVXCMN::ManualClock> m_clock = std::make_shared<HVXCMN::ManualClock>();
    std::unique_ptr<ViscometerGroupArray> m_groups = std::make_unique<ViscometerGroupArray>();
    platform::modules::Module m_module{};
};

TEST_F(ModuleEndToEndTest, TheSimulatedMiniLXRunsATrayOfKinematicAndPolymerSamplesIntoTheDatabase) {
    ASSERT_EQ(m_groups->GetSize(), 1);
    ViscometerGroup* group = m_groups->GetAt(0);
    EXPECT_EQ(group->getType(), L"MiniLX");
    ASSERT_EQ(group->getViscometerCount(), 1);
    auto* instrument = dynamic_cast<CTrayViscometer*>(group->getInstrumentForTray(0));
    ASSERT_TRUE(instrument);
    ASSERT_TRUE(LX_41::test::RunVirtualTime(*m_clock, 300s, [&] {
        return (instrument->GetInstrumentStatus() & C_Viscometer::kStatusReady) != 0;
    })) << "the simulated MiniLX never came ready";
    // The simulated MiniLX is a polymer build: its sample menu offers the polymer actions.
    ASSERT_TRUE(MenuModel::Of(*instrument).polymer);

    place(*instrument, 0, L"Measure Viscosity Action", L"diesel 7", [](CViscAction&) {});
    place(*instrument, 1, L"Check Standard", L"standard N3", [](CViscAction& a) {
        a.Param<double>(L"KnownKV")->value = 3.0;
    });
    place(*instrument, 2, L"miniPX Measure Polymer Solvent Blank Action", L"Toluene", [](CViscAction& a) {
        a.Param<double>(L"Density")->value = 0.867;
    });
    place(*instrument, 3, L"miniPX Measure Polymer Viscosity Action", L"PS 1", [](CViscAction& a) {
        a.Param<std::wstring>(L"BlankLastUsed")->value = L"Toluene";
        a.Param<double>(L"Concentration")->value = 0.5;
        a.Param<double>(L"Density")->value = 0.87;
    });

    // The filled tray as a user sees it, in each language.
    for (const char* language : {"en", "ru"}) {
        SCOPED_TRACE(language);
        platform::resources::setLanguageOverride(language);
        CMultiViewWatcherFrame* frame = openWindow(*group);
        ASSERT_TRUE(frame);
        savePictures(*frame, language);
        closeWindow();
    }
    platform::resources::setLanguageOverride("en");

    // Run, as the tray manager's button runs the group's trays with its window watching.
    CMultiViewWatcherFrame* frame = openWindow(*group);
    ASSERT_TRUE(frame);
    ASSERT_TRUE(instrument->trayAvailableToRun(0));
    group->executeTrays(frame);
    // The tray waits at its end until the user resumes it. samples.mdb is read every few seconds of
    // instrument time.
    LX_41::test::VirtualInterval look(*m_clock, 5s);
    ASSERT_TRUE(LX_41::test::RunVirtualTime(*m_clock, 6h, [&] {
        QCoreApplication::processEvents();
        return look.due() && Rows().size() >= 4 && instrument->trayAvailableToResume(0);
    })) << Rows().size() << " rows";
    group->resumeTrays();
    ASSERT_TRUE(LX_41::test::RunVirtualTime(*m_clock, 60s, [&] {
        QCoreApplication::processEvents();
        return !instrument->trayAvailableToAbort(0);
    }));

    const std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), 4u);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.description);
        EXPECT_EQ(row.valid, 1);
        EXPECT_GT(row.t, 0.0);
    }
    // Kinematic rows: KV = C t - E/t², with the tube's constants and the mean flow time, about the
    // simulated sample's 3 mm²/s.
    for (const Row& row : {rows[0], rows[1]}) {
        SCOPED_TRACE(row.description);
        EXPECT_NEAR(row.viscosity, KV(row.c, row.e, row.t), 1e-6);
        EXPECT_NEAR(row.viscosity, 3.0, 0.01);
    }
    EXPECT_EQ(rows[0].description, "diesel 7");
    EXPECT_EQ(rows[1].description, "standard N3");
    EXPECT_EQ(rows[1].known, 3.0);
    // The blank row carries no viscosity of its own; the solution's relative viscosity is its
    // dynamic viscosity against the blank's, each density taken once.
    const Row &blank = rows[2], &solution = rows[3];
    EXPECT_EQ(blank.description, "Toluene");
    EXPECT_EQ(blank.viscosity, -1);
    EXPECT_EQ(blank.density, 0.867);
    EXPECT_EQ(solution.description, "PS 1");
    EXPECT_EQ(solution.blank, "Toluene");
    EXPECT_NEAR(solution.tb, blank.t, 1e-6);
    EXPECT_NEAR(solution.db, 0.867, 1e-9);
    EXPECT_NEAR(solution.viscosity,
                solution.density * KV(solution.c, solution.e, solution.t) /
                    (solution.db * KV(solution.cb, solution.eb, solution.tb)),
                1e-6);
    // The lab poured a solution of its polymer at 0.5 g/dL: it drains that much longer than the blank.
    EXPECT_NEAR(solution.viscosity, 0.87 / 0.867 * SimulatedPolymer().RelativeViscosity(0.5), 0.01);
}

// Each line of the tray: its action's name and state (kind, sample identifier and parameters).
std::vector<std::pair<std::wstring, std::wstring>> TrayLines(CTrayViscometer& instrument) {
    std::vector<std::pair<std::wstring, std::wstring>> lines;
    LX_41::TrayOfSampleActions& tray = instrument.Tray();
    std::lock_guard lock(tray.Lock());
    for (int i = 0; i < tray.GetSize(); ++i)
        lines.emplace_back(tray.GetAt(i)->getName(), tray.GetAt(i)->getState());
    return lines;
}

// Save IDs, then Restore IDs, as the tray manager's buttons run them: the group configuration
// dialog stores the tray under a name in samples.mdb and loads it back over a tray that was
// changed meanwhile; every line returns with its kind, identifier and parameters.
TEST_F(ModuleEndToEndTest, SaveIdsThenRestoreIdsBringsTheSavedTrayBack) {
    // The group configuration dialog: its name box and the box of the first instrument.
    constexpr unsigned kArchiveDialog = 3082;
    constexpr int kNameBox = 3010, kFirstInstrumentBox = 9000;
    ASSERT_EQ(m_groups->GetSize(), 1);
    ViscometerGroup* group = m_groups->GetAt(0);
    auto* instrument = dynamic_cast<CTrayViscometer*>(group->getInstrumentForTray(0));
    ASSERT_TRUE(instrument);
    ASSERT_TRUE(LX_41::test::RunVirtualTime(*m_clock, 300s, [&] {
        return (instrument->GetInstrumentStatus() & C_Viscometer::kStatusReady) != 0;
    }));
    place(*instrument, 0, L"Measure Viscosity Action", L"diesel 7", [](CViscAction&) {});
    place(*instrument, 1, L"miniPX Measure Polymer Solvent Blank Action", L"Toluene", [](CViscAction& a) {
        a.Param<double>(L"Density")->value = 0.867;
    });
    place(*instrument, 2, L"miniPX Measure Polymer Viscosity Action", L"PS 0.4", [](CViscAction& a) {
        a.Param<std::wstring>(L"BlankLastUsed")->value = L"Toluene";
        a.Param<double>(L"Concentration")->value = 0.4;
        a.Param<double>(L"Density")->value = 0.87;
        a.Param<double>(L"ARVFactor")->value = 0.28;
    });
    const auto saved = TrayLines(*instrument);

    bool saving = true;
    int shown = 0;
    m_dialogScript = [&](ui::ModalRequest& request) {
        if (request.templateId != kArchiveDialog || request.round > 0)
            return int(ui::IDCANCEL);
        ++shown;
        if (saving)
            request.window->SetDlgItemText(kNameBox, L"Weekly");
        request.window->CheckDlgButton(kFirstInstrumentBox, ui::BST_CHECKED);
        return int(ui::IDOK);
    };
    group->saveConfiguration();
    EXPECT_EQ(instrument->getSettingsName(), L"Weekly:1");

    // Changed meanwhile: another sample in the first line, the solution's concentration, a line more.
    place(*instrument, 0, L"Check Standard", L"standard N3", [](CViscAction& a) {
        a.Param<double>(L"KnownKV")->value = 3.0;
    });
    place(*instrument, 2, L"miniPX Measure Polymer Viscosity Action", L"PS 0.4", [](CViscAction& a) {
        a.Param<double>(L"Concentration")->value = 0.6;
    });
    place(*instrument, 3, L"Measure Viscosity Action", L"diesel 8", [](CViscAction&) {});
    ASSERT_NE(TrayLines(*instrument), saved);

    saving = false;
    group->restoreConfiguration();
    EXPECT_EQ(shown, 2);
    EXPECT_TRUE(m_messages.empty()) << (m_messages.empty() ? "" : QString::fromStdWString(m_messages[0]).toStdString());
    const auto restored = TrayLines(*instrument);
    ASSERT_EQ(restored.size(), saved.size());
    for (std::size_t i = 0; i < saved.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(QString::fromStdWString(restored[i].first).toStdString(),
                  QString::fromStdWString(saved[i].first).toStdString());
        EXPECT_EQ(QString::fromStdWString(restored[i].second).toStdString(),
                  QString::fromStdWString(saved[i].second).toStdString());
    }
    LX_41::TrayOfSampleActions& tray = instrument->Tray();
    std::lock_guard lock(tray.Lock());
    auto* solution = dynamic_cast<CViscAction*>(tray.GetAt(2));
    ASSERT_TRUE(solution);
    EXPECT_EQ(solution->getSampleID(), L"PS 0.4");
    EXPECT_EQ(solution->Param<double>(L"Concentration")->value, 0.4);
    EXPECT_EQ(solution->Param<std::wstring>(L"BlankLastUsed")->value, L"Toluene");
}

// The tray measuring one sample, started from the group window, which watches it.
class WatchedRunTest : public ModuleEndToEndTest {
protected:
    void StartWatchedRun() {
        ASSERT_EQ(m_groups->GetSize(), 1);
        m_group = m_groups->GetAt(0);
        m_instrument = dynamic_cast<CTrayViscometer*>(m_group->getInstrumentForTray(0));
        ASSERT_TRUE(m_instrument);
        ASSERT_TRUE(LX_41::test::RunVirtualTime(*m_clock, 300s, [&] {
            return (m_instrument->GetInstrumentStatus() & C_Viscometer::kStatusReady) != 0;
        })) << "the simulated MiniLX never came ready";
        place(*m_instrument, 0, L"Measure Viscosity Action", L"diesel 7", [](CViscAction&) {});
        m_frame = openWindow(*m_group);
        ASSERT_TRUE(m_frame);
        m_group->executeTrays(m_frame);
        ASSERT_TRUE(LX_41::test::RunVirtualTime(*m_clock, 600s, [&] {
            QCoreApplication::processEvents();
            LX_41::TrayOfSampleActions& tray = m_instrument->Tray();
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
    m_groups.reset();
}

} // namespace
} // namespace MINI_LX
