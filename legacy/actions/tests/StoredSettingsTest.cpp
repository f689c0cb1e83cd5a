// A TLX-41 whose stored settings cannot be read when it starts, against a real samples.mdb: another
// connection holding the file past the busy time-out, or reads of the file failing with an I/O
// error. A program of its own: it points the process's data folder and database thread at a test
// database and puts an I/O seam under every SQLite file the process opens.

#include "appcore/instruments/ActionWatcher.h"
#include "appcore/instruments/TrayWatcher.h"
#include "appcore/tests/ArchiveTestSupport.h"
#include "framework/InterimPortManager.h"
#include "hvxports/IPortManager.h"
#include "legacy/actions/ActionCatalogue.h"
#include "legacy/actions/CTrayViscometer.h"
#include "legacy/actions/LegacyAction.h"
#include "legacy/driver/tests/LegacyTestPeer.h"
#include "legacy/protocol/LegacyTexts.h"
#include "legacy/simulator/SimulatedPortDevice.h"
#include "platform/database/tests/FailingFile.h"
#include "platform/system/Format.h"
#include "viscocommon/ActionException.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace LX_41 {
namespace {

using namespace test;
using namespace std::chrono_literals;
namespace db = platform::database;

// ---- The failures ----

struct Failure {
    const char* name;
    std::function<std::shared_ptr<void>()> begin; // the failure lasts as long as the answer
};

const Failure kFailures[] = {
    {"busy past its time-out",
     [] { return std::make_shared<dbtest::HeldFile>(archivetest::TestHome::instance().databaseFile()); }},
    {"an I/O error", [] { return std::make_shared<dbtest::FailingReads>(); }},
};

class EndWatcher : public ActionWatcher, public TrayWatcher {
public:
    void actionBegun(std::wstring) override {}
    void actionStatus(std::wstring, std::wstring) override {}
    void actionFinished(std::wstring) override { ++finished; }
    void trayStarted(int) override {}
    void trayFinished(int) override {}
    void sampleFinished(int, int) override {}
    void sampleStarted(int, int) override {}
    void sampleStatus(int, int, std::wstring) override {}
    void sampleUpdated(int, int) override {}
    std::atomic<int> finished{0};
};

constexpr std::array<double, 3> kCalibratedC{0.01, 0.02, 0.03};
constexpr std::array<double, 3> kCalibratedE{100.0, 50.0, 10.0};

// A string-table text with the port and address put in, up to its second "%s" (the archive's text).
std::wstring TextFor(unsigned id, const std::wstring& portAndAddress) {
    const std::wstring format = LoadLegacyString(id);
    const std::wstring lead = format.substr(0, format.find(L"%s", format.find(L"%s") + 2));
    return platform::format::formatW(std::locale::classic(), lead, portAndAddress);
}

class StoredSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { dbtest::InstallReadSeam(); }
    void TearDown() override { Exit(); }

    // As the module builds it: the application core's services, the simulated instrument.
    void Build() {
        ViscometerSetup setup;
        setup.portName = kPort;
        setup.address = L'1';
        setup.simulated = true;
        setup.portType = HVXCMN::HVXPortSimulatedSerial;
        setup.device = std::make_shared<SimulatedPortDevice>(L'1', m_clock);
        setup.clock = m_clock;
        m_driver = CTrayViscometer::Create(setup);
    }
    // The program's end for the instrument: the driver goes and its port closes.
    void Exit() {
        if (!m_driver)
            return;
        m_driver.reset();
        EXPECT_TRUE(ClosePortWhenSent(*m_clock, kPort));
    }

    static std::wstring Id() { return std::wstring(L"LX41") + kPort + L":1"; }
    // The record's text as the file holds it; empty when there is none.
    static std::string Record() {
        auto connection = archivetest::TestHome::instance().open();
        db::Statement read(connection, "SELECT State FROM State WHERE ID = ?");
        read.bindText(1, Id());
        return read.step() ? read.columnText(0) : std::string();
    }

    // A calibrated instrument stored by the program, in a file the database thread has not opened
    // yet: its next request opens it, and so meets the failure.
    void StoreCalibratedInstrument() {
        archivetest::TestHome::instance().recreateDatabase();
        Build();
        {
            std::lock_guard lock(m_driver->Data());
            ViscometerSettings& tube = m_driver->Data().tubes[0];
            std::lock_guard tubeLock(tube);
            tube.c = kCalibratedC;
            tube.e = kCalibratedE;
        }
        Exit();
        m_record = Record();
        ASSERT_NE(m_record.find("0.01"), std::string::npos) << "the calibration was not stored: " << m_record;
        archivetest::TestHome::instance().recreateDatabase();
        auto connection = archivetest::TestHome::instance().open();
        db::Statement insert(connection, "INSERT INTO State (ID, Type, State) VALUES (?, 'LX41', ?)");
        insert.bindText(1, Id());
        insert.bindText(2, std::wstring(m_record.begin(), m_record.end()));
        insert.step();
    }

    // The calibrated instrument stored, the driver started while the failure lasts; what is reported
    // from then on in m_reported.
    void StartWhile(const Failure& failure) {
        ASSERT_NO_FATAL_FAILURE(StoreCalibratedInstrument());
        m_reported.emplace();
        const auto failing = failure.begin();
        Build();
    }

    std::array<double, 3> TubeC() {
        std::lock_guard lock(m_driver->Data());
        return m_driver->Data().tubes[0].c;
    }

    static constexpr const wchar_t* kPort = L"sLXS1";
    std::shared_ptr<HVXCMN::ManualClock> m_clock = std::make_shared<HVXCMN::ManualClock>();
    VirtualPorts m_ports{m_clock};
    std::unique_ptr<CTrayViscometer> m_driver;
    std::string m_record;
    std::optional<archivetest::ReportedErrors> m_reported;
};

// Started while the file cannot be read, the instrument says so, runs no tray, and neither a view's
// OK nor its end leaves the stored calibration other than it was, though the file could be written by
// then.
TEST_F(StoredSettingsTest, AnUnreadableRecordIsSaidAndNotSavedOver) {
    for (const Failure& failure : kFailures) {
        SCOPED_TRACE(failure.name);
        ASSERT_NO_FATAL_FAILURE(StartWhile(failure));
        EXPECT_TRUE(m_driver->SettingsUnread());
        EXPECT_NE(TubeC(), kCalibratedC);
        const std::vector<std::wstring> reasons = m_reported->reasons();
        ASSERT_EQ(reasons.size(), 1u);
        EXPECT_TRUE(reasons[0].starts_with(TextFor(kStrSettingsUnread, m_driver->PortAndAddress()))) << reasons[0];

        EndWatcher watcher;
        try {
            m_driver->executeTray(0, &watcher);
            ADD_FAILURE() << "a tray ran with settings that could not be read";
        } catch (const ActionException& refusal) {
            EXPECT_EQ(refusal.getInfo().reason,
                      platform::format::formatW(std::locale::classic(), LoadLegacyString(kStrTraySettingsUnread), 1));
        }
        // No time has passed: the driver has not read again. A configuration view's OK, which stores
        // through the driver, stores nothing either.
        EXPECT_FALSE(m_driver->StoreSettingsChecked());
        Exit();
        EXPECT_EQ(Record(), m_record);
    }
}

// Once the file can be read again the driver reads the record by itself, says so, and measures with
// the stored calibration.
TEST_F(StoredSettingsTest, TheRecordIsReadOnceTheFileAnswersAndMeasuredWith) {
    for (const Failure& failure : kFailures) {
        SCOPED_TRACE(failure.name);
        ASSERT_NO_FATAL_FAILURE(StartWhile(failure));
        ASSERT_TRUE(m_driver->SettingsUnread());
        ASSERT_TRUE(RunVirtualTime(*m_clock, 4 * CTrayViscometer::kSettingsRetry,
                                   [&] { return !m_driver->SettingsUnread() && m_reported->reasons().size() > 1; }))
            << "the record was not read again";
        EXPECT_EQ(TubeC(), kCalibratedC);
        const std::vector<std::wstring> reasons = m_reported->reasons();
        ASSERT_EQ(reasons.size(), 2u);
        EXPECT_EQ(reasons[1], TextFor(kStrSettingsRead, m_driver->PortAndAddress()));

        ASSERT_TRUE(RunVirtualTime(*m_clock, 600s, [&] {
            return (m_driver->GetStatusFlags() & CTrayViscometer::kStatusReady) != 0;
        })) << "the simulated instrument never became ready";
        std::unique_ptr<Action> action(m_driver->createAction(kMeasureId));
        EndWatcher watcher;
        action->setSampleID(L"oil");
        action->begin(&watcher, L"0,3");
        ASSERT_TRUE(RunVirtualTime(*m_clock, 7200s, [&] { return watcher.finished.load() > 0; }));
        EXPECT_EQ(RunResultOf(action.get()), 1);
        action.reset();

        auto connection = archivetest::TestHome::instance().open();
        db::Statement row(connection, "SELECT Bulb, \"Constant 1\", \"Constant 2\" FROM Samples");
        ASSERT_TRUE(row.step()) << "no row was stored";
        const std::int64_t bulb = row.columnInt64(0);
        ASSERT_GE(bulb, 1);
        ASSERT_LE(bulb, 3);
        EXPECT_DOUBLE_EQ(row.columnDouble(1), kCalibratedC[std::size_t(bulb - 1)]);
        EXPECT_DOUBLE_EQ(row.columnDouble(2), kCalibratedE[std::size_t(bulb - 1)]);
        Exit();
    }
}

} // namespace
} // namespace LX_41
