// What runs when a user sets "Simulate": the emulator behind the simulated serial port "sCOM1", found
// by its identification probe, driven by the TLX62 driver over the serial link, its model read by the
// model initialisation, and a sample measured on bath 0 into the sample archive, in virtual time.

#include "tlx60/actions/ModelInitializationAction.h"
#include "tlx60/actions/TestActionFactory.h"
#include "tlx60/actions/TrainSensorsAction.h"
#include "tlx60/driver/TLX62.h"
#include "tlx60/emulator/ManualClock.h"
#include "tlx60/emulator/Model.h"
#include "tlx60/emulator/Simulator.h"

#include "appcore/tests/ArchiveTestSupport.h"
#include "framework/ActionStatus.h"
#include "framework/ActionThread.h"
#include "framework/DefaultStatusQuery.h"
#include "framework/ErrorInfo.h"
#include "framework/HostClock.h"
#include "framework/IAction.h"
#include "framework/IActionThreadWatcher.h"
#include "framework/IInstrumentStatusClient.h"
#include "framework/SerialCommunicationsInterface.h"
#include "framework/tests/ActionTestSupport.h"
#include "hvxports/IPortManager.h"
#include "hvxports/IPortTalker.h"
#include "hvxports/IPortWatcher.h"
#include "kincore/ArchiveFactory.h"
#include "kincore/BaseOilsMethod.h"
#include "kincore/InterimKVArchive.h"
#include "kincore/KVSample.h"
#include "kincore/StdKVSampleArchiveFilter.h"

#include "EmulatorRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <exception>
#include <locale>
#include <sstream>
#include <thread>

namespace {

using namespace emulator_test;
using ORVANTA_CMN::actiontest::RecordingErrorLogger;

const std::wstring kPortName = L"sCOM1";
// The status reply length the module gives the link.
constexpr unsigned kStatusReplyLength = 170;
// Real time allowed for each step; the emulator's minutes pass in virtual time meanwhile.
constexpr std::chrono::seconds kStepDeadline{60};
// Every command of an action waits two status intervals after its reply and two after its operation,
// for the status to catch up with it. Here the host side waits them out on a clock of its own that
// moves one status interval with each status the driver reads, so each pause lasts two statuses
// however fast the link polls, and the link polls often.
constexpr std::int64_t kPollInterval = 5;

// The host side's clock: one status interval on with each status the driver reads.
class StatusTicker : public ORVANTA_CMN::IInstrumentStatusClient {
public:
    StatusTicker(std::shared_ptr<E_TLX62::ManualClock> clock, std::chrono::milliseconds interval)
        : m_clock(std::move(clock)), m_interval(interval) {}
    void refreshStatus() override { m_clock->advance(m_interval); }

private:
    const std::shared_ptr<E_TLX62::ManualClock> m_clock;
    const std::chrono::milliseconds m_interval;
};

// Moves the emulator's virtual time on for as long as it lives: the link and the actions wait in real
// time, so virtual time has to run by itself, as fast as the emulator's threads let it. When no
// emulator thread has anything to do, it rests a moment instead of spinning.
class VirtualTimePump {
public:
    explicit VirtualTimePump(std::shared_ptr<E_TLX62::ManualClock> clock)
        : m_clock(std::move(clock)), m_thread([this] { run(); }) {}
    VirtualTimePump(const VirtualTimePump&) = delete;
    VirtualTimePump& operator=(const VirtualTimePump&) = delete;
    ~VirtualTimePump() { stop(); }

    void stop() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    // What ended the pump early (the emulator's threads did not come to rest), if anything.
    std::exception_ptr failure() const { return m_failure; }

private:
    static constexpr std::chrono::seconds kIdleStep{1};
    static constexpr std::chrono::microseconds kIdlePause{100};

    void run() {
        try {
            while (!m_stop) {
                const auto limit = m_clock->now() + kIdleStep;
                if (m_clock->advanceToNextEvent(limit) >= limit)
                    std::this_thread::sleep_for(kIdlePause);
            }
        } catch (...) {
            m_failure = std::current_exception();
        }
    }

    const std::shared_ptr<E_TLX62::ManualClock> m_clock;
    std::atomic<bool> m_stop{false};
    std::exception_ptr m_failure;
    std::thread m_thread;
};

// Stands between the simulated port and the emulator and keeps every line the host sends.
class WireTap : public HVXCMN::IPortSimulatedDevice {
public:
    explicit WireTap(std::shared_ptr<TLX_62::Simulator> emulator) : m_emulator(std::move(emulator)) {}

    void cleanUp() override { m_emulator->cleanUp(); }
    void setRecipient(HVXCMN::ISimulatorDataRecipient* recipient) override {
        m_emulator->setRecipient(recipient);
    }
    void write(const std::string& bytes) override {
        m_sent.write(bytes);
        m_emulator->write(bytes);
    }

    // The host's codes since the last call ("/0QBI\r" is "QBI", "/0CSP..." is "CSP"), status polls left out.
    std::vector<std::string> sentCodes() {
        std::vector<std::string> codes;
        for (const std::string& line : m_sent.take()) {
            const std::string code = line.substr(2, 3);
            if (code != "QST")
                codes.push_back(code);
        }
        return codes;
    }

private:
    const std::shared_ptr<TLX_62::Simulator> m_emulator;
    ReplyCollector m_sent;
};

// The port watcher of the identification probe: every input line, for any address.
class ProbeWatcher : public HVXCMN::IPortWatcher {
public:
    void onNewInput(const std::wstring& input) override { m_lines.write(HVXCMN::WStringToString(input)); }
    ReplyCollector m_lines;
};

// Tells when an action thread has ended.
class FinishWatcher : public ORVANTA_CMN::IActionThreadWatcher {
public:
    void onPauseThread(std::uint8_t) override {}
    void onPreAction(std::uint8_t) override {}
    void onPostAction(std::uint8_t) override {}
    void onResumeThread(std::uint8_t) override {}
    void onThreadBegin() override {}
    void onThreadFinish() override {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_signal.notify_all();
    }
    bool waitFinished(std::chrono::seconds deadline) {
        std::unique_lock lock(m_mutex);
        return m_signal.wait_for(lock, deadline, [this] { return m_finished; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_signal;
    bool m_finished = false;
};

// The instrument's identity as the module reads it from the probe's reply packet (the characters
// after '-' up to the carriage return): address, model code, two flag characters, five characters
// of firmware version, the serial number.
ORVANTA_CMN::InstrumentSignature signatureOf(const std::string& packet) {
    ORVANTA_CMN::InstrumentSignature signature;
    signature.address = ORVANTA_CMN::InstrumentAddress(packet.at(0));
    signature.addressText = std::wstring(1, wchar_t(packet.at(0)));
    signature.model = HVXCMN::StringToWString(packet.substr(4, 4));
    signature.configurationCode =
        std::uint16_t(std::uint8_t(packet.at(8)) * 256 + std::uint8_t(packet.at(9)));
    const std::string version = packet.substr(10, 5);
    signature.firmwareVersionText = HVXCMN::StringToWString(version);
    std::istringstream in(version);
    in.imbue(std::locale::classic());
    in >> signature.firmwareVersion;
    signature.portName = kPortName;
    signature.identificationText = HVXCMN::StringToWString(packet.substr(15));
    return signature;
}

// Runs one action on an action thread, as the module and the tray do, and waits for the thread's end.
bool runOnActionThread(const std::shared_ptr<ORVANTA_CMN::IAction>& action, const std::wstring& context) {
    const std::shared_ptr<ORVANTA_CMN::IActionThread> thread = ORVANTA_CMN::ActionThread::create(action);
    const auto finish = std::make_shared<FinishWatcher>();
    if (!thread->start(nullptr, context, finish))
        return false;
    const bool finished = finish->waitFinished(kStepDeadline);
    if (!finished)
        thread->abort();
    return finished;
}

std::string errorText(const ORVANTA_CMN::IAction& action) {
    const auto error = action.error();
    return error ? HVXCMN::WStringToString(error->message) : std::string();
}

class EmulatorAcceptanceTest : public ::testing::Test {
protected:
    EmulatorAcceptanceTest() {
        // The sample database first: its thread keeps the archive directory it starts with. Then a
        // fresh registry for the emulator's non-volatile memory.
        archivetest::TestHome::instance().recreateDatabase();
        useFreshRegistry();
        m_databaseExists = std::exchange(KV_COMMON::ArchiveFactory::m_databaseExists, true);
        m_useInterimArchive = std::exchange(KV_COMMON::ArchiveFactory::m_useInterimArchive, true);
        m_emulator = std::make_shared<TLX_62::Simulator>(ORVANTA_CMN::InstrumentAddress0, false, m_clock);
        m_tap = std::make_shared<WireTap>(m_emulator);
        m_pump = std::make_unique<VirtualTimePump>(m_clock);
        ORVANTA_CMN::setHostClock(m_hostClock);
    }

    ~EmulatorAcceptanceTest() override {
        // The emulator falls silent first, so no reply reaches a link or driver being taken down.
        m_emulator->cleanUp();
        m_driver.reset();
        m_link.reset();
        HVXCMN::IPortManager& ports = HVXCMN::GetPortManager();
        ports.removePortWatcher(kPortName, m_probe);
        ports.closePort(kPortName);
        m_pump.reset();
        ORVANTA_CMN::setHostClock(nullptr);
        KV_COMMON::ArchiveFactory::m_databaseExists = m_databaseExists;
        KV_COMMON::ArchiveFactory::m_useInterimArchive = m_useInterimArchive;
    }

    std::shared_ptr<E_TLX62::ManualClock> m_clock = std::make_shared<E_TLX62::ManualClock>();
    std::shared_ptr<E_TLX62::ManualClock> m_hostClock = std::make_shared<E_TLX62::ManualClock>();
    std::shared_ptr<TLX_62::Simulator> m_emulator;
    std::shared_ptr<WireTap> m_tap;
    std::unique_ptr<VirtualTimePump> m_pump;
    ProbeWatcher m_probe;
    std::shared_ptr<RecordingErrorLogger> m_errorLogger = std::make_shared<RecordingErrorLogger>();
    std::shared_ptr<ORVANTA_CMN::ICommunicationsInterface> m_link;
    std::shared_ptr<TLX_62::TLX62> m_driver;
    bool m_databaseExists = false;
    bool m_useInterimArchive = false;
};

TEST_F(EmulatorAcceptanceTest, FoundInitialisedAndMeasuredOverTheSimulatedPort) {
    // ---- Discovery: the identification probe on the simulated port, for any address ----
    HVXCMN::IPortManager& ports = HVXCMN::GetPortManager();
    HVXCMN::IPortTalker* talker =
        ports.openPort(kPortName, HVXCMN::HVXPortSimulatedSerial, m_probe, 0xFFFFFFFF);
    ASSERT_NE(talker, nullptr);
    ASSERT_TRUE(talker->sendOutput(L"/0QMT\r", m_tap, false));
    const std::optional<std::string> identification = m_probe.m_lines.next(kStepDeadline);
    ASSERT_TRUE(identification) << "no answer to the identification probe";
    EXPECT_EQ(m_tap->sentCodes(), std::vector<std::string>{"QMT"});
    // The echo with the model code, the two bytes of its options, its firmware version and serial number.
    EXPECT_EQ(*identification, "-0QMTLX62" + std::string(2, '\0') + "01.19Simulator0");

    // Found: the port paces its outputs from now on, as the module sets it.
    std::wstring options;
    ports.getPortState(kPortName, options);
    ASSERT_EQ(options.back(), L'0');
    options.back() = L'1';
    ports.setPortState(kPortName, options);

    const ORVANTA_CMN::InstrumentSignature signature = signatureOf(identification->substr(1));
    EXPECT_EQ(signature.model, L"LX62");
    EXPECT_DOUBLE_EQ(signature.firmwareVersion, 1.19);
    EXPECT_EQ(signature.identificationText, L"Simulator0");

    // ---- The instrument: link and driver with the emulator as simulated device ----
    m_link =
        ORVANTA_CMN::SerialCommunicationsInterface::create(nullptr, signature, kStatusReplyLength, m_tap);
    m_link->setStatusQuery(ORVANTA_CMN::DefaultStatusQuery::create(signature.addressText, kStatusReplyLength),
                           kPollInterval);
    m_driver = TLX60::TLX60Series::create<TLX_62::TLX62>(signature, m_link, m_errorLogger, m_tap);
    EXPECT_TRUE(m_driver->isSimulated());
    m_driver->addStatusClient(std::make_shared<StatusTicker>(
        m_hostClock, std::chrono::milliseconds(m_driver->statusQueryInterval())));
    // The driver lets the link poll the status as soon as it is built.
    ASSERT_TRUE(m_driver->waitWhileBusy(2, kStepDeadline)) << "no status from the emulator";
    EXPECT_TRUE(m_driver->isRemote());

    // ---- Model initialisation ----
    const auto initialisation = TLX_62::ModelInitializationAction::create(*m_driver);
    ASSERT_TRUE(runOnActionThread(initialisation, L"")) << "the model initialisation did not end";
    ASSERT_EQ(initialisation->status(), ORVANTA_CMN::ActionCompleted) << errorText(*initialisation);
    EXPECT_EQ(m_tap->sentCodes(),
              (std::vector<std::string>{"QBI", "QPI", "QBT", "QPU", "QPW", "QPM", "QMN", "QCI"}));
    talker->allowOutput();
    ports.removePortWatcher(kPortName, m_probe);

    // The driver's model holds what the emulator keeps in its non-volatile memory.
    E_TLX62::Model emulated(std::make_shared<E_TLX62::ModelKey>(E_TLX62::ModelKey::forAddress('0')));
    for (std::uint8_t bath : {0, 1}) {
        SCOPED_TRACE(int(bath));
        EXPECT_DOUBLE_EQ(m_driver->getMicroBoardFirmwareVersion(L"Main Micro Board", bath), 1.19);
        EXPECT_DOUBLE_EQ(m_driver->getMicroBoardFirmwareVersion(L"Motor Control Board", bath), 0.07);
        EXPECT_EQ(m_driver->getMicroControllerOptions(bath), 3);
        E_TLX62::BathSettings bathSettings;
        ASSERT_TRUE(emulated.getBathSettings(bath, bathSettings));
        EXPECT_DOUBLE_EQ(std::stod(m_driver->getConfigParameter(L"Target Temperature", bath)->toString(L"")),
                         bathSettings.temperature / 1000.0);
        EXPECT_DOUBLE_EQ(m_driver->temperatureTolerance(bath), bathSettings.equilibrationTolerance / 1000.0);
        E_TLX62::TubeSettings tube;
        ASSERT_TRUE(emulated.getTubeSettingsWithConstants(tube, bath));
        EXPECT_FLOAT_EQ(std::stof(m_driver->getConfigParameter(L"B1 C Constant", bath)->toString(L"")),
                        tube.cBulb[0]);
        EXPECT_EQ(m_driver->defaultMethod(bath).name, KV_COMMON::BaseOilsMethod::methodDescription().name);
    }
    // The emulator's default ID with its address, sent as UTF-16.
    EXPECT_EQ(m_driver->userID(), L"TLX7.1 - 0");

    // ---- Bath 0 at its temperature (the instrument's start-up procedure takes about a minute of
    // virtual time), its tube sensors trained there, as a fresh instrument needs before a test ----
    ASSERT_TRUE(m_driver->waitWhileBusy(0, kStepDeadline)) << "bath 0 stays busy";
    const auto training = TLX60::TrainSensorsAction::create(*m_driver, 0);
    ASSERT_TRUE(runOnActionThread(training, L"0")) << "the sensor training did not end";
    ASSERT_EQ(training->status(), ORVANTA_CMN::ActionCompleted) << errorText(*training);
    EXPECT_EQ(m_tap->sentCodes(), std::vector<std::string>{"CTT"});

    // ---- A sample measured on bath 0 ----
    const auto measure = TLX60::TestActionFactory::getFactory().createAction(
        KV_COMMON::BaseOilsMethod::methodDescription(), *m_driver, 0, std::wstring(), nullptr);
    ASSERT_TRUE(measure);
    measure->setID(L"Acceptance oil");
    ASSERT_TRUE(runOnActionThread(measure, L"0,1")) << "the measurement did not end";
    ASSERT_EQ(measure->status(), ORVANTA_CMN::ActionCompleted) << errorText(*measure);
    // The method's parameters, two determinations that match (pull, soak, trip points, drain), the
    // wash and the wait for the next preheat.
    EXPECT_EQ(m_tap->sentCodes(), (std::vector<std::string>{"CSM", "CSP", "CTS", "CAT", "CSD", "CSP", "CTS",
                                                            "CAT", "CSD", "CSW", "CWP"}));

    KV_COMMON::StdKVSampleArchiveFilter everything;
    everything.includeSamples = true;
    ORVANTA_CMN::ArchiveDataList records;
    KV_COMMON::InterimKVArchive().retrieveData(records, everything);
    ASSERT_EQ(records.size(), 1u);
    const auto sample = std::dynamic_pointer_cast<KV_COMMON::KVSample>(records.front());
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->name(), L"Acceptance oil");
    std::vector<unsigned> matched;
    sample->matchedEffluxIndices(matched);
    ASSERT_EQ(matched, (std::vector<unsigned>{0, 1}));
    std::vector<double> times;
    sample->effluxTimes(times);
    ASSERT_GE(times.size(), 2u);
    EXPECT_GT(times[0], 0.0);
    EXPECT_GT(times[1], 0.0);
    const double t = sample->averageEffluxTime();
    EXPECT_DOUBLE_EQ(t, (times[0] + times[1]) / 2);
    EXPECT_GT(sample->result(), 0.0);
    EXPECT_NEAR(sample->result(), sample->tubeConstantC() * t - sample->tubeConstantE() / (t * t),
                1e-6 * sample->result());

    EXPECT_FALSE(m_pump->failure());
    for (const auto& error : m_errorLogger->errors())
        ADD_FAILURE() << "instrument error: " << HVXCMN::WStringToString(error->message);
}

} // namespace
