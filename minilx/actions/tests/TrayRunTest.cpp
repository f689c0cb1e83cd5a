// The MiniLX's tray runs on the simulated lab MiniLX in virtual time, storing into a real
// samples.mdb, and its instrument settings text. A program of its own: it points the process's data
// folder and database thread at a test database.

#include "appcore/instruments/TrayRunDetails.h"
#include "appcore/instruments/TrayWatcher.h"
#include "appcore/tests/ArchiveTestSupport.h"
#include "framework/InterimPortManager.h"
#include "legacy/actions/tests/ResumeSupport.h"
#include "legacy/driver/tests/LegacyTestPeer.h"
#include "legacy/simulator/SimulatedPortDevice.h"
#include "minilx/actions/CCheckViscAction.h"
#include "minilx/actions/CMeasureViscAction.h"
#include "minilx/actions/CMiniLXAction.h"
#include "minilx/actions/CNullAction.h"
#include "minilx/actions/CInstrSettingsActions.h"
#include "minilx/actions/CTrayViscometer.h"
#include "minilx/actions/MiniLXActions.h"
#include "minilx/actions/TestStateMachines.h"
#include "minilx/simulator/SimulatedLab.h"
#include "minilx/simulator/SimulatedViscometer.h"
#include "utilities/StringUtilities.h"
#include "viscocommon/ActionException.h"
#include "viscocommon/ExceptionInfo.h"
#include "viscocommon/InvalidException.h"

#include "minilx/actions/tests/SimulatedMiniLXSetup.h"
#include <gtest/gtest.h>

namespace MINI_LX {
namespace {

using namespace std::chrono_literals;
using Busy = CMiniLXAction::BusyFlag;

struct Row {
    std::wstring description;
    double viscosity = 0, known = 0, datum = 0, c = 0, e = 0;
    std::int64_t valid = -1, cup = 0;
};

std::vector<Row> Rows() {
    auto connection = archivetest::TestHome::instance().open();
    platform::database::Statement statement(
        connection, "SELECT Description, \"Average Viscosity\", \"Known Viscosity\", \"Average Datum\", Valid, "
                    "Cup, \"Constant 1\", \"Constant 2\" FROM Samples ORDER BY Timestamp");
    std::vector<Row> rows;
    while (statement.step()) {
        const std::string text = statement.columnText(0);
        Row row;
        row.description.assign(text.begin(), text.end());
        row.viscosity = statement.columnDouble(1);
        row.known = statement.columnDouble(2);
        row.datum = statement.columnDouble(3);
        row.valid = statement.columnInt64(4);
        row.cup = statement.columnInt64(5);
        row.c = statement.columnDouble(6);
        row.e = statement.columnDouble(7);
        rows.push_back(row);
    }
    return rows;
}

// The rows go to the test samples.mdb; one store can be held (ResumeSupport.h).
class Services : public LX_41::test::HeldStore<LX_41::test::RecordingServices> {
public:
    explicit Services(HVXCMN::ManualClock& clock) : HeldStore(clock, true) {}
    void informationBeep() override { ++beeps; }
    std::atomic<int> beeps{0};
};

class Watcher : public TrayWatcher {
public:
    void trayStarted(int) override { ++started; }
    void trayFinished(int) override { ++finished; }
    void sampleFinished(int, int paused) override {
        std::lock_guard lock(m_mutex);
        pauses.push_back(paused);
    }
    void sampleStarted(int, int sample) override {
        std::lock_guard lock(m_mutex);
        begun.push_back(sample);
    }
    void sampleStatus(int, int, std::wstring) override {}
    void sampleUpdated(int, int sample) override {
        std::lock_guard lock(m_mutex);
        updated.push_back(sample);
    }
    std::vector<int> Begun() {
        std::lock_guard lock(m_mutex);
        return begun;
    }
    std::vector<int> Updated() {
        std::lock_guard lock(m_mutex);
        return updated;
    }
    std::atomic<int> started{0}, finished{0};

private:
    std::mutex m_mutex;
    std::vector<int> begun, updated, pauses;
};

class TrayRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        archivetest::TestHome::instance().recreateDatabase();
        static int port = 0;
        m_port = L"sMLXT" + std::to_wstring(++port);
        const LX_41::ViscometerSetup setup = test::SimulatedMiniLXSetup(m_port, m_clock, m_services, m_simulator);
        m_driver = CTrayViscometer::Create(setup);
        m_driver->SetPromptHandler([](unsigned, bool) {});
        {
            std::lock_guard lock(m_driver->Data());
            std::lock_guard tubeLock(m_driver->Data().tube);
            m_driver->Data().tube.serialNumber = L"T-17";
            m_driver->Data().tube.noWaitAtTrayEnd = true;
        }
        ASSERT_TRUE(Run(120s, [&] { return m_driver->trayAvailableToRun(0); }));
    }
    void TearDown() override {
        m_driver.reset();
        ORVANTA_CMN::GetPortManager().closePort(m_port);
    }
    bool Run(std::chrono::seconds span, const std::function<bool()>& done = {}) {
        return LX_41::test::RunVirtualTime(*m_clock, span, done);
    }
    // Puts a named action with that sample identifier in the position.
    void Place(int position, const std::wstring& name, const std::wstring& sample) {
        std::unique_ptr<Action> action(m_driver->createActionByName(name));
        action->setSampleID(sample);
        std::lock_guard lock(m_driver->Tray().Lock());
        m_driver->Tray().Replace(position, std::move(action));
    }
    std::vector<std::wstring> TrayNames() {
        std::vector<std::wstring> names;
        std::lock_guard lock(m_driver->Tray().Lock());
        for (int i = 0; i < m_driver->Tray().GetSize(); ++i)
            names.push_back(m_driver->Tray().GetAt(i)->getName());
        return names;
    }
    bool Busy(std::size_t flag) { return m_driver->IsBusy(flag); }
    void SetTube(const std::function<void(ViscometerSettings&)>& change) {
        std::lock_guard lock(m_driver->Data());
        std::lock_guard tubeLock(m_driver->Data().tube);
        change(m_driver->Data().tube);
    }

    std::wstring m_port;
    std::shared_ptr<HVXCMN::ManualClock> m_clock = std::make_shared<HVXCMN::ManualClock>();
    LX_41::test::VirtualPorts m_ports{m_clock};
    std::shared_ptr<Services> m_services = std::make_shared<Services>(*m_clock);
    std::unique_ptr<CTrayViscometer> m_driver;
    SimulatedViscometer* m_simulator = nullptr; // the port's, built when the driver opens it
    Watcher m_watcher;
};

TEST_F(TrayRunTest, ATrayOfAMeasurementAndACheckStandardRunsToItsEndIntoTheArchive) {
    const std::vector<std::wstring> empty = TrayNames();
    ASSERT_FALSE(empty.empty());
    Place(0, L"Measure Viscosity Action", L"diesel 7");
    Place(1, L"Check Standard", L"standard 3");
    m_driver->executeTray(0, &m_watcher);
    EXPECT_TRUE(Busy(Busy::kTrayRun));
    try {
        m_driver->executeTray(0, &m_watcher);
        ADD_FAILURE() << "a second run of a running tray";
    } catch (const ActionException& error) {
        EXPECT_EQ(error.getInfo().reason, L"Tray 1 is already in use.") << "trays are counted from 1";
    }
    ASSERT_TRUE(Run(7200s, [&] { return m_watcher.finished == 1; }));
    ASSERT_TRUE(Run(60s, [&] { return !Busy(Busy::kTrayRun); }));

    EXPECT_EQ(m_watcher.started, 1);
    // The empty rest of the tray is not walked.
    EXPECT_EQ(m_watcher.Updated(), (std::vector<int>{0, 1}));
    EXPECT_EQ(TrayNames(), empty);
    EXPECT_FALSE(Busy(Busy::kTrayPaused));
    const std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.description.begin(), row.description.end()));
        EXPECT_EQ(row.valid, 1);
        // KV = C t - E / t², with the tube's constants and the mean flow time.
        EXPECT_NEAR(row.viscosity, row.c * row.datum - row.e / (row.datum * row.datum), 1e-6);
        EXPECT_NEAR(row.viscosity, 3.0, 0.01);
    }
    EXPECT_EQ(rows[0].cup, 1);
    EXPECT_EQ(rows[1].cup, 2);
}

TEST_F(TrayRunTest, PauseNowRunsTheSampleAgainAfterResumeAndAbortEndsTheRunOnce) {
    Place(0, L"Measure Viscosity Action", L"diesel 8");
    Place(1, L"Measure Viscosity Action", L"diesel 9");
    m_driver->executeTray(0, &m_watcher);
    // The motorised tray comes in first (position -1), then the first sample is tested.
    ASSERT_TRUE(Run(600s, [&] { return m_watcher.Begun().size() == 2 && m_driver->GetTubeStatus() != 0; }));
    m_driver->pauseTray(0, true);
    ASSERT_TRUE(Run(600s, [&] { return Busy(Busy::kTrayPaused); }));
    EXPECT_FALSE(m_driver->trayAvailableToPause(0));
    ASSERT_TRUE(Run(600s, [&] { return m_driver->trayAvailableToResume(0); }));
    m_driver->resumeTray(0);
    // The interrupted position begins again.
    ASSERT_TRUE(Run(600s, [&] { return m_watcher.Begun().size() == 3; }));
    EXPECT_EQ(m_watcher.Begun(), (std::vector<int>{-1, 0, 0}));
    EXPECT_FALSE(Busy(Busy::kTrayPaused));

    ASSERT_TRUE(Run(600s, [&] { return m_driver->trayAvailableToAbort(0); }));
    m_driver->abortTray(0);
    EXPECT_EQ(m_watcher.finished, 1);
    EXPECT_FALSE(Busy(Busy::kTrayRun));
    EXPECT_EQ(TrayNames()[0], CNullAction::GetActionName());
    // A new run owns the tray at once; the aborted worker's end never clears it.
    Watcher second;
    Place(0, L"Measure Viscosity Action", L"diesel 10");
    m_driver->executeTray(0, &second);
    Run(30s);
    EXPECT_TRUE(Busy(Busy::kTrayRun));
    EXPECT_EQ(m_watcher.finished, 1);
    m_driver->abortTray(0);
    EXPECT_EQ(second.finished, 1);
    EXPECT_TRUE(Rows().empty());
}

// A result the database cannot take, and the file beside it cannot either, is held in memory only: the
// tray does not begin its next sample until it is on disk, while the result's line says that it waits
// and the error monitor why the tray holds; once the row is safe the tray goes on by itself.
TEST_F(TrayRunTest, AResultHeldInMemoryOnlyHoldsTheNextSampleUntilItIsOnDisk) {
    SetTube([](ViscometerSettings& tube) { tube.drop.requiredDeterminations = tube.drop.maxDeterminations = 1; });
    Place(0, L"Measure Viscosity Action", L"A");
    Place(1, L"Measure Viscosity Action", L"B");
    m_services->rowsWait = true;
    m_services->inMemoryOnly = true;
    const std::wstring held = L"The result of sample 1 (A) waits to be stored: the disk of the database is full. It "
                              L"is held in memory only, so the tray does not begin its next sample until it is on "
                              L"disk; the tray then goes on by itself.";
    const auto told = [&] {
        const auto reports = m_services->reports();
        return std::count_if(reports.begin(), reports.end(), [&](const ExceptionInfo& info) {
            return info.reason == held && info.sample == 1 && info.sampleID == L"A";
        });
    };
    m_driver->executeTray(0, &m_watcher);
    ASSERT_TRUE(Run(7200s, [&] { return told() > 0; })) << "the hold is not told";
    ASSERT_TRUE(Run(600s)); // the washed tube waits
    EXPECT_EQ(m_watcher.Begun(), (std::vector<int>{-1, 0})) << "the next sample began";
    {
        std::lock_guard lock(m_driver->Tray().Lock());
        const std::wstring line = m_driver->Tray().GetAt(0)->getDescription();
        EXPECT_NE(line.find(LX_41::test::RecordingServices::kWhyRowsWait), std::wstring::npos)
            << HVXCMN::WStringToString(line);
    }

    m_services->inMemoryOnly = false; // the row is in the file beside the database
    ASSERT_TRUE(Run(7200s, [&] { return m_watcher.finished == 1; }));
    EXPECT_EQ(m_watcher.Begun(), (std::vector<int>{-1, 0, 1}));
    EXPECT_EQ(m_services->Rows(), (std::vector<std::wstring>{L"A", L"B"}));
    EXPECT_EQ(m_services->waitingRows(), 2u);
    EXPECT_EQ(told(), 1);
}

// While the interrupted worker still stores its row, the resumed run waits for it with no lock held;
// the row is in, so the sample is not measured again: its tube is washed and the next one follows.
TEST_F(TrayRunTest, PauseNowDuringAResultWriteThenResumeLeavesTheTrayFreeAndWashesOnceTheRowIsIn) {
    Place(0, L"Measure Viscosity Action", L"A");
    Place(1, L"Measure Viscosity Action", L"B");
    LX_41::test::TrayReports reports;
    LX_41::test::PauseNowDuringAStoreThenResume(*m_driver, m_driver->Tray(), *m_services, *m_clock, reports);
    EXPECT_EQ(m_services->Rows(), (std::vector<std::wstring>{L"A", L"B"}));
    EXPECT_EQ(reports.Reports(), (std::vector<std::string>{"paused", "resumed", "updated 0", "updated 1", "finished"}));
}

// Pause now anywhere from a result's store to the next sample's start: the sample whose row is in is
// not measured again, and its tube is washed before the next sample.
TEST_F(TrayRunTest, PauseNowFromAStoreToTheNextStartStoresEachSampleOnceAfterItsWash) {
    for (const wchar_t* event : {L"row A", L"status 0 Wash Solvent A - (1)", L"status 0 Final Air Dry", L"begun 1"}) {
        TearDown();
        m_services = std::make_shared<Services>(*m_clock);
        SetUp();
        if (HasFatalFailure())
            return;
        // One determination a sample: the steps after it are what matters here.
        SetTube([](ViscometerSettings& tube) { tube.drop.requiredDeterminations = tube.drop.maxDeterminations = 1; });
        Place(0, L"Measure Viscosity Action", L"A");
        Place(1, L"Measure Viscosity Action", L"B");
        LX_41::test::PauseNowAtThenResume(*m_driver, *m_services, *m_clock, event);
    }
}

// A wash aborted while it runs ends once, frees the instrument and leaves the tray's positions alone;
// a second run of a busy tray is refused in the user's tray numbers, counted from 1.
TEST_F(TrayRunTest, AnAbortedWashEndsOnceAndKeepsTheTray) {
    const auto refusedAsInUse = [](const std::function<void()>& start) {
        try {
            start();
        } catch (const ActionException& error) {
            return error.getInfo().reason == L"Tray 1 is already in use." && error.getInfo().tray == 1;
        }
        return false;
    };
    Place(0, L"Measure Viscosity Action", L"diesel 12");
    m_driver->washTray(0, &m_watcher);
    EXPECT_TRUE(refusedAsInUse([&] { m_driver->washTray(0, &m_watcher); })) << "a second wash of a washing tray";
    ASSERT_TRUE(Run(600s, [&] { return m_driver->trayAvailableToAbort(0); }));
    m_driver->abortTray(0);
    EXPECT_EQ(m_watcher.finished, 1);
    ASSERT_TRUE(Run(600s, [&] { return m_driver->trayAvailableToRun(0); })) << "the wash gives the instrument back";
    EXPECT_FALSE(m_driver->trayAvailableToAbort(0));
    EXPECT_EQ(m_watcher.finished, 1) << "told of the end once";
    EXPECT_EQ(TrayNames()[0], L"Measure Viscosity Action");

    m_driver->executeTray(0, &m_watcher);
    EXPECT_TRUE(refusedAsInUse([&] { m_driver->executeTray(0, &m_watcher); })) << "a second run of a running tray";
    m_driver->abortTray(0);
    EXPECT_EQ(m_watcher.finished, 2);
}

// While the motors move the user's Abort waits, but the end of the program still finds the run and
// aborts it: the watcher goes with the program.
TEST_F(TrayRunTest, ARunWhoseMotorsMoveIsStillUnderWayForTheEndOfTheProgram) {
    Place(0, L"Measure Viscosity Action", L"diesel 13");
    m_driver->executeTray(0, &m_watcher);
    ASSERT_TRUE(Run(600s, [&] { return m_driver->GetTubeStatus() == CTrayViscometer::kTubeStateMotorsMoving; }));
    EXPECT_FALSE(m_driver->trayAvailableToAbort(0));
    EXPECT_TRUE(trayRunUnderWay(*m_driver, 0));
    m_driver->abortTray(0);
    EXPECT_EQ(m_watcher.finished, 1);
    EXPECT_FALSE(trayRunUnderWay(*m_driver, 0));
}

TEST_F(TrayRunTest, AFinishedTrayWaitsForItsUserAndBeeps) {
    SetTube([](ViscometerSettings& tube) { tube.noWaitAtTrayEnd = false, tube.beepWhileWaiting = true; });
    Place(0, L"Measure Viscosity Action", L"diesel 11");
    m_driver->executeTray(0, &m_watcher);
    ASSERT_TRUE(Run(3600s, [&] { return m_watcher.Updated().size() == 1 && Busy(Busy::kTrayPaused); }));
    const int beeps = m_services->beeps;
    Run(10s);
    EXPECT_GE(m_services->beeps - beeps, 30);
    EXPECT_EQ(m_watcher.finished, 0);
    m_driver->resumeTray(0);
    ASSERT_TRUE(Run(60s, [&] { return m_watcher.finished == 1; }));
    EXPECT_EQ(Rows().size(), 1u);
}

TEST_F(TrayRunTest, TheSettingsTextRestoresTheTrayTheRecordAndTheMenuLevels) {
    Place(2, L"Check Standard", L"standard 4");
    {
        std::lock_guard lock(m_driver->Data());
        m_driver->Data().checkInterval = 33;
    }
    auto& config = *m_driver->GetActionSecurities(0);
    auto& service = *m_driver->GetActionSecurities(1);
    ASSERT_TRUE(config.SetAdjustableLevel(L"Test Configuration", 10));
    ASSERT_TRUE(service.SetAdjustableLevel(L"Calibrate Temperature", 100));
    const std::wstring text = m_driver->saveTray();
    // Model, name, record, heading, two lines a position, the simulation value, then one line per
    // Configure entry (11) and per Service entry (8, the motorised tray, simulation, polymer 2).
    const int positions = int(TrayNames().size());
    EXPECT_EQ(std::count(text.begin(), text.end(), L'\n'), 5 + 2 * positions + 11 + 12);
    EXPECT_EQ(text.substr(0, 7), L"MiniLX\n");

    auto reset = [&] {
        std::lock_guard lock(m_driver->Data());
        m_driver->Data().checkInterval = 5;
        config.SetLevel(L"Test Configuration", 50);
        service.SetLevel(L"Calibrate Temperature", 50);
    };
    auto levels = [&] {
        return std::pair(config.Level(L"Test Configuration").value_or(0), service.Level(L"Calibrate Temperature").value_or(0));
    };
    reset();
    m_driver->loadTray(0, L"LX41\n" + text.substr(7));
    {
        std::lock_guard lock(m_driver->Data());
        EXPECT_EQ(m_driver->Data().checkInterval, 5); // another model's text loads nothing
    }
    EXPECT_EQ(levels(), std::pair(50, 50));

    // One line short: the record and the tray, but not the menu levels.
    m_driver->loadTray(15, text.substr(0, text.size() - 4));
    EXPECT_EQ(levels(), std::pair(50, 50));
    {
        std::lock_guard lock(m_driver->Data());
        EXPECT_EQ(m_driver->Data().checkInterval, 33);
    }

    reset();
    Place(2, L"Null Action", L"");
    m_driver->loadTray(15, text);
    {
        std::lock_guard lock(m_driver->Data());
        EXPECT_EQ(m_driver->Data().checkInterval, 33);
    }
    EXPECT_EQ(levels(), std::pair(10, 100));
    {
        std::lock_guard lock(m_driver->Tray().Lock());
        EXPECT_EQ(m_driver->Tray().GetAt(2)->getName(), L"Check Standard");
        EXPECT_EQ(m_driver->Tray().GetAt(2)->getSampleID(), L"standard 4");
    }
    EXPECT_EQ(m_driver->saveTray(), text);

    // A damaged level keeps the current one; a text of the other simulation value keeps them all.
    auto lines = [](const std::wstring& whole) {
        std::vector<std::wstring> result;
        for (std::size_t start = 0, end; (end = whole.find(L'\n', start)) != std::wstring::npos; start = end + 1)
            result.push_back(whole.substr(start, end - start));
        return result;
    };
    auto join = [](const std::vector<std::wstring>& parts) {
        std::wstring whole;
        for (const auto& part : parts)
            whole += part + L'\n';
        return whole;
    };
    reset();
    service.SetLevel(L"MiniLX Set Bits Action", 100);
    auto damaged = lines(text);
    damaged.back() = L"70"; // the last Service entry: the output bits
    m_driver->loadTray(0, join(damaged));
    EXPECT_EQ(levels(), std::pair(10, 100));
    EXPECT_EQ(service.Level(L"MiniLX Set Bits Action"), 100);
    reset();
    auto otherSimulation = lines(text);
    std::wstring& simulation = otherSimulation[otherSimulation.size() - 11 - 12 - 1];
    ASSERT_EQ(simulation, L"1");
    simulation = L"0";
    m_driver->loadTray(0, join(otherSimulation));
    EXPECT_EQ(levels(), std::pair(50, 50));
}

TEST_F(TrayRunTest, SampleActionsByIndexAndByName) {
    // The simulated MiniLX is a polymer model: measure and check stand at 4 and 5.
    EXPECT_EQ(std::unique_ptr<Action>(m_driver->createSampleAction(4))->getName(), L"Measure Viscosity Action");
    EXPECT_EQ(std::unique_ptr<Action>(m_driver->createSampleAction(5))->getName(), L"Check Standard");
    EXPECT_EQ(std::unique_ptr<Action>(m_driver->createSampleAction(0))->getName(), CNullAction::GetActionName());
    EXPECT_THROW(m_driver->createSampleAction(9), InvalidException);
    EXPECT_THROW(m_driver->createActionByName(L"No Such Action"), InvalidException);
    EXPECT_EQ(m_driver->GetSampleActionCount(100), 8);
    EXPECT_EQ(m_driver->GetSampleActionCount(10), 7);
    EXPECT_THROW(m_driver->getTrayRecord(1), InvalidException);
}

TEST_F(TrayRunTest, TheMenusOfferWhatTheUsersLevelReaches) {
    auto names = [&](bool configure, int level) {
        m_services->level = level;
        std::vector<std::wstring> result;
        for (int i = 0;; ++i) {
            std::unique_ptr<Action> action;
            try {
                action.reset(configure ? m_driver->createConfigAction(i) : m_driver->createServiceAction(i));
            } catch (const InvalidException&) {
                break;
            }
            result.push_back(action->getName());
        }
        return result;
    };
    using Names = std::vector<std::wstring>;
    const Names technicianConfig{L"MiniLX Print Settings", L"Print Calibration Action", L"MiniLX Instrument Settings",
                                 L"MiniLX Instrument Settings"};
    EXPECT_EQ(names(true, 10), technicianConfig);
    // Saving and restoring the settings bear one name: each entry still makes its own action.
    EXPECT_TRUE(dynamic_cast<CSaveInstrAction*>(std::unique_ptr<Action>(m_driver->createConfigAction(2)).get()));
    EXPECT_TRUE(dynamic_cast<CLoadInstrAction*>(std::unique_ptr<Action>(m_driver->createConfigAction(3)).get()));
    const Names managerConfig = names(true, 50);
    ASSERT_EQ(managerConfig.size(), 10u);
    EXPECT_EQ(managerConfig[9], L"Calibration Action");
    EXPECT_EQ(names(true, 100).back(), L"MiniLX Setup");
    // The simulated MiniLX is a polymer model with the motorised tray.
    const Names technicianService{L"MiniLX Monitor Action", L"Wash Tubes Service", L"Create Solvent Blanks",
                                  L"Solvent Blank Information", L"Motor Control Service", L"Simulator Service"};
    EXPECT_EQ(names(false, 10), technicianService);
    const Names managerService = names(false, 50);
    ASSERT_EQ(managerService.size(), 12u);
    EXPECT_EQ(managerService.back(), L"MiniLX Set Bits Action");

    // A level the manager hands down opens the entry to technicians, in its place in the menu.
    ASSERT_TRUE(m_driver->GetActionSecurities(0)->SetAdjustableLevel(L"Test Configuration", 10));
    EXPECT_EQ(names(true, 10).back(), L"Test Configuration");
    EXPECT_EQ(m_driver->GetRequiredLevel(L"Test Configuration"), 10);
    EXPECT_EQ(m_driver->GetRequiredLevel(L"MiniLX Setup"), 100);
    EXPECT_EQ(m_driver->GetRequiredLevel(L"Motor Control Service"), 10);
    EXPECT_EQ(m_driver->GetActionSecurityLevel(L"General Configuration"), 50);
    EXPECT_THROW(m_driver->GetActionSecurityLevel(L"Motor Control Service"), InvalidException);
    // Only the manager's entries may be handed down, and the output bits stay a manager's.
    EXPECT_FALSE(m_driver->GetActionSecurities(0)->SetAdjustableLevel(L"MiniLX Setup", 10));
    EXPECT_FALSE(m_driver->GetActionSecurities(1)->SetAdjustableLevel(L"MiniLX Set Bits Action", 10));
    EXPECT_TRUE(m_driver->GetActionSecurities(1)->SetAdjustableLevel(L"Calibrate Temperature", 10));

    // The master list: the sample list less its last entry, then Configure, Service, maintenance.
    m_services->level = 100;
    EXPECT_EQ(std::unique_ptr<Action>(m_driver->createAction(1))->getName(), L"miniPX Measure Polymer Viscosity Action");
    EXPECT_EQ(std::unique_ptr<Action>(m_driver->createAction(7))->getName(), L"MiniLX Print Settings");
    const int last = 7 + 11 + 12 + 4 - 1;
    EXPECT_EQ(std::unique_ptr<Action>(m_driver->createAction(last))->getName(), L"Evacuate Sample Cup Action");
    EXPECT_THROW(m_driver->createAction(last + 1), InvalidException);
    m_services->level = 50;
    EXPECT_EQ(std::unique_ptr<Action>(m_driver->createAction(6))->getName(), L"MiniLX Print Settings");
}

// A second determination whose pull into its bulb takes nearly the Maximum Bulb Empty Time (the
// lab's sample, thick while it is pulled, drains as one of 1 mm²/s): the instrument takes the pull,
// then over-draws and drains at its bulb past that time, and the line is stored valid. Where the
// pull takes longer than that time, the instrument itself ends the test.
TEST_F(TrayRunTest, ASlowPullThatTheInstrumentTakesIsMeasured) {
    // The pull that the instrument bounds: from the bottom sensor to the top one at kPullSpeed / ν.
    constexpr double kThick = 27.5, kThin = 1.0;
    constexpr int kSoak = 8; // the tube state after the bulb
    const int pull = int(kThick / SimulatedLab::kTubeC[1] / SimulatedLab::kPullSpeed);
    const struct {
        int maxBulbEmpty;
        bool taken;
    } cases[] = {{pull + 3, true}, {pull - 5, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maxBulbEmpty);
        archivetest::TestHome::instance().recreateDatabase();
        SetTube([&](ViscometerSettings& tube) {
            tube.maxBulbEmpty = std::uint16_t(c.maxBulbEmpty);
            tube.drop.requiredDeterminations = tube.drop.maxDeterminations = 2;
        });
        m_driver->SendAdvancedParams(false);
        m_simulator->SetSampleViscosity(kThin);
        Place(0, L"Measure Viscosity Action", L"slow");
        const int finished = m_watcher.finished;
        const std::size_t reported = m_services->reports().size();
        m_driver->executeTray(0, &m_watcher);
        // Thick from the end of the first determination's drop to the second's soak.
        bool timed = false, thick = false, thin = false;
        std::vector<int> states;
        ASSERT_TRUE(Run(7200s, [&] {
            const int state = m_driver->GetTubeStatus();
            if (states.empty() || states.back() != state)
                states.push_back(state);
            timed = timed || state == CTestStateMachine::kTubeTiming;
            if (timed && !thick && state != CTestStateMachine::kTubeTiming) {
                m_simulator->SetSampleViscosity(kThick);
                thick = true;
            }
            if (thick && !thin && (state == kSoak || state == CTestStateMachine::kTubeTiming)) {
                m_simulator->SetSampleViscosity(kThin);
                thin = true;
            }
            return m_watcher.finished > finished;
        }));
        const std::vector<ExceptionInfo> reports = m_services->reports();
        std::vector<std::wstring> reasons;
        for (std::size_t i = reported; i < reports.size(); ++i)
            reasons.push_back(reports[i].reason);
        const std::vector<Row> rows = Rows();
        std::string seen = "tube states:";
        for (int state : states)
            seen += " " + std::to_string(state);
        SCOPED_TRACE(seen);
        if (c.taken) {
            EXPECT_EQ(reasons, std::vector<std::wstring>{});
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(rows[0].valid, 1);
            EXPECT_NEAR(rows[0].viscosity, kThin, 0.01);
        } else {
            // The instrument's own error for a pull past its time, not the host's.
            EXPECT_EQ(reasons, std::vector<std::wstring>{L"Exceeded maximum fill time"});
            EXPECT_TRUE(rows.empty() || rows[0].valid == 0);
        }
    }
}

// Lines with "Skip Wash" and one determination each follow one another with no wash between them:
// each is measured and stored valid in turn, and the tray ends.
TEST_F(TrayRunTest, ATrayOfLinesThatSkipTheWashRunsEachLineToItsRow) {
    SetTube([](ViscometerSettings& tube) {
        tube.drop.requiredDeterminations = 1;
        tube.skipWash = true;
    });
    Place(0, L"Measure Viscosity Action", L"A");
    Place(1, L"Check Standard", L"B");
    Place(2, L"Measure Viscosity Action", L"C");
    LX_41::test::TrayTimeline timeline(*m_services);
    m_driver->executeTray(0, &timeline);
    ASSERT_TRUE(Run(3600s, [&] { return timeline.Has(L"finished"); }))
        << LX_41::test::Listed(timeline.Events()) << LX_41::test::Reasons(m_services->reports());
    const std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), 3u);
    for (const Row& row : rows) {
        EXPECT_EQ(row.valid, 1);
        EXPECT_NEAR(row.viscosity, 3.0, 0.01);
    }
    const auto events = timeline.Events();
    EXPECT_TRUE(std::none_of(events.begin(), events.end(), [](const std::wstring& event) {
        return event.find(L"Wash") != std::wstring::npos || event.find(L"Air Dry") != std::wstring::npos;
    })) << LX_41::test::Listed(events);
}

TEST_F(TrayRunTest, EveryKindIsMadeByItsName) {
    for (int k = 0; k < int(ActionKind::Count); ++k) {
        const std::wstring name = ActionKindName(ActionKind(k));
        std::unique_ptr<Action> made = CreateActionOfKind(*m_driver, ActionKind(k));
        ASSERT_TRUE(made);
        EXPECT_EQ(made->getName(), name);
        EXPECT_FALSE(made->getDescription().empty()) << made->getName();
        EXPECT_EQ(std::unique_ptr<Action>(m_driver->createActionByName(name))->getName(), name);
    }
}

} // namespace
} // namespace MINI_LX
