// What the lab was told on a full disk still holds after the program's end: a solvent blank that
// could not be kept, and a tube whose wash an end cut off. Each case is a run of the program on a
// data folder whose disk filled up for real (a small file system of a process of its own), the
// database refusing changes as a full disk does; the run ends by itself or is killed, the disk gets
// room back, and the next run, a process of its own, measures. The actions are the module's (its
// factory), storing into the program's own archive over a real samples.mdb. What the runs saw comes
// back as lines on a pipe.

#include "appcore/common/ReservedMarks.h"
#include "appcore/database/ArchiveManager.h"
#include "appcore/database/ArrayOfSamples.h"
#include "appcore/database/Sample.h"
#include "appcore/database/SampleArchive.h"
#include "appcore/instruments/TrayRunDetails.h"
#include "appcore/instruments/UnwashedTubes.h"
#include "appcore/tests/ArchiveTestSupport.h"
#include "framework/InterimPortManager.h"
#include "legacy/actions/tests/ResumeSupport.h"
#include "legacy/driver/tests/LegacyTestPeer.h"
#include "legacy/simulator/SimulatedPortDevice.h"
#include "minilx/actions/CMeasureViscAction.h"
#include "minilx/actions/CNullAction.h"
#include "minilx/actions/CPolyBlnkAction.h"
#include "minilx/actions/CPolyvaneAction.h"
#include "minilx/actions/CTrayViscometer.h"
#include "minilx/actions/tests/ScriptedMiniLX.h"
#include "minilx/simulator/SimulatedViscometer.h"
#include "platform/database/Connection.h"
#include "platform/system/Registry.h"
#include "platform/system/Resources.h"
#include "platform/system/tests/SmallDisk.h"
#include "platform/system/tests/TestMain.h"
#include "utilities/StringUtilities.h"

#include "minilx/actions/tests/SimulatedMiniLXSetup.h"
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <stdexcept>

namespace MINI_LX {
namespace {

using namespace std::chrono_literals;
using archivetest::ChildProcess;
using archivetest::TestHome;

// Every run finds its instrument at the same place: its marks are kept by port and address.
constexpr wchar_t kPort[] = L"sMLXR";

std::string Narrow(const std::wstring& text) { return HVXCMN::WStringToString(text); }

// The State table refuses every change from now on, as on a full disk, or takes them again.
void RefuseStateWrites(bool refuse) {
    platform::database::Connection connection(TestHome::instance().databaseFile());
    for (const std::string change : {"INSERT", "UPDATE", "DELETE"})
        connection.execute(refuse
                               ? "CREATE TRIGGER Refuse" + change + " BEFORE " + change +
                                     " ON State BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;"
                               : "DROP TRIGGER IF EXISTS Refuse" + change + ";");
}

// One run of the program with its simulated lab MiniLX, in virtual time; what it sees goes to fd.
class Run {
public:
    explicit Run(int fd) : m_fd(fd) {
        TestHome::instance();
        // As the program's start does, before any instrument runs.
        APPCORE::ReservedMarks::instance().prepare();
        const LX_41::ViscometerSetup setup = test::SimulatedMiniLXSetup(kPort, m_clock, m_services, m_simulator);
        m_driver = CTrayViscometer::Create(setup);
        m_driver->SetPromptHandler([](unsigned, bool) {});
        {
            std::lock_guard lock(m_driver->Data());
            std::lock_guard tubeLock(m_driver->Data().tube);
            m_driver->Data().tube.noWaitAtTrayEnd = true;
        }
        if (!Until(120s, [&] { return m_driver->trayAvailableToRun(0); }))
            throw std::runtime_error("the instrument did not become ready");
    }
    // The program's own end: the instrument stores and goes, then the database thread.
    ~Run() {
        m_driver.reset();
        ORVANTA_CMN::GetPortManager().closePort(kPort);
        GetArchiveManager()->stopDatabaseThread();
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    void Say(const std::string& line) { archivetest::writeLine(m_fd, line); }
    bool Until(std::chrono::seconds span, const std::function<bool()>& done) {
        return LX_41::test::RunVirtualTime(*m_clock, span, done);
    }
    template <class A> std::unique_ptr<A> Made(const std::wstring& sample) {
        std::unique_ptr<Action> made(m_driver->createActionByName(A::GetActionName(*m_driver)));
        std::unique_ptr<A> action(dynamic_cast<A*>(made.get()));
        if (!action)
            throw std::logic_error("the module made another kind");
        made.release();
        action->setSampleID(sample);
        action->SyncWithInstrument(true);
        return action;
    }
    std::unique_ptr<CPolyvaneAction> Solution(const std::wstring& sample, const std::wstring& blank) {
        auto solution = Made<CPolyvaneAction>(sample);
        solution->Param<std::wstring>(L"BlankLastUsed")->value = blank;
        solution->Param<double>(L"Concentration")->value = 0.5;
        solution->Param<double>(L"Density")->value = 0.8;
        solution->SyncWithInstrument(false);
        return solution;
    }
    // A blank run of TOL, from the sample menu (on a position the tray does not hold).
    void MeasureBlank(double density) {
        auto blank = Made<CPolyBlnkAction>(L"TOL");
        blank->Param<double>(L"Density")->value = density;
        blank->SyncWithInstrument(false);
        const int finished = m_watcher.finished;
        blank->begin(&m_watcher, L"0,5,0");
        if (!Until(3600s, [&] { return m_watcher.finished > finished && !blank->running(); }))
            throw std::runtime_error("the blank did not end");
    }
    void Place(int position, Action* action) {
        std::unique_ptr<Action> placed(action);
        std::lock_guard lock(m_driver->Tray().Lock());
        m_driver->Tray().Replace(position, std::move(placed));
    }
    // Puts the lines on the tray from its first position (none: runs what it holds) and runs it.
    void RunTray(std::vector<Action*> lines) {
        for (std::size_t i = 0; i < lines.size(); ++i)
            Place(int(i), lines[i]);
        LX_41::test::TrayReports reports;
        m_driver->executeTray(0, &reports);
        if (!Until(7200s, [&] { return reports.Has("finished"); }))
            throw std::runtime_error("the tray did not end");
    }
    // Each report of the run so far, once.
    void SayReports() {
        const std::vector<ExceptionInfo> reports = m_services->reports();
        for (; m_said < reports.size(); ++m_said)
            Say("report: " + Narrow(reports[m_said].reason));
    }
    void SayTray() {
        std::lock_guard lock(m_driver->Tray().Lock());
        std::string lines;
        for (int i = 0; i < m_driver->Tray().GetSize(); ++i) {
            Action* line = m_driver->Tray().GetAt(i);
            if (line->getName() != CNullAction::GetActionName())
                lines += (lines.empty() ? "" : ", ") + Narrow(line->getSampleID());
        }
        Say("on the tray: " + lines);
    }
    // The rows stored, in order of their lines: description, valid, and the blank's efflux time.
    void SayRows() {
        auto connection = TestHome::instance().open();
        platform::database::Statement rows(
            connection, "SELECT Description, Valid, \"Constant 11\" FROM Samples ORDER BY rowid");
        while (rows.step())
            Say("row: " + Narrow(rows.columnWideText(0)) + " valid " + std::to_string(rows.columnInt64(1)) +
                " blank " + std::to_string(rows.columnDouble(2)));
    }
    // The sample left in the tube, as a Run of the tray asks.
    void SayUnwashed() {
        const std::optional<std::wstring> sample = APPCORE::unwashedTubeSample(*m_driver, 0);
        Say("unwashed: " + (sample ? Narrow(*sample) : std::string("none")));
    }

    std::shared_ptr<HVXCMN::ManualClock> m_clock = std::make_shared<HVXCMN::ManualClock>();
    LX_41::test::VirtualPorts m_ports{m_clock};
    std::shared_ptr<LX_41::test::RecordingServices> m_services =
        std::make_shared<LX_41::test::RecordingServices>();
    std::unique_ptr<CTrayViscometer> m_driver;
    SimulatedViscometer* m_simulator = nullptr;
    test::Watcher m_watcher;

private:
    const int m_fd;
    std::size_t m_said = 0;
};

std::filesystem::path DataFolder() { return std::getenv("ORVANTA_HOME"); }

// The first run: a blank of TOL kept, the disk full, the next blank of TOL (another solvent) not
// kept; or a tray cut off in the wash after its first sample. It ends as asked.
int FirstRun(const std::string& scenario, const std::string& end, int fd) {
    {
        Run run(fd);
        if (scenario == "blank") {
            run.MeasureBlank(0.8);
            RefuseStateWrites(true);
            platform::test::SmallDisk::fill(DataFolder());
            run.m_simulator->SetSampleViscosity(2.0);
            run.MeasureBlank(0.9);
        } else {
            run.Place(0, run.Made<CMeasureViscAction>(L"OIL-1").release());
            run.Place(1, run.Made<CMeasureViscAction>(L"OIL-2").release());
            LX_41::test::TrayReports reports;
            run.m_driver->executeTray(0, &reports);
            const auto washing = [&] {
                ExceptionInfo record;
                TrayRunCut cut;
                run.m_driver->describeTrayRun(0, record, cut);
                return cut.kind == TrayRunCut::Kind::wash;
            };
            if (!run.Until(3600s, washing))
                return 2;
            platform::test::SmallDisk::fill(DataFolder());
            // As the program's end aborts its trays.
            run.m_driver->abortTray(0);
            std::wstring kept;
            const bool registryTookIt =
                platform::registry::readString(platform::registry::kLocalMachine,
                                               L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0\\Unwashed Tubes\\" +
                                                   run.m_driver->getType() + L"\\" +
                                                   run.m_driver->instrumentLocation(),
                                               L"Tray 1", &kept) == platform::registry::kSuccess;
            run.Say(std::string("the registry took the mark: ") + (registryTookIt ? "yes" : "no"));
        }
        run.SayReports();
        if (end == "kill")
            ::raise(SIGKILL);
    }
    return 0;
}

// The next run, the disk with room again and the database taking changes.
int NextRun(const std::string& scenario, int fd) {
    Run run(fd);
    if (scenario == "blank") {
        // Against the blank's name typed in other case, with a line that needs no blank.
        run.RunTray(
            {run.Solution(L"P-05", L"tol").release(), run.Made<CMeasureViscAction>(L"OIL-7").release()});
        run.SayReports();
        run.SayTray();
        // The lab measures the blank of its new solvent again and runs the lines left.
        run.m_simulator->SetSampleViscosity(2.0);
        run.MeasureBlank(0.8);
        run.RunTray({});
        run.SayReports();
        run.SayTray();
        run.SayRows();
    } else {
        run.SayUnwashed();
        LX_41::test::TrayReports reports;
        run.m_driver->washTray(0, &reports);
        if (!run.Until(3600s, [&] { return reports.Has("finished"); }))
            return 2;
        run.SayUnwashed();
    }
    return 0;
}

// A program's run and the next on a data folder of a small disk of their own: the folder's files
// are copied onto the disk first.
int Scenario(const std::string& scenario, const std::string& end, int fd) {
    const std::filesystem::path folder = DataFolder(), aside = folder.string() + ".aside";
    std::filesystem::remove_all(aside);
    std::filesystem::copy(folder, aside, std::filesystem::copy_options::recursive);
    for (const std::string& why : {platform::test::SmallDisk::enterPrivateMounts(),
                                   platform::test::SmallDisk::mount(folder, 4 << 20)}) {
        if (!why.empty()) {
            archivetest::writeLine(fd, "skip: " + why);
            return 0;
        }
    }
    std::filesystem::copy(aside, folder, std::filesystem::copy_options::recursive);
    std::filesystem::remove_all(aside);
    {
        ChildProcess first({"first-run", scenario, end, "{fd}"}, true);
        while (auto line = first.readLine(std::chrono::steady_clock::now() + 600s))
            archivetest::writeLine(fd, *line);
        archivetest::writeLine(fd, "ended: " + std::to_string(first.wait()));
    }
    platform::test::SmallDisk::giveBack(folder);
    RefuseStateWrites(false);
    ChildProcess next({"next-run", scenario, "{fd}"}, true);
    while (auto line = next.readLine(std::chrono::steady_clock::now() + 600s))
        archivetest::writeLine(fd, *line);
    archivetest::writeLine(fd, "next ended: " + std::to_string(next.wait()));
    return 0;
}

int RestartChild(int argc, char** argv) {
    const std::string mode = argv[2];
    try {
        if (mode == "scenario" && argc > 5)
            return Scenario(argv[3], argv[4], std::atoi(argv[5]));
        if (mode == "first-run" && argc > 5)
            return FirstRun(argv[3], argv[4], std::atoi(argv[5]));
        if (mode == "next-run" && argc > 4)
            return NextRun(argv[3], std::atoi(argv[4]));
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 3;
    }
    return 64;
}

const archivetest::ChildMode kRestartModes({"scenario", "first-run", "next-run"}, RestartChild);

class RestartProgramSetup : public testmain::ProgramSetup {
    std::optional<int> runChild(int argc, char** argv) override {
        platform::resources::setLanguageOverride("en");
        return archivetest::runChildMode(argc, argv);
    }
};
RestartProgramSetup g_setup;
const testmain::UseProgramSetup g_useSetup(g_setup);

// The lines of a scenario, each first run ended as asked; nothing when no small disk can be had.
std::optional<std::vector<std::string>> RunScenario(const std::string& scenario, const std::string& end) {
    TestHome::instance().recreateDatabase();
    std::filesystem::remove(DataFolder() / APPCORE::ReservedMarks::kFileName);
    ChildProcess child({"scenario", scenario, end, "{fd}"}, true);
    std::vector<std::string> lines;
    while (auto line = child.readLine(std::chrono::steady_clock::now() + 1200s))
        lines.push_back(*line);
    EXPECT_EQ(child.wait(), 0);
    if (!lines.empty() && lines[0].starts_with("skip: ")) {
        std::fprintf(stderr, "no small file system can be mounted here (%s); CI runs this as the superuser\n",
                     lines[0].c_str() + 6);
        return std::nullopt;
    }
    return lines;
}

std::vector<std::string> Starting(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& line : lines)
        if (line.starts_with(prefix))
            found.push_back(line);
    return found;
}

// A blank of TOL kept, the next one not kept on a full disk: after the end (by itself, or killed),
// room and a start, a tray with a solution against `tol` is refused for that reason, its lines stay
// on the tray, the kinematic one too; once the lab has kept a blank of TOL again, the lines left run
// and the solution is measured against that blank, not the older one.
TEST(RestartMarksTest, ABlankThatCouldNotBeKeptIsStillLostAtTheNextStart) {
    for (const char* end : {"exit", "kill"}) {
        SCOPED_TRACE(end);
        const auto lines = RunScenario("blank", end);
        if (!lines)
            GTEST_SKIP();
        const std::string ended = std::string("ended: ") + (std::string(end) == "kill" ? "137" : "0");
        EXPECT_EQ(Starting(*lines, "ended: "), std::vector<std::string>{ended})
            << testing::PrintToString(*lines);
        EXPECT_EQ(Starting(*lines, "next ended: "), std::vector<std::string>{"next ended: 0"});
        const auto reports = Starting(*lines, "report: ");
        ASSERT_EQ(reports.size(), 2u) << testing::PrintToString(*lines);
        EXPECT_TRUE(reports[0].starts_with("report: This blank could not be kept")) << reports[0];
        EXPECT_EQ(reports[1],
                  "report: The last blank measured as 'tol' could not be kept: measure the blank again. "
                  "The tray run was ended. Samples not measured: 1 (P-05), 2 (OIL-7).");
        EXPECT_EQ(Starting(*lines, "on the tray: "),
                  (std::vector<std::string>{"on the tray: P-05, OIL-7", "on the tray: "}));
        const auto rows = Starting(*lines, "row: ");
        ASSERT_EQ(rows.size(), 5u) << testing::PrintToString(*lines);
        EXPECT_TRUE(rows[0].starts_with("row: TOL valid 1")) << rows[0];
        EXPECT_TRUE(rows[1].starts_with("row: TOL valid 0")) << "the blank not kept: " << rows[1];
        EXPECT_TRUE(rows[2].starts_with("row: TOL valid 1")) << rows[2];
        // The solution against the blank measured last, by its efflux time.
        const std::string lastBlank = rows[2].substr(rows[2].find(" blank "));
        EXPECT_TRUE(rows[3].starts_with("row: P-05 valid 1")) << rows[3];
        EXPECT_TRUE(rows[3].ends_with(lastBlank)) << rows[3] << " against" << lastBlank;
        EXPECT_TRUE(rows[4].starts_with("row: OIL-7 valid 1")) << rows[4];
    }
}

// A tray whose wash the end cut off on a full disk, where the registry takes no mark: after the end
// (by itself, or killed), room and a start, the tube is still told unwashed, as a Run asks, until a
// wash has run to its end.
TEST(RestartMarksTest, ATubeWhoseWashWasCutOffIsStillUnwashedAtTheNextStart) {
    for (const char* end : {"exit", "kill"}) {
        SCOPED_TRACE(end);
        const auto lines = RunScenario("wash", end);
        if (!lines)
            GTEST_SKIP();
        const std::string ended = std::string("ended: ") + (std::string(end) == "kill" ? "137" : "0");
        EXPECT_EQ(Starting(*lines, "ended: "), std::vector<std::string>{ended})
            << testing::PrintToString(*lines);
        EXPECT_EQ(Starting(*lines, "the registry took the mark: "),
                  std::vector<std::string>{"the registry took the mark: no"});
        EXPECT_EQ(Starting(*lines, "unwashed: "),
                  (std::vector<std::string>{"unwashed: 1 (OIL-1)", "unwashed: none"}));
        EXPECT_EQ(Starting(*lines, "next ended: "), std::vector<std::string>{"next ended: 0"});
    }
}

} // namespace
} // namespace MINI_LX
