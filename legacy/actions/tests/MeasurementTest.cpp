// The measurement, check-standard and wash actions against the simulated TLX-41 in virtual time,
// storing into a real samples.mdb. A program of its own: it points the process's data folder and
// database thread at a test database.

#include "appcore/database/Sample.h"
#include "appcore/instruments/UnwashedTubes.h"
#include "appcore/instruments/ActionWatcher.h"
#include "appcore/tests/ArchiveTestSupport.h"
#include "framework/InterimPortManager.h"
#include "hvxports/IPortManager.h"
#include "legacy/actions/ActionCatalogue.h"
#include "legacy/actions/CTestStateMachine.h"
#include "legacy/actions/CTrayViscometer.h"
#include "legacy/actions/CViscAction.h"
#include "legacy/actions/CWashStateMachine.h"
#include "legacy/actions/TrayOfSampleActions.h"
#include "legacy/driver/tests/LegacyTestPeer.h"
#include "legacy/protocol/LegacyTexts.h"
#include "legacy/simulator/SimulatedPortDevice.h"
#include "platform/system/Format.h"
#include "utilities/StringUtilities.h"
#include "viscocommon/ActionException.h"
#include "viscocommon/ArchiveException.h"

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <optional>
#include <thread>

namespace LX_41 {
namespace {

using namespace test;
using namespace std::chrono_literals;

class EndWatcher : public ActionWatcher {
public:
    void actionBegun(std::wstring) override {}
    void actionStatus(std::wstring, std::wstring status) override {
        std::lock_guard lock(m_mutex);
        statuses.push_back(status);
    }
    void actionFinished(std::wstring) override { ++finished; }
    std::atomic<int> finished{0};
    std::mutex m_mutex;
    std::vector<std::wstring> statuses;
};

class FailingStoreServices : public RecordingServices {
public:
    void storeSample(Sample&) override {
        ExceptionInfo info;
        info.reason = L"disk full";
        throw ArchiveException(info);
    }
};

// The simulated instrument behind a link that can be cut: cut, the requests no longer reach it.
// Keeps the payloads of the requests of each command code.
class CuttableDevice : public HVXCMN::IPortSimulatedDevice {
public:
    explicit CuttableDevice(std::shared_ptr<SimulatedPortDevice> device) : m_device(std::move(device)) {}
    void cleanUp() override { m_device->cleanUp(); }
    void setRecipient(HVXCMN::ISimulatorDataRecipient* recipient) override {
        m_device->setRecipient(recipient);
    }
    void write(const std::string& bytes) override {
        {
            std::lock_guard lock(m_mutex);
            m_partial += bytes;
            for (std::size_t end; (end = m_partial.find('\r')) != std::string::npos; m_partial.erase(0, end + 1))
                if (end >= 5)
                    m_payloads[m_partial.substr(2, 3)].push_back(m_partial.substr(5, end - 5));
        }
        if (!cut)
            m_device->write(bytes);
    }
    std::vector<std::string> payloads(const std::string& code) {
        std::lock_guard lock(m_mutex);
        return m_payloads[code];
    }
    std::atomic<bool> cut{false};

private:
    const std::shared_ptr<SimulatedPortDevice> m_device;
    std::mutex m_mutex;
    std::string m_partial;
    std::map<std::string, std::vector<std::string>> m_payloads;
};

struct Row {
    std::wstring description, tray;
    double viscosity = 0, datum = 0, temperature = 0, known = 0;
    std::int64_t valid = -1, cup = 0, position = 0, bulb = 0;
    std::array<double, 8> constants{};
    std::array<double, 4> data{};
};

std::vector<Row> Rows() {
    auto connection = archivetest::TestHome::instance().open();
    std::string sql = "SELECT Description, Tray, \"Average Viscosity\", \"Average Datum\", \"Average Temperature\", "
                      "\"Known Viscosity\", Valid, Cup, \"Tray Position\", Bulb";
    for (int i = 1; i <= 8; ++i)
        sql += ", \"Constant " + std::to_string(i) + "\"";
    for (int i = 1; i <= 4; ++i)
        sql += ", \"Datum " + std::to_string(i) + "\"";
    platform::database::Statement statement(connection, sql + " FROM Samples");
    std::vector<Row> rows;
    while (statement.step()) {
        Row row;
        const auto text = [&](int i) { const std::string t = statement.columnText(i); return std::wstring(t.begin(), t.end()); };
        row.description = text(0);
        row.tray = text(1);
        row.viscosity = statement.columnDouble(2);
        row.datum = statement.columnDouble(3);
        row.temperature = statement.columnDouble(4);
        row.known = statement.columnDouble(5);
        row.valid = statement.columnInt64(6);
        row.cup = statement.columnInt64(7);
        row.position = statement.columnInt64(8);
        row.bulb = statement.columnInt64(9);
        for (int i = 0; i < 8; ++i)
            row.constants[std::size_t(i)] = statement.columnDouble(10 + i);
        for (int i = 0; i < 4; ++i)
            row.data[std::size_t(i)] = statement.columnDouble(18 + i);
        rows.push_back(row);
    }
    return rows;
}

class MeasurementTest : public ::testing::Test {
protected:
    void Start(std::shared_ptr<RecordingServices> services) {
        archivetest::TestHome::instance().recreateDatabase();
        m_services = std::move(services);
        static int port = 0;
        m_port = L"sLXM" + std::to_wstring(++port);
        ViscometerSetup setup;
        setup.portName = m_port;
        setup.address = L'1';
        setup.simulated = true;
        setup.portType = HVXCMN::HVXPortSimulatedSerial;
        m_device = std::make_shared<CuttableDevice>(std::make_shared<SimulatedPortDevice>(L'1', m_clock));
        setup.device = m_device;
        setup.services = m_services;
        setup.clock = m_clock;
        m_driver = CTrayViscometer::Create(setup);
        {
            std::lock_guard lock(m_driver->Data());
            ViscometerSettings& tube = m_driver->Data().tubes[0];
            std::lock_guard tubeLock(tube);
            tube.name = L"T-17";
            tube.c = {0.01, 0.02, 0.03};
            tube.e = {100.0, 50.0, 10.0};
            tube.samplesSinceCheck = 5;
        }
        ASSERT_TRUE(Run(600s, [&] { return (m_driver->GetStatusFlags() & CTrayViscometer::kStatusReady) != 0; }))
            << "the simulated instrument never became ready";
    }
    void TearDown() override {
        m_action.reset();
        m_driver.reset();
        ORVANTA_CMN::GetPortManager().closePort(m_port);
    }
    bool Run(std::chrono::milliseconds span, const std::function<bool()>& done) {
        return RunVirtualTime(*m_clock, span, done);
    }
    CViscAction& Begin(int id, const std::wstring& sample, const std::wstring& context,
                       const std::function<void(CViscAction::Parameters&)>& change = {}) {
        m_action.reset(m_driver->createAction(id));
        auto& action = dynamic_cast<CViscAction&>(*m_action);
        action.setSampleID(sample);
        if (change) {
            CViscAction::Parameters parameters = action.GetParameters();
            change(parameters);
            action.SetParameters(parameters);
        }
        m_watcher.finished = 0;
        action.begin(&m_watcher, context);
        return action;
    }
    bool RunToEnd() { return Run(7200s, [&] { return m_watcher.finished.load() > 0; }); }
    ViscometerSettings Tube(int tube) {
        std::lock_guard lock(m_driver->Data());
        return m_driver->Data().tubes[std::size_t(tube)];
    }

    std::shared_ptr<HVXCMN::ManualClock> m_clock = std::make_shared<HVXCMN::ManualClock>();
    LX_41::test::VirtualPorts m_ports{m_clock};
    std::shared_ptr<RecordingServices> m_services;
    std::shared_ptr<CuttableDevice> m_device;
    std::wstring m_port;
    std::unique_ptr<CTrayViscometer> m_driver;
    EndWatcher m_watcher;
    std::unique_ptr<Action> m_action;
};

TEST_F(MeasurementTest, AMeasurementStoresItsRowWithTheViscosityOfItsAgreeingTimes) {
    Start(std::make_shared<RecordingServices>());
    CViscAction& action = Begin(kMeasureId, L"oil 4", L"0,3");
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(m_watcher.finished.load(), 1);
    EXPECT_EQ(action.runResult(), 1);
    EXPECT_TRUE(action.disabled());
    EXPECT_TRUE(m_services->reports().empty()) << m_services->reports().front().reason << " after " << ::testing::PrintToString(m_watcher.statuses);

    const std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    const Row& row = rows.front();
    EXPECT_EQ(row.description, L"oil 4");
    EXPECT_EQ(row.tray, L"T-17");
    EXPECT_EQ(row.cup, 4);
    EXPECT_EQ(row.position, 1);
    EXPECT_EQ(row.valid, 1);
    ASSERT_GE(row.bulb, 1);
    ASSERT_LE(row.bulb, 3);
    const double c = 0.01 * double(row.bulb), e = std::array{100.0, 50.0, 10.0}[std::size_t(row.bulb - 1)];
    EXPECT_DOUBLE_EQ(row.constants[0], c);
    EXPECT_DOUBLE_EQ(row.constants[1], e);
    EXPECT_DOUBLE_EQ(row.constants[2], 0.35); // percent limit in use
    EXPECT_EQ(row.constants[7], 0.0);         // absolute limit not in use
    // The default agreement: the first two determinations, both stored as data.
    EXPECT_EQ(row.constants[3], 0.0);
    EXPECT_EQ(row.constants[4], 1.0);
    ASSERT_GT(row.data[0], 0.0);
    ASSERT_GT(row.data[1], 0.0);
    EXPECT_EQ(row.data[2], 0.0);
    const double t = (row.data[0] + row.data[1]) / 2;
    EXPECT_DOUBLE_EQ(row.datum, t);
    EXPECT_NEAR(row.viscosity, c * t - e / (t * t), 1e-12);
    EXPECT_EQ(action.getDescription(),
              platform::format::formatW(std::locale::classic(), L"KV = %#8.4g cSt", row.viscosity));
    EXPECT_EQ(Tube(0).samplesSinceCheck, 6);
    EXPECT_EQ(Tube(0).testing, 0);

    // The text form round-trips, and a saved tray's impossible values are brought into range.
    std::unique_ptr<Action> copy(m_driver->createAction(kMeasureId));
    copy->setState(action.getState());
    EXPECT_EQ(copy->getState(), action.getState());
    copy->setState(L"1\tx\t0.5\t1\t2\t0.35\t40\t9\t7\t0.2\t0\t0\t1\t0\t");
    const CViscAction::Parameters p = dynamic_cast<CViscAction&>(*copy).GetParameters();
    EXPECT_EQ(p.criteria.requiredDeterminations, 4);
    EXPECT_EQ(p.criteria.maxDeterminations, 20);
    EXPECT_EQ(p.criteria.mode, 1);
    EXPECT_EQ(p.knownViscosity, 0.5);
    EXPECT_EQ(copy->getSampleID(), L"x");
}

// The known value is stored beside the result, never compared with it: a standard whose known
// viscosity was left at 0 is measured and stored like any other.
TEST_F(MeasurementTest, ACheckStandardStoresItsKnownValueAndRestartsTheTubeCounters) {
    Start(std::make_shared<RecordingServices>());
    struct Case {
        std::optional<double> known; // the tube's default when none
        double stored;
    };
    const Case cases[] = {{std::nullopt, 1.0}, {0.0, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        m_driver->SetTubeFlags(0, [](ViscometerSettings& tube) {
            tube.samplesSinceCheck = 5;
            tube.checkStandardDate = OleDateTime(OleDateTime::now().value() - 30);
        });
        const std::size_t before = Rows().size();
        std::function<void(CViscAction::Parameters&)> known;
        if (c.known)
            known = [&](CViscAction::Parameters& p) { p.knownViscosity = *c.known; };
        CViscAction& action = Begin(kCheckStandardId, L"S20", L"2,0", known); // tray number 2 is tube 0
        EXPECT_EQ(action.GetParameters().knownViscosity, c.stored);
        ASSERT_TRUE(RunToEnd());
        EXPECT_EQ(action.runResult(), 1);
        const std::vector<Row> rows = Rows();
        ASSERT_EQ(rows.size(), before + 1);
        EXPECT_EQ(rows.back().known, c.stored);
        EXPECT_EQ(rows.back().cup, 1);
        EXPECT_EQ(rows.back().valid, 1);
        EXPECT_GT(rows.back().viscosity, 0.0);
        const ViscometerSettings tube = Tube(0);
        EXPECT_EQ(tube.samplesSinceCheck, 0);
        EXPECT_LT(std::fabs(tube.checkStandardDate.value() - OleDateTime::now().value()), 1.0 / 24);
    }
    EXPECT_TRUE(m_services->reports().empty());
}

// A wet tube makes one test first that wets the tube: it alone carries the first-run and wet-run
// bits, and its time is none of the determinations.
TEST_F(MeasurementTest, AWetTubeMakesOneUncountedWettingTestFirst) {
    Start(std::make_shared<RecordingServices>());
    CViscAction& action = Begin(kMeasureId, L"wet", L"1,2", [](CViscAction::Parameters& p) { p.wetTube = true; });
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(action.runResult(), 1);
    const std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().valid, 1);
    const auto determinations =
        std::count_if(rows.front().data.begin(), rows.front().data.end(), [](double t) { return t > 0; });
    ASSERT_GE(determinations, 2);
    const std::vector<std::string> tests = m_device->payloads("CST");
    ASSERT_EQ(tests.size(), std::size_t(determinations) + 1);
    EXPECT_EQ(tests.front(), "C1") << "tube 1, first run and wet run";
    for (std::size_t i = 1; i < tests.size(); ++i)
        EXPECT_EQ(tests[i], "01");
}

// A wash aborted while the tube washes: the instrument is told to stop once, the watcher hears the
// end once, and the stopped tube can be washed again.
TEST_F(MeasurementTest, AWashAbortedUnderWayStopsTheTubeOnce) {
    Start(std::make_shared<RecordingServices>());
    std::unique_ptr<Action> wash(m_driver->createAction(kWashId));
    wash->begin(&m_watcher, L"0,0");
    ASSERT_TRUE(Run(120s, [&] { return m_driver->GetTubeState(0) != CTubeStateMachine::kTubeIdle; }));
    const std::size_t aborts = m_device->payloads("CAB").size();
    wash->abort();
    EXPECT_EQ(Tube(0).washing, 0);
    ASSERT_TRUE(Run(120s, [&] { return m_driver->GetTubeState(0) == CTubeStateMachine::kTubeManualAbort; }))
        << "the instrument stops the wash";
    Run(30s, [] { return false; });
    EXPECT_EQ(m_device->payloads("CAB").size() - aborts, 1u);
    EXPECT_EQ(m_watcher.finished.load(), 1);
    EXPECT_FALSE(wash->running());
    EXPECT_TRUE(m_services->reports().empty());
    // The tube washes again.
    m_watcher.finished = 0;
    wash->begin(&m_watcher, L"0,0");
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Tube(0).washing, 0);
}

// A wash stopped on the instrument itself did not wash the tube: a tube marked unwashed keeps its
// mark, which only a wash run to its end takes away.
TEST_F(MeasurementTest, AWashStoppedOnTheInstrumentLeavesTheTubeMarked) {
    Start(std::make_shared<RecordingServices>());
    APPCORE::markTubeUnwashed(*m_driver, 0, L"S-1");
    std::unique_ptr<Action> wash(m_driver->createAction(kWashId));
    wash->begin(&m_watcher, L"0,0");
    ASSERT_TRUE(Run(120s, [&] { return Tube(0).washing != 0 &&
                                       m_driver->GetTubeState(0) != CTubeStateMachine::kTubeIdle; }));
    m_driver->SendAbort(0);
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(APPCORE::unwashedTubeSample(*m_driver, 0), std::optional<std::wstring>(L"S-1"));

    m_watcher.finished = 0;
    wash->begin(&m_watcher, L"0,0");
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(APPCORE::unwashedTubeSample(*m_driver, 0), std::nullopt);
}

// The tube is washing when the measurement starts: the determination fails, its failure row is
// stored, and the wash after it fails too. Each failure is reported once.
TEST_F(MeasurementTest, AFailedTestStoresItsFailureRow) {
    Start(std::make_shared<RecordingServices>());
    m_driver->SendStartWash(0, true, false);
    ASSERT_TRUE(Run(60s, [&] { return m_driver->GetTubeState(0) != CTubeStateMachine::kTubeIdle; }));
    CViscAction& action = Begin(kMeasureId, L"busy", L"0,0");
    ASSERT_TRUE(RunToEnd());
    const std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().valid, 0);
    EXPECT_EQ(rows.front().viscosity, 0.0);
    EXPECT_EQ(rows.front().datum, 0.0);
    EXPECT_EQ(rows.front().temperature, 1e-7);
    EXPECT_EQ(action.getDescription(), L"Test Failure");
    const auto reports = m_services->reports();
    ASSERT_GE(reports.size(), 1u);
    EXPECT_EQ(reports.front().reason, L"Sample drop abort: Tube Already In Use");
    EXPECT_EQ(reports.front().sampleID, L"busy");
    EXPECT_TRUE(reports.front().archived);
    EXPECT_EQ(Tube(0).testing, 0);
}

// The link is lost while the drop is under way: the measurement ends as soon as the driver declares
// the loss, not when the test time runs out, and its records blame the link, not the tube.
TEST_F(MeasurementTest, ALostLinkEndsTheMeasurementAtOnceWithItsFailureRow) {
    Start(std::make_shared<RecordingServices>());
    CViscAction& action = Begin(kMeasureId, L"cut", L"0,0");
    ASSERT_TRUE(Run(1200s, [&] { return m_driver->GetTubeState(0) == CTestStateMachine::kTubeDropStarted; }));
    m_device->cut = true;
    const auto cutAt = m_clock->now();
    ASSERT_TRUE(Run(600s, [&] { return m_watcher.finished.load() > 0; })) << "the measurement never ended";
    // The driver declares the loss after 20 s without a reply; the next steps end the run.
    EXPECT_LT(m_clock->now() - cutAt, 60s);

    const std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().valid, 0);
    EXPECT_EQ(action.getDescription(), L"Test Failure");
    // Every record of the sample, the wash's after the measurement included, blames the link.
    std::size_t records = 0;
    for (const ExceptionInfo& info : m_services->reports()) {
        if (info.sampleID != L"cut")
            continue;
        ++records;
        EXPECT_NE(info.reason.find(LoadLegacyString(kStrCommunicationLoss)), std::wstring::npos)
            << HVXCMN::WStringToString(info.reason);
    }
    EXPECT_GE(records, 1u);
}

TEST_F(MeasurementTest, ARowThatCannotBeStoredIsReportedAndTheResultStaysIncomplete) {
    Start(std::make_shared<FailingStoreServices>());
    m_driver->SendStartWash(0, true, false);
    ASSERT_TRUE(Run(60s, [&] { return m_driver->GetTubeState(0) != CTubeStateMachine::kTubeIdle; }));
    CViscAction& action = Begin(kMeasureId, L"lost", L"0,1");
    ASSERT_TRUE(RunToEnd());
    const auto reports = m_services->reports();
    const bool reported = std::any_of(reports.begin(), reports.end(), [](const ExceptionInfo& info) {
        return info.reason == L"disk full" && info.sampleID == L"lost" && info.sample == 2;
    });
    EXPECT_TRUE(reported);
    EXPECT_LT(action.runResult(), 1);
}

// A row the database keeps to store later is no failure: the tray goes on, and the result line says
// that the row waits, and why, until it is stored. The windows are told as soon as it waits, so that
// the line says so through the wash after it, not only once the tray has gone on.
TEST_F(MeasurementTest, AResultWhoseRowWaitsSaysSoUntilItIsStored) {
    auto services = std::make_shared<RecordingServices>();
    services->rowsWait = true;
    Start(services);
    CViscAction& action = Begin(kMeasureId, L"kept", L"0,1");
    // What a window shows each time it is told, and whether the wash after the row had begun.
    std::mutex shownLock;
    std::vector<std::pair<std::wstring, bool>> shown;
    services->setWindow([&] {
        const bool washing = [&] {
            std::lock_guard lock(m_watcher.m_mutex);
            return std::find(m_watcher.statuses.begin(), m_watcher.statuses.end(),
                             LoadLegacyString(CViscAction::kStrWritingData)) != m_watcher.statuses.end();
        }();
        const std::wstring line = action.getDescription();
        std::lock_guard lock(shownLock);
        shown.emplace_back(line, washing && m_watcher.finished.load() == 0);
    });
    const std::wstring suffix = std::wstring(L" \u2014 ") + RecordingServices::kWhyRowsWait;
    const auto waits = [&](const std::wstring& line) {
        return line.size() > suffix.size() && line.substr(0, 5) == L"KV = " &&
               line.substr(line.size() - suffix.size()) == suffix;
    };
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(action.runResult(), 1);
    EXPECT_TRUE(m_services->reports().empty());
    {
        std::lock_guard lock(shownLock);
        EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](const auto& at) { return at.second && waits(at.first); }))
            << "no window was told while the row waited before the wash ended";
    }
    const std::wstring line = action.getDescription();
    ASSERT_TRUE(waits(line)) << HVXCMN::WStringToString(line);
    EXPECT_FALSE(action.ResultInMemoryOnly());
    services->storeWaiting();
    EXPECT_EQ(action.getDescription(), line.substr(0, line.size() - suffix.size()));
    EXPECT_TRUE(action.WhyResultWaits().empty());
}

TEST_F(MeasurementTest, AWashActionWashesTheTubeAndFreesIt) {
    Start(std::make_shared<RecordingServices>());
    std::unique_ptr<Action> wash(m_driver->createAction(kWashId));
    wash->begin(&m_watcher, L"1,0");
    EXPECT_EQ(Tube(1).washing, 1);
    EXPECT_THROW(wash->begin(&m_watcher, L"1,0"), ActionException);
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Tube(1).washing, 0);
    EXPECT_TRUE(m_services->reports().empty());
    std::lock_guard lock(m_watcher.m_mutex);
    EXPECT_FALSE(m_watcher.statuses.empty()) << "the wash reports the tube's states";
}

// "Synchronous Wash Only": a tube measures only once its partner's running tray measures too, and
// washes only once the partner has stored its own sample.
TEST_F(MeasurementTest, SynchronousWashOnlyKeepsTheTubesInStep) {
    Start(std::make_shared<RecordingServices>());
    {
        std::lock_guard lock(m_driver->Data());
        m_driver->Data().synchronousWashOnly = 1;
    }
    const auto partnerTesting = [&](bool testing) {
        m_driver->SetTubeFlags(1, [testing](ViscometerSettings& tube) {
            tube.running = 1, tube.paused = 0, tube.testing = testing;
        });
    };
    partnerTesting(false); // the partner washes
    Begin(kMeasureId, L"sync", L"0,0");
    Run(120s, [] { return false; });
    EXPECT_TRUE(m_device->payloads("CST").empty()) << "waits for the partner's next measurement";
    ASSERT_EQ(Tube(0).testing, 1);
    partnerTesting(true);
    ASSERT_TRUE(Run(7200s, [&] { return Tube(0).testing == 0; })) << "measured and stored";
    EXPECT_FALSE(m_device->payloads("CST").empty());
    Run(600s, [] { return false; });
    EXPECT_TRUE(m_device->payloads("CSW").empty()) << "waits for the partner's sample";
    EXPECT_EQ(m_watcher.finished.load(), 0);
    partnerTesting(false);
    ASSERT_TRUE(RunToEnd());
    EXPECT_FALSE(m_device->payloads("CSW").empty());
    const std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().valid, 1);
}

TEST(MeasurementTimeouts, FollowTheTubeSettings) {
    ViscometerSettings standard;
    EXPECT_EQ(CTestStateMachine::TestTimeout(standard), 981250u);
    EXPECT_EQ(CWashStateMachine::WashTimeout(standard, 3), 410000u);
    ViscometerSettings minutes;
    minutes.soakUnits = 1;
    minutes.soak = {2, 2, 3};
    minutes.overDraw = {0, 0, 0};
    minutes.maxBulb1Fill = minutes.maxBulbEmpty = 0;
    minutes.maxTubeEmpty = 0;
    EXPECT_EQ(CTestStateMachine::TestTimeout(minutes), 225000u); // 180 s soak, x 1.25
    ViscometerSettings fast;
    fast.fastRun = 1;
    fast.rinseA = {6, 3, 0};
    fast.finalDry = 20;
    EXPECT_EQ(CWashStateMachine::WashTimeout(fast, CWashStateMachine::kSolventA), 120000u);
}

// A running tray holds its tray's lock while it starts each sample: a sample given to the tray
// meanwhile (an import) or started without that lock still measures with its tube's settings, not
// with the built-in ones.
TEST_F(MeasurementTest, ASampleTakesItsTubesSettingsWhileAnotherThreadHoldsTheTray) {
    Start(std::make_shared<RecordingServices>());
    m_driver->SetTubeFlags(1, [](ViscometerSettings& tube) {
        tube.drop.requiredDeterminations = 3;
        tube.drop.maxDeterminations = 6;
        tube.drop.mode = DropCriteria::kAny;
        tube.drop.maxPercentDifference = 0.5;
        tube.wetTube = 1;
        tube.solventSelection = 1;
    });
    TrayOfSampleActions& tray = m_driver->Tray(1);
    CViscAction *imported = nullptr, *started = nullptr;
    {
        std::lock_guard lock(tray.Lock());
        ASSERT_GE(tray.GetSize(), 2);
        const auto place = [&](int position) {
            auto action = std::unique_ptr<Action>(m_driver->createAction(kMeasureId));
            auto* measurement = dynamic_cast<CViscAction*>(action.get());
            tray.Replace(position, std::move(action));
            return measurement;
        };
        imported = place(0);
        started = place(1);
    }
    std::promise<void> held, release;
    std::future<void> released = release.get_future();
    std::thread holder([&] {
        std::lock_guard lock(tray.Lock());
        held.set_value();
        released.wait();
    });
    held.get_future().wait();
    imported->ReloadTubeParams(1);
    started->begin(&m_watcher, L"1,1");
    const CViscAction::Parameters fromImport = imported->GetParameters(), fromBegin = started->GetParameters();
    release.set_value();
    holder.join();
    started->abort();
    for (const CViscAction::Parameters& p : {fromImport, fromBegin}) {
        EXPECT_EQ(p.criteria.requiredDeterminations, 3);
        EXPECT_EQ(p.criteria.maxDeterminations, 6);
        EXPECT_EQ(p.criteria.mode, DropCriteria::kAny);
        EXPECT_DOUBLE_EQ(p.criteria.maxPercentDifference, 0.5);
        EXPECT_TRUE(p.wetTube);
        EXPECT_EQ(p.solvent, 1);
    }
    const std::wstring state = imported->getState();
    EXPECT_EQ(state.substr(0, 2), L"1\t") << "configured with the tube's settings";
}

// A saved tray's text is brought into the ranges the measurement's fixed arrays allow.
TEST(ViscActionState, ValuesFromASavedTrayAreCheckedWhenRead) {
    struct Case {
        int required, maximum, mode, solvent;
        int wantRequired, wantMaximum, wantMode, wantSolvent;
    };
    const Case cases[] = {
        {2, 5, 1, 1, 2, 5, 1, 1},      // kept
        {9, 30, 7, 0, 4, 20, 1, 3},    // too many places, unknown mode and solvent
        {3, 2, 0, 2, 3, 3, 0, 2},      // maximum below required
        {0, 0, -1, 4, 1, 1, 1, 3},     // nothing required
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.required * 100 + c.maximum);
        CViscAction::Parameters p;
        p.criteria.requiredDeterminations = c.required;
        p.criteria.maxDeterminations = c.maximum;
        p.criteria.mode = c.mode;
        p.solvent = c.solvent;
        CViscAction::Sanitize(p);
        EXPECT_EQ(p.criteria.requiredDeterminations, c.wantRequired);
        EXPECT_EQ(p.criteria.maxDeterminations, c.wantMaximum);
        EXPECT_EQ(p.criteria.mode, c.wantMode);
        EXPECT_EQ(p.solvent, c.wantSolvent);
    }
}

} // namespace
} // namespace LX_41
