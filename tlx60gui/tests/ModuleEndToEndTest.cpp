// The module as the application core uses it: loaded by name, its CreateInstruments finding
// emulated TLX62 instruments (on the simulated port, or behind a TCP client port that logs in to the
// module's Ethernet server), and a tray measured on one of them into the Samples table of a real
// samples.mdb. The tray runs with everything on one manual clock (VirtualTimeModuleTest): minutes of
// the instrument's time in a moment of real time. The networked instrument's emulator runs in virtual
// time, its link over TCP in real time (ModuleEndToEndTest).

#include "ModuleEndToEndFixture.h"
#include "appcore/instruments/TrayRunDetails.h"
#include "viscocommon/ExceptionInfo.h"

#include "hvxports/HVXPortType.h"
#include "hvxports/IPortManager.h"
#include "hvxports/IPortTalker.h"
#include "hvxports/IPortWatcher.h"
#include "hvxports/ISimulatorDataRecipient.h"
#include "hvxports/NetworkSettings.h"
#include "framework/IConfigurable.h"
#include "framework/NumericDataItems.h"
#include "kincoregui/tray/TrayAvailabilityRules.h"
#include "platform/database/Statement.h"
#include "platform/system/Registry.h"
#include "platform/system/Resources.h"
#include "tlx60/actions/TemperatureConfigurationAction.h"
#include "tlx60/emulator/DeliveredState.h"
#include "framework/IConfigParameter.h"
#include "platform/system/tests/SmallDisk.h"
#include "utilities/StringUtilities.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>

namespace {

using namespace std::chrono_literals;
using moduletest::ModuleEndToEndTest;
using moduletest::EndWatcher;
using moduletest::VirtualTimeModuleTest;
using moduletest::eventually;

// Samples on tray 0 of the instrument, run as the tray manager runs them; drainTimes, when given,
// are the simulated drain times of every sample's determinations (hundredths of a second).
void runSamples(KV_COMMON::IKinematicInstrument& kinematic, std::uint8_t count,
                const std::vector<std::uint16_t>& drainTimes = {}) {
    const std::shared_ptr<KV_COMMON::ITestActionTray> tray = TLX60::TestActionTray::create(kinematic, 0);
    for (std::uint8_t position = 0; position < count; ++position) {
        const auto test = TLX60::TestActionFactory::getFactory().createAction(
            KV_COMMON::BaseOilsMethod::methodDescription(), kinematic, 0, std::wstring(), nullptr);
        ASSERT_TRUE(test);
        auto& configurable = dynamic_cast<ORVANTA_CMN::IConfigurable&>(*test);
        for (std::size_t i = 0; i < drainTimes.size(); ++i) {
            const auto item = std::dynamic_pointer_cast<ORVANTA_CMN::UINT16DataItem>(
                configurable.getConfigParameter(L"Drop " + std::to_wstring(i + 1), 0));
            ASSERT_TRUE(item);
            item->setDataValue(drainTimes[i]);
        }
        test->setID(L"Oil " + std::to_wstring(position + 1));
        ASSERT_TRUE(tray->insertAction(test, position, false));
    }
    const auto trayEnd = std::make_shared<EndWatcher>();
    ASSERT_TRUE(tray->start(nullptr, trayEnd));
    ASSERT_TRUE(trayEnd->waitFinished([&] { tray->resume(); })) << "the tray did not end";
}

TEST_F(VirtualTimeModuleTest, TwoSimulatedInstrumentsAreFoundAndATrayIsMeasuredIntoSamples) {
    ASSERT_TRUE(m_create) << "the module or its export is missing";
    setSetting(L"Simulate", 1);
    setSetting(L"Addresses", L"01");
    createInstruments();

    ASSERT_EQ(m_groups->GetSize(), 1);
    ViscometerGroup& group = *m_groups->GetAt(0);
    EXPECT_EQ(group.getType(), L"TLX7.1");
    EXPECT_EQ(group.getPort(), L"sCOM1");
    ASSERT_EQ(group.getViscometerCount(), 2);
    KV_COMMONGUI::IInterimViscometerInstrument* first = instrumentOfTray(group, 0);
    KV_COMMONGUI::IInterimViscometerInstrument* second = instrumentOfTray(group, 2);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->getDisplayName(), L"sCOM1 0h");
    EXPECT_EQ(second->getDisplayName(), L"sCOM1 1h");
    EXPECT_EQ(first->getTrayCount(), 2);

    // A second poll finds nothing new: both addresses answer on the port already.
    createInstruments();
    EXPECT_EQ(m_groups->GetSize(), 1);
    EXPECT_EQ(group.getViscometerCount(), 2);

    // Bath 0 of the first instrument at its temperature, its sensors trained, as a fresh instrument
    // needs before a test.
    KV_COMMON::IKinematicInstrument& kinematic = first->kinematicInstrument();
    ASSERT_TRUE(eventuallyWithin(moduletest::kSettlingTime, [&] { return !kinematic.busy(0); }))
        << "bath 0 stays busy";
    const auto training = TLX60::TrainSensorsAction::create(kinematic, 0);
    const auto trainingThread = ORVANTA_CMN::ActionThread::create(training);
    const auto trainingEnd = std::make_shared<EndWatcher>();
    ASSERT_TRUE(trainingThread->start(nullptr, L"0", trainingEnd));
    ASSERT_TRUE(trainingEnd->waitFinished([&] { trainingThread->resume(); }));
    ASSERT_EQ(training->status(), ORVANTA_CMN::ActionCompleted);

    runSamples(kinematic, 3);

    platform::database::Connection database = archivetest::TestHome::instance().open();
    EXPECT_EQ(archivetest::countRows(database, "SELECT COUNT(*) FROM Samples"), 3);
    EXPECT_FALSE(m_pump->failure());
}

// The tray views run the trays; the instrument answers for a running one and aborts it, as the end of
// the session asks every instrument without asking the views.
TEST_F(VirtualTimeModuleTest, ARunningTrayOfATrayViewIsAbortedThroughItsInstrument) {
    ASSERT_TRUE(m_create) << "the module or its export is missing";
    const ReadyTray ready = createDeliveredInstrumentsTray();
    ASSERT_TRUE(ready.tray) << "no instrument, or Run stays unavailable";
    KV_COMMONGUI::IInterimViscometerInstrument* first = ready.instrument;
    const std::shared_ptr<KV_COMMON::ITestActionTray>& tray = ready.tray;
    KV_COMMON::IKinematicInstrument& kinematic = first->kinematicInstrument();
    EXPECT_FALSE(first->trayAvailableToAbort(0)) << "an idle tray";

    const auto test = TLX60::TestActionFactory::getFactory().createAction(
        KV_COMMON::BaseOilsMethod::methodDescription(), kinematic, 0, std::wstring(), nullptr);
    ASSERT_TRUE(test);
    ASSERT_TRUE(tray->insertAction(test, 0, false));
    ASSERT_TRUE(tray->start(nullptr, std::make_shared<EndWatcher>()));
    ASSERT_TRUE(eventuallyWithin(moduletest::kSettlingTime, [&] { return first->trayAvailableToAbort(0); }))
        << "the running tray is not seen";
    EXPECT_FALSE(first->trayAvailableToAbort(1)) << "the other tube's tray";

    first->abortTray(0);
    EXPECT_FALSE(tray->running());
    EXPECT_FALSE(first->trayAvailableToAbort(0));
    EXPECT_FALSE(m_pump->failure());
}

// The program's record of a tray it aborts names the tube as stored, in whatever language the user
// reads it, the test under way with its sample ID, cut off in its measurement and then in the wash
// after its stored results, and the test not run.
TEST_F(VirtualTimeModuleTest, ARunningTrayIsDescribedByItsStoredTubeAndTheTestUnderWay) {
    ASSERT_TRUE(m_create) << "the module or its export is missing";
    const ReadyTray ready = createDeliveredInstrumentsTray();
    ASSERT_TRUE(ready.tray) << "no instrument, or Run stays unavailable";
    KV_COMMONGUI::IInterimViscometerInstrument* first = ready.instrument;
    auto* details = dynamic_cast<TrayRunDetails*>(first);
    ASSERT_NE(details, nullptr);
    KV_COMMON::IKinematicInstrument& kinematic = first->kinematicInstrument();
    const std::wstring ids[] = {L"OIL-7", L"OIL-8"};
    for (std::uint8_t position = 0; position < std::size(ids); ++position) {
        const auto test = TLX60::TestActionFactory::getFactory().createAction(
            KV_COMMON::BaseOilsMethod::methodDescription(), kinematic, 0, std::wstring(), nullptr);
        ASSERT_TRUE(test);
        test->setID(ids[position]);
        ASSERT_TRUE(ready.tray->insertAction(test, position, false));
    }
    ASSERT_TRUE(ready.tray->start(nullptr, std::make_shared<EndWatcher>()));
    ASSERT_TRUE(eventuallyWithin(moduletest::kSettlingTime, [&] { return first->trayAvailableToAbort(0); }))
        << "the running tray is not seen";

    platform::resources::setLanguageOverride("ru");
    ExceptionInfo record;
    TrayRunCut cut;
    ASSERT_TRUE(eventuallyWithin(moduletest::kSettlingTime, [&] {
        record = ExceptionInfo();
        cut = TrayRunCut();
        details->describeTrayRun(0, record, cut);
        return record.sample != 0;
    })) << "no test under way";
    EXPECT_EQ(record.tubeID, L"Left Tube");
    EXPECT_EQ(record.sample, 1);
    EXPECT_EQ(record.sampleID, L"OIL-7");
    EXPECT_EQ(cut.kind, TrayRunCut::Kind::measurement);
    ASSERT_EQ(cut.notMeasured.size(), 1u) << "the test after it, not run";
    EXPECT_EQ(cut.notMeasured[0].position, 2);
    EXPECT_EQ(cut.notMeasured[0].sampleID, L"OIL-8");

    // Its results stored, the test washes the tube: what an abort cuts off then is that wash.
    ASSERT_TRUE(eventuallyWithin(moduletest::kSettlingTime, [&] {
        record = ExceptionInfo();
        cut = TrayRunCut();
        details->describeTrayRun(0, record, cut);
        return cut.kind != TrayRunCut::Kind::measurement;
    })) << "the test never ended its measurement";
    EXPECT_EQ(cut.kind, TrayRunCut::Kind::wash);
    EXPECT_EQ(record.sample, 1);
    EXPECT_EQ(record.sampleID, L"OIL-7");
    EXPECT_EQ(cut.notMeasured.size(), 1u);
    EXPECT_EQ(first->getTrayName(0), L"Левая трубка");
    EXPECT_EQ(details->shownTubeName(record.tubeID), L"Левая трубка");
    platform::resources::setLanguageOverride("en");

    first->abortTray(0);
    EXPECT_FALSE(m_pump->failure());
}

// The set-up names the simulated tubes in the language it ran in, and the stored names stay (they key
// the tubes' calibrations); the tray tabs show them in the language of the user.
TEST_F(VirtualTimeModuleTest, TubeTabsAreNamedInTheUsersLanguageWhateverTheSetUpsWas) {
    ASSERT_TRUE(m_create) << "the module or its export is missing";
    const E_TLX62::ModelKey key = E_TLX62::ModelKey::forAddress('0');
    platform::registry::deleteTree(platform::registry::kLocalMachine, key.root + L"\\" + key.instance);
    platform::resources::setLanguageOverride("ru");
    E_TLX62::DeliveredState::prepare(key);
    platform::resources::setLanguageOverride("en");
    const ReadyTray ready = createDeliveredInstrumentsTray();
    ASSERT_TRUE(ready.tray) << "no instrument, or Run stays unavailable";
    EXPECT_EQ(ready.instrument->kinematicInstrument().tubeID(0), L"Левая трубка");

    struct Case {
        const char* language;
        const wchar_t* left;
        const wchar_t* right;
    };
    // The TLX60 texts have no French: French shows the English ones.
    for (const Case& c : {Case{"en", L"Left Tube", L"Right Tube"}, Case{"ru", L"Левая трубка", L"Правая трубка"},
                          Case{"fr", L"Left Tube", L"Right Tube"}}) {
        SCOPED_TRACE(c.language);
        platform::resources::setLanguageOverride(c.language);
        EXPECT_EQ(ready.instrument->getTrayName(0), c.left);
        EXPECT_EQ(ready.instrument->getTrayName(1), c.right);
    }
    platform::resources::setLanguageOverride("en");
}

// A simulated instrument as the set-up leaves it (E_TLX62::DeliveredState): the first user can run a
// tray at once, and a diesel's simulated drain times give a diesel's viscosity.
TEST_F(VirtualTimeModuleTest, ADeliveredInstrumentRunsAtOnceAndGivesAPlausibleViscosity) {
    ASSERT_TRUE(m_create) << "the module or its export is missing";
    // No training, no calibration: the tray manager offers Run once the bath has settled.
    const ReadyTray ready = createDeliveredInstrumentsTray();
    ASSERT_TRUE(ready.tray) << "no instrument, or Run stays unavailable";
    KV_COMMON::IKinematicInstrument& kinematic = ready.instrument->kinematicInstrument();
    EXPECT_TRUE(kinematic.temperatureCalibrated(0));

    std::vector<std::uint16_t> drainTimes;
    std::wistringstream times{std::wstring(E_TLX62::DeliveredState::kDropTimes)};
    for (std::wstring part; std::getline(times, part, L',');)
        drainTimes.push_back(std::uint16_t(std::stoi(part)));
    const auto begun = m_clock->now();
    runSamples(kinematic, 1, drainTimes);
    // What the README tells of a simulated sample's length.
    std::printf("the sample took %.1f minutes of the instrument's time\n",
                std::chrono::duration<double>(m_clock->now() - begun).count() / 60.0);

    platform::database::Connection database = archivetest::TestHome::instance().open();
    platform::database::Statement select(database,
                                         "SELECT \"Average Viscosity\", \"Average Datum\" FROM Samples");
    int rows = 0;
    while (select.step()) {
        ++rows;
        const double viscosity = select.columnDouble(0);
        const double seconds = select.columnDouble(1);
        EXPECT_GT(viscosity, 2.0) << "mm²/s, after " << seconds << " s";
        EXPECT_LT(viscosity, 4.5) << "mm²/s, after " << seconds << " s";
        EXPECT_GT(seconds, 100.0);
        EXPECT_LT(seconds, 300.0);
    }
    EXPECT_EQ(rows, 1);
    EXPECT_FALSE(m_pump->failure());
}

// The data folder's registry, which holds the simulated instrument's settings, on a disk that fills
// up: the bath setting that could not be saved is named on the error monitor with the system's reason.
TEST_F(VirtualTimeModuleTest, ASettingTheSimulatedInstrumentCannotSaveIsOnTheErrorMonitorWithItsCause) {
    ASSERT_TRUE(m_create) << "the module or its export is missing";
    if (const std::string why = platform::test::SmallDisk::enterPrivateMounts(); !why.empty())
        GTEST_SKIP() << "no small file system can be mounted here (" << why << ")";
    const std::filesystem::path registry = std::filesystem::path(std::getenv("ORVANTA_HOME")) / "registry";
    const std::filesystem::path kept = archivetest::TestHome::instance().folder() / "registry-kept";
    const auto copying = std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing;
    std::filesystem::copy(registry, kept, copying);
    ASSERT_EQ(platform::test::SmallDisk::mount(registry, 4 << 20), "");
    // Off again before the test home goes, which could not remove a folder with a disk over it.
    struct Unmount {
        std::filesystem::path folder;
        ~Unmount() { platform::test::SmallDisk::unmount(folder); }
    } unmount{registry};
    std::filesystem::copy(kept, registry, copying);
    platform::registry::resetForTests();

    archivetest::ReportedErrors reported;
    const ReadyTray ready = createDeliveredInstrumentsTray();
    ASSERT_TRUE(ready.tray) << "no instrument, or Run stays unavailable";
    platform::test::SmallDisk::fill(registry);
    const auto action = TLX60::TemperatureConfigurationAction::create(ready.instrument->kinematicInstrument(), 1);
    std::dynamic_pointer_cast<ORVANTA_CMN::IConfigurable>(action)
        ->getConfigParameter(L"Target Temperature", 0)
        ->setValue(L"41.00", false);
    action->run(nullptr, L"0");
    platform::test::SmallDisk::giveBack(registry);

    const std::string cause = std::strerror(ENOSPC);
    const std::vector<std::wstring> reasons = reported.reasons();
    EXPECT_TRUE(std::any_of(reasons.begin(), reasons.end(), [&](const std::wstring& reason) {
        return reason.find(L"\"BathSettled\"") != std::wstring::npos &&
               reason.find(std::wstring(cause.begin(), cause.end())) != std::wstring::npos;
    })) << ::testing::PrintToString(reasons);
    EXPECT_FALSE(m_pump->failure());
}

// A free port on the loopback address, for the module's server to listen on.
std::uint16_t freeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

// An emulated instrument on the network: a TCP client port logged in to the server with the
// instrument's address, carrying the server's texts ("client id,...,/1Q..") to the emulator and the
// emulator's replies back as "client id,address,reply".
class NetworkedInstrument : public HVXCMN::IPortWatcher, public HVXCMN::ISimulatorDataRecipient {
public:
    NetworkedInstrument(std::uint16_t serverPort, ORVANTA_CMN::InstrumentAddress address,
                        std::shared_ptr<E_TLX62::ManualClock> clock)
        : m_portName(L"127.0.0.1," + std::to_wstring(serverPort) + L"," +
                     std::to_wstring(address >= 'A' ? address - 'A' + 10 : address - '0')),
          m_number(m_portName.substr(m_portName.rfind(L',') + 1)),
          m_emulator(std::make_shared<TLX_62::Simulator>(address, false, std::move(clock))) {
        m_emulator->setRecipient(this);
        m_talker = HVXCMN::GetPortManager().openPort(m_portName, HVXCMN::HVXPortTCPClient, *this, 0xFFFFFFFF);
    }
    ~NetworkedInstrument() override {
        m_emulator->setRecipient(nullptr);
        m_emulator->cleanUp();
        HVXCMN::GetPortManager().removePortWatcher(m_portName, *this);
        HVXCMN::GetPortManager().closePort(m_portName);
    }

    bool opened() const { return m_talker != nullptr; }
    // "password,enabled,logged in,invalid,local address,remote address,local port".
    bool loggedIn() {
        std::wstring state;
        HVXCMN::GetPortManager().getPortState(m_portName, state);
        const std::vector<std::wstring> fields = split(state);
        if (fields.size() < 7 || fields[2] != L"1")
            return false;
        std::lock_guard lock(m_mutex);
        m_clientID = fields[4] + L"," + fields[6];
        return true;
    }

    // While set, the instrument answers the search's probe and leaves every other command unanswered,
    // as one whose line fails right after it was found.
    void answerOnlyTheProbe(bool only) { m_onlyProbe = only; }
    int unanswered() const { return m_unanswered; }

    void onNewInput(const std::wstring& input) override {
        const std::size_t command = input.find(L'/');
        if (command == std::wstring::npos)
            return;
        if (m_onlyProbe && input.compare(command + 2, 3, L"QMT") != 0) {
            ++m_unanswered;
            return;
        }
        m_emulator->write(HVXCMN::WStringToString(input.substr(command)));
    }
    void write(const std::string& bytes) override {
        std::wstring id;
        {
            std::lock_guard lock(m_mutex);
            id = m_clientID;
        }
        if (m_talker)
            m_talker->sendOutput(id + L"," + m_number + L"," + HVXCMN::StringToWString(bytes), nullptr, false);
    }

private:
    static std::vector<std::wstring> split(const std::wstring& text) {
        std::vector<std::wstring> fields(1);
        for (wchar_t c : text) {
            if (c == L',')
                fields.emplace_back();
            else
                fields.back() += c;
        }
        return fields;
    }

    const std::wstring m_portName;
    const std::wstring m_number;
    std::mutex m_mutex;
    std::wstring m_clientID;
    std::shared_ptr<TLX_62::Simulator> m_emulator;
    HVXCMN::IPortTalker* m_talker = nullptr;
    std::atomic<bool> m_onlyProbe{false};
    std::atomic<int> m_unanswered{0};
};

TEST_F(ModuleEndToEndTest, AnInstrumentThatLogsInToTheServerIsFound) {
    ASSERT_TRUE(m_create) << "the module or its export is missing";
    const std::uint16_t port = freeLoopbackPort();
    serveOnLoopback(port);

    // The first call starts the server on the loopback address and makes no group.
    createInstruments();
    EXPECT_EQ(m_groups->GetSize(), 0);

    NetworkedInstrument instrument(port, ORVANTA_CMN::InstrumentAddress1, m_clock);
    ASSERT_TRUE(instrument.opened());
    ASSERT_TRUE(eventually([&] { return instrument.loggedIn(); })) << "the instrument did not log in";

    // The user's poll: the instrument is found, its model read over the server's link.
    ASSERT_TRUE(eventually([&] {
        createInstruments();
        return m_groups->GetSize() == 1;
    }));
    ViscometerGroup& group = *m_groups->GetAt(0);
    EXPECT_EQ(group.getPort(), std::to_wstring(port));
    ASSERT_EQ(group.getViscometerCount(), 1);
    KV_COMMONGUI::IInterimViscometerInstrument* found = instrumentOfTray(group, 0);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->getDisplayName(), std::to_wstring(port) + L" 1h");
    EXPECT_EQ(found->getName(), L"TLX7.1 - 1");
    // The core's shutdown: the groups, then the module's clean-up, which ends the server.
    m_groups.reset();
    ASSERT_TRUE(m_cleanUp);
    m_cleanUp();
}

TEST_F(ModuleEndToEndTest, AnInstrumentWhoseParametersWereNotReadIsFoundByALaterSearch) {
    ASSERT_TRUE(m_create) << "the module or its export is missing";
    const std::uint16_t port = freeLoopbackPort();
    serveOnLoopback(port);
    // A command unanswered fails soon.
    setSetting(L"MaxResponseWaitTime", 300u);
    setSetting(L"MaxPollResponseWaitTime", 2000u);
    createInstruments();
    ASSERT_EQ(m_groups->GetSize(), 0);

    NetworkedInstrument instrument(port, ORVANTA_CMN::InstrumentAddress1, m_clock);
    ASSERT_TRUE(instrument.opened());
    ASSERT_TRUE(eventually([&] { return instrument.loggedIn(); })) << "the instrument did not log in";
    // Found, but its parameters cannot be read: the search leaves it out.
    instrument.answerOnlyTheProbe(true);
    ASSERT_TRUE(eventually([&] {
        createInstruments();
        return instrument.unanswered() > 0;
    }));
    EXPECT_EQ(m_groups->GetSize(), 0);

    // Its line works again: the next search reads it and makes its group.
    instrument.answerOnlyTheProbe(false);
    for (int search = 0; search < 3 && m_groups->GetSize() == 0; ++search)
        createInstruments();
    ASSERT_EQ(m_groups->GetSize(), 1);
    EXPECT_EQ(m_groups->GetAt(0)->getViscometerCount(), 1);
    EXPECT_TRUE(instrumentOfTray(*m_groups->GetAt(0), 0));
    m_groups.reset();
    ASSERT_TRUE(m_cleanUp);
    m_cleanUp();
}

} // namespace
