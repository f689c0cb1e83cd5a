/*
 * Drives the series' common driver code through a test subclass whose parsers write what they
 * receive into a shared event log. The logging link and clients write to the same log, so a test
 * can compare the exact order in which a reply passes the parser, the status clients, the error
 * check and the command client. Later tests run waits on a second thread while statuses arrive, or
 * replace the fake link by a virtual one with a simulated instrument behind it, which brings in
 * framing and time-outs. The link has no client to hand replies to until startCommunications has
 * run.
 */
#include "tlx60/driver/TLX60Series.h"

#include "DriverTestSupport.h"
#include "framework/CommandResponse.h"
#include "framework/ErrorInfo.h"
#include "framework/IErrorLogger.h"
#include "framework/IInstrumentStatusClient.h"
#include "framework/VirtualCommunicationsInterface.h"
#include "hvxports/IPortSimulatedDevice.h"
#include "hvxports/IPortWatcher.h"
#include "platform/system/Resources.h"
#include "tlx60/driver/InputStatusState.h"
#include "tlx60/driver/StatusResponse.h"
#include "tlx60/driver/StatusResponse109.h"
#include "tlx60/protocol/FirmwareFrame.h"
#include "tlx60/protocol/HomeMotors.h"
#include "tlx60/protocol/TLX60Strings.h"
#include "utilities/HVXExceptionLogger.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace protocoltest;
using namespace std::chrono_literals;

// What happened, in order, across the driver, its status clients, the link and the command client.
class EventLog {
public:
    // Entries can come from a link's thread while the test reads, so each access takes the mutex.
    void add(std::wstring event) {
        std::lock_guard lock(m_mutex);
        m_events.push_back(std::move(event));
    }
    // Returns a copy, which stays unchanged while other threads go on adding.
    std::vector<std::wstring> events() {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    void clear() {
        std::lock_guard lock(m_mutex);
        m_events.clear();
    }

private:
    std::mutex m_mutex;
    std::vector<std::wstring> m_events;
};

// Stands in for a concrete model: it keeps the last decoded status, and its other parsers just log
// their text. m_statusMutex guards m_status, which waiting threads read while replies replace it.
class TestDriver : public ModelStubs<TLX60::TLX60Series> {
public:
    TestDriver(const ORVANTA_CMN::InstrumentSignature& signature,
               std::shared_ptr<ORVANTA_CMN::ICommunicationsInterface> link, std::shared_ptr<EventLog> log,
               std::shared_ptr<ORVANTA_CMN::IErrorLogger> logger = nullptr,
               std::shared_ptr<HVXCMN::IPortSimulatedDevice> device = nullptr)
        : ModelStubs(signature, std::move(link), std::move(logger), std::move(device)),
          m_log(std::move(log)) {}
    // Stops traffic while this class's members still exist. Once this destructor has finished,
    // m_log and m_status are destroyed and the overrides below can no longer be reached by a
    // virtual call.
    ~TestDriver() override { stopCommunications(); }

    using TLX60Series::LogInstrumentError;

    // Gives null until a first status has been decoded, so callers must check before using the
    // result.
    std::shared_ptr<const KV_COMMON::IKinematicInstrumentStatus> currentStatus() const override {
        std::lock_guard lock(m_statusMutex);
        return m_status ? m_status->getKinematicInstrumentStatus() : nullptr;
    }

    // Marks the last status as lost, tells the status clients, then logs message 4000. The status
    // is changed in place, so whoever already holds it sees the loss too.
    void signalCommunicationsLoss() override {
        {
            // The lock ends with this block. Held any longer, it would deadlock a status client
            // that calls currentStatus from its refresh, because the mutex is not recursive.
            std::lock_guard lock(m_statusMutex);
            if (m_status)
                m_status->instrumentCommLost();
        }
        m_log->add(L"loss");
        UpdateStatusClients();
        LogInstrumentError(TLX60::LoadTLX60String(4000), 0, HVXCMN::HVXLevel1);
    }

    // The handler named here throws instead of parsing.
    std::wstring m_failingHandler;
    // Set by a test to make the next UpdateErrorClients report an error, once.
    std::atomic<bool> m_errorPending{false};

private:
    // Logs before it throws, so a failing handler still leaves its entry and a test can tell that
    // it was reached.
    void record(const std::wstring& handler, const std::wstring& text) {
        m_log->add(handler + L":" + text);
        if (handler == m_failingHandler)
            throw std::runtime_error("parser refused the reply");
    }

    // The texts logged by these handlers differ in form: BT, PW and PU get the whole reply, while
    // BI, CI, MN, PI and PM get only what follows the three-letter code.
    void SetBathTemperatureParams(const std::wstring& text) override { record(L"BT", text); }
    void SetDefaultWashParams(const std::wstring& text) override { record(L"PW", text); }
    void SetInstrumentParams(const std::wstring& text) override { record(L"PI", text); }
    void SetLastStatusResponse(const std::wstring& text, std::wstring& notification) override {
        // Must split the versions exactly as StatusRecordSize does: 1.08 uses the older layout and
        // anything above it the later one. The wrong decoder rejects the record for its length.
        const auto status = instrumentSignature().firmwareVersion > 1.08
                                ? TLX_62::StatusResponse109::create(text)
                                : TLX_62::StatusResponse::create(text);
        // Reached only if decoding succeeded, so a malformed record leaves no ST entry and the
        // previous status stays in place. Three characters are enough to show that the code is
        // still on the text.
        record(L"ST", text.substr(0, 3));
        // The command named in the status becomes the text the command client is notified with,
        // for example PA.
        notification = status->getCommandType();
        std::lock_guard lock(m_statusMutex);
        m_status = status;
    }
    void SetMethodParams(const std::wstring& text) override { record(L"PM", text); }
    void SetMethodUserInfo(const std::wstring& text) override { record(L"MN", text); }
    void SetMicroBoardInfo(const std::wstring& text) override { record(L"BI", text); }
    void SetMultiTemperatureInfo(const std::wstring& text) override { record(L"CI", text); }
    void SetTubeParams(const std::wstring& text) override { record(L"PU", text); }
    bool UpdateErrorClients() override {
        m_log->add(L"errors");
        // Reading and clearing happen in one step, so one pending error gives true exactly once
        // and the driver sends one clear command for it.
        return m_errorPending.exchange(false);
    }

    const std::shared_ptr<EventLog> m_log;
    mutable std::mutex m_statusMutex;
    std::shared_ptr<TLX_62::IStatusResponse> m_status;
};

class LoggingLink : public FakeLink {
public:
    explicit LoggingLink(std::shared_ptr<EventLog> log) : m_log(std::move(log)) {}
    void sendCommand(std::shared_ptr<ORVANTA_CMN::IInstrumentCommand> command) override {
        // The text has to be read before the next line moves the command away. Logging first also
        // puts the send ahead of whatever the link does with it.
        m_log->add(L"send:" + command->commandText());
        FakeLink::sendCommand(std::move(command));
    }

private:
    const std::shared_ptr<EventLog> m_log;
};

class LoggingStatusClient : public ORVANTA_CMN::IInstrumentStatusClient {
public:
    LoggingStatusClient(std::shared_ptr<EventLog> log, std::wstring name)
        : m_log(std::move(log)), m_name(std::move(name)) {}
    void refreshStatus() override { m_log->add(L"refresh " + m_name); }

private:
    const std::shared_ptr<EventLog> m_log;
    const std::wstring m_name;
};

class LoggingCommandClient : public ORVANTA_CMN::ICommandClient {
public:
    explicit LoggingCommandClient(std::shared_ptr<EventLog> log) : m_log(std::move(log)) {}
    void notify(const std::wstring& text, bool failed) override {
        // Empty text with a failure is logged as "notify: failed", and empty text without one as
        // "notify:"; the tests rely on telling these apart.
        m_log->add(L"notify:" + text + (failed ? L" failed" : L""));
    }
    void refused(std::exception_ptr reason) override {
        // An exception_ptr can only be examined by rethrowing it. Exceptions that do not derive
        // from HVXException pass through to the caller.
        try {
            std::rethrow_exception(reason);
        } catch (const HVXCMN::HVXException& e) {
            m_log->add(std::wstring(L"refused:") + e.getUserMessage());
        }
    }

private:
    const std::shared_ptr<EventLog> m_log;
};

class RecordingErrorLogger : public ORVANTA_CMN::IErrorLogger {
public:
    // Keeps the error object itself, so a test can check the fields the driver filled in.
    void logError(std::shared_ptr<ORVANTA_CMN::ErrorInfo> error) override {
        std::lock_guard lock(m_mutex);
        m_errors.push_back(error);
    }
    std::vector<std::shared_ptr<ORVANTA_CMN::ErrorInfo>> errors() {
        std::lock_guard lock(m_mutex);
        return m_errors;
    }

private:
    std::mutex m_mutex;
    std::vector<std::shared_ptr<ORVANTA_CMN::ErrorInfo>> m_errors;
};

// Gives each test a started driver at address 3 with firmware 1.16 on a fake link. Replies are
// pushed in by hand through deliver.
class TLX60SeriesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Message texts are compared in English, whatever the machine's language. The log sink is
        // global, so entries from earlier tests have to go as well.
        platform::resources::setLanguageOverride("en");
        gLogSink->clear();
        // Registers the driver's client with the link; deliver needs it, since it passes replies
        // to m_link->client().
        m_driver->startCommunications();
    }
    void TearDown() override { platform::resources::setLanguageOverride(""); }

    // A reply as the link hands it over.
    std::vector<std::wstring> deliver(const std::wstring& text) {
        // Clears the log first, so the result holds only what this reply caused. That works
        // because the driver handles a reply within the call and has finished when it returns.
        m_log->clear();
        m_link->client()->processCommandResponse(
            std::make_shared<ORVANTA_CMN::CommandResponse>(m_client, text));
        return m_log->events();
    }

    std::wstring status(StatusFields fields = StatusFields()) const {
        // Picks the layout the fixture's driver expects; at firmware 1.16 that is the 84-byte
        // record.
        return statusReply(fields, m_driver->instrumentSignature().firmwareVersion > 1.08);
    }

    // Declaration order matters: the link is built from the log, and the driver from the link, the
    // log and the error logger.
    std::shared_ptr<EventLog> m_log = std::make_shared<EventLog>();
    std::shared_ptr<LoggingLink> m_link = std::make_shared<LoggingLink>(m_log);
    std::shared_ptr<RecordingErrorLogger> m_errorLogger = std::make_shared<RecordingErrorLogger>();
    std::shared_ptr<TestDriver> m_driver =
        std::make_shared<TestDriver>(makeSignature(L"3", 1.16), m_link, m_log, m_errorLogger);
    std::shared_ptr<LoggingCommandClient> m_client = std::make_shared<LoggingCommandClient>(m_log);
};

using Events = std::vector<std::wstring>;

// Covers codes with a parser, codes that only notify, and replies with no known code. QXY00, QS
// and the empty reply fail the command, whereas XST00, which does not start with Q, ends it with
// empty text and no failure.
TEST_F(TLX60SeriesTest, EachReplyCodeReachesItsParser) {
    struct Case {
        std::wstring reply;
        Events events;
    };
    const Case cases[] = {
        {L"QBI0102", {L"BI:0102", L"notify:BI"}},
        {L"QBT0102", {L"BT:QBT0102", L"notify:BT"}},
        {L"QCI", {L"CI:", L"notify:CI"}},
        {L"QED", {L"notify:ED"}},
        {L"QLS", {L"notify:LS"}},
        {L"QMN00FF", {L"MN:00FF", L"notify:MN"}},
        {L"QPI0A", {L"PI:0A", L"notify:PI"}},
        {L"QPL", {L"notify:PL"}},
        {L"QPM1234", {L"PM:1234", L"notify:PM"}},
        {L"QPU00", {L"PU:QPU00", L"notify:PU"}},
        {L"QPW00", {L"PW:QPW00", L"notify:PW"}},
        {L"QTR", {L"notify:TR"}},
        {L"QXY00", {L"notify: failed"}},
        {L"QS", {L"notify: failed"}},
        {L"", {L"notify: failed"}},
        {L"XST00", {L"notify:"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        EXPECT_EQ(c.events, deliver(c.reply));
    }
    // An unknown code fails the command without an exception being logged, unlike a parser that
    // throws.
    EXPECT_TRUE(gLogSink->logged().empty());
}

// A command the link could not send reaches its client with the reason: no parser runs, and the
// client is not told of a missing reply.
TEST_F(TLX60SeriesTest, ARefusedCommandReachesItsClientWithTheReason) {
    // The exception carries two texts: "out of range" for developers and "Too hot." for the user.
    // The client's entry shows the second.
    const HVXCMN::HVXInvalidArgumentException refusal =
        HVXCMN::HVXInvalidArgumentException("out of range") << HVXCMN::tagUserMessage(L"Too hot.");
    m_link->client()->processCommandResponse(
        std::make_shared<ORVANTA_CMN::CommandResponse>(m_client, std::make_exception_ptr(refusal)));
    EXPECT_EQ(Events{L"refused:Too hot."}, m_log->events());
    EXPECT_TRUE(gLogSink->logged().empty());
}

TEST_F(TLX60SeriesTest, StatusReplyRunsParserClientsErrorsThenClearsTheErrorBeforeNotifying) {
    m_driver->addStatusClient(std::make_shared<LoggingStatusClient>(m_log, L"A"));
    m_driver->addStatusClient(std::make_shared<LoggingStatusClient>(m_log, L"B"));
    // Makes the error check return true for the first status only, so the clear command /3CCE goes
    // out once and is missing from the second delivery.
    m_driver->m_errorPending = true;
    EXPECT_EQ((Events{L"ST:QST", L"refresh A", L"refresh B", L"errors", L"send:/3CCE\r", L"notify:PA"}),
              deliver(status()));
    EXPECT_EQ((Events{L"ST:QST", L"refresh A", L"refresh B", L"errors", L"notify:PA"}), deliver(status()));
}

// The form of every reply is the link's frame rule's to check (ReplyFramesOverALiveLink); the status
// record's layout is the decoder's.
TEST_F(TLX60SeriesTest, MalformedStatusRecordsAreRejectedLoggedAndFailTheCommand) {
    // A good reply here has 171 characters: QST and 168 digits for 84 bytes. The bad-digit and
    // lower-case cases keep that length, so they can be refused only for their digits.
    const std::wstring good = status();
    const std::wstring older = statusReply(StatusFields(), false);
    struct Case {
        const char* name;
        std::wstring reply;
    };
    const Case cases[] = {
        {"status one byte short", good.substr(0, good.size() - 2)},
        {"status one byte long", good + L"00"},
        {"status of the older layout", older},
        {"status with a bad digit", good.substr(0, 40) + L"Z" + good.substr(41)},
        {"status in lower case", good.substr(0, 40) + L"a" + good.substr(41)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gLogSink->clear();
        // There is no ST entry and no refresh: decoding throws before the parser logs, and the
        // driver then skips the status clients and the error check.
        EXPECT_EQ((Events{L"notify: failed"}), deliver(c.reply));
        EXPECT_EQ(1u, gLogSink->logged().size());
    }
    // Decoding comes before the assignment to m_status, so none of the bad records was stored.
    EXPECT_EQ(nullptr, m_driver->currentStatus());
}

TEST_F(TLX60SeriesTest, ParserThatThrowsIsLoggedAndTheClientToldOfTheFailure) {
    m_driver->m_failingHandler = L"PI";
    EXPECT_EQ((Events{L"PI:0A", L"notify: failed"}), deliver(L"QPI0A"));
    ASSERT_EQ(1u, gLogSink->logged().size());
    EXPECT_NE(std::string::npos, gLogSink->logged()[0].find("parser refused the reply"));
    // A failed parser must not stop the driver: the next reply is handled as usual.
    EXPECT_EQ((Events{L"BI:01", L"notify:BI"}), deliver(L"QBI01"));
}

TEST_F(TLX60SeriesTest, StatusClientsAreKeptOnceAndRemovedByIdentity) {
    const auto client = std::make_shared<LoggingStatusClient>(m_log, L"A");
    m_driver->addStatusClient(client);
    // Adding the same client twice still gives one refresh, and adding null is ignored. Removal
    // compares pointers, so a second client with the same name does not remove the first.
    m_driver->addStatusClient(client);
    m_driver->addStatusClient(nullptr);
    m_driver->removeStatusClient(std::make_shared<LoggingStatusClient>(m_log, L"A"));
    EXPECT_EQ((Events{L"ST:QST", L"refresh A", L"errors", L"notify:PA"}), deliver(status()));
    m_driver->removeStatusClient(client);
    EXPECT_EQ((Events{L"ST:QST", L"errors", L"notify:PA"}), deliver(status()));
}

TEST_F(TLX60SeriesTest, FixedAnswers) {
    EXPECT_EQ(500, m_driver->statusQueryInterval());
    EXPECT_FALSE(m_driver->isSimulated());
    EXPECT_EQ(L"3", m_driver->instrumentSignature().addressText);
    m_driver->sendCommand(TLX60::HomeMotors::create(*m_driver, nullptr));
    // The 3 after the slash is the driver's own address, which HomeMotors takes from the driver it
    // is given.
    EXPECT_EQ((std::vector<std::wstring>{L"/3CHMFF\r"}), m_link->sent());
}

TEST_F(TLX60SeriesTest, InstrumentErrorIsLoggedWithTheInstrumentsIdentity) {
    // The caller gives only message, tray and level; the instrument's type, its ID and the time
    // are added by the driver.
    m_driver->LogInstrumentError(L"The tube is not empty.", 2, HVXCMN::HVXLevel1);
    ASSERT_EQ(1u, m_errorLogger->errors().size());
    const auto error = m_errorLogger->errors()[0];
    EXPECT_EQ(L"The tube is not empty.", error->message);
    EXPECT_EQ(2, error->tray);
    EXPECT_EQ(HVXCMN::HVXLevel1, error->level);
    EXPECT_EQ(L"TLX62", error->instrumentType);
    EXPECT_EQ(L"SN1234", error->instrumentID);
    EXPECT_TRUE(error->developerMessage.empty());
    EXPECT_FALSE(error->timeStamp.is_not_a_date_time());

    // This driver has no error logger, and logging must then do nothing instead of failing.
    auto silent = std::make_shared<TestDriver>(makeSignature(L"3", 1.16), m_link, m_log);
    EXPECT_NO_THROW(silent->LogInstrumentError(L"nobody listens", 0, HVXCMN::HVXLevel0));
}

// Does nothing with its input; a driver that is given any simulated device reports itself as
// simulated.
class NullDevice : public HVXCMN::IPortSimulatedDevice {
public:
    void cleanUp() override {}
    void setRecipient(HVXCMN::ISimulatorDataRecipient*) override {}
    void write(const std::string&) override {}
};

TEST(TLX60SeriesStartTest, DriverMeetsItsLinkOnlyWhenStarted) {
    const auto log = std::make_shared<EventLog>();
    const auto link = std::make_shared<FakeLink>();
    auto driver = std::make_shared<TestDriver>(makeSignature(L"3", 1.16), link, log, nullptr,
                                               std::make_shared<NullDevice>());
    EXPECT_TRUE(driver->isSimulated());
    // Construction alone must not attach the driver to the link, and a second start must keep the
    // client set by the first.
    EXPECT_EQ(nullptr, link->client());
    driver->startCommunications();
    // Held here so that the link's client outlives the driver and can be called after it is gone.
    const auto guard = link->client();
    ASSERT_NE(nullptr, guard);
    driver->startCommunications();
    EXPECT_EQ(guard, link->client());

    // Whatever the link still delivers after the driver is gone ends in the guard.
    driver.reset();
    guard->processCommandResponse(std::make_shared<ORVANTA_CMN::CommandResponse>(nullptr, L"QBI00"));
    guard->signalCommunicationsLoss();
    // With the driver destroyed, neither the BI reply nor the loss may reach a handler, and
    // neither leaves an entry.
    EXPECT_TRUE(log->events().empty());

    EXPECT_THROW(TestDriver(makeSignature(L"3", 1.16), nullptr, log), HVXCMN::HVXInvalidArgumentException);
}

// Delivers statuses until the wait ends; each delivery is one more chance for the waiter.
bool deliverUntil(std::future<bool>& wait, const std::function<void()>& deliverOne) {
    const auto deadline = std::chrono::steady_clock::now() + kEventDeadline;
    // A wait of zero only asks whether the result is ready. Deliveries repeat because the waiting
    // thread may not have started yet when the first status arrives.
    while (wait.wait_for(0ms) != std::future_status::ready) {
        // Returning false lets the caller's assertion fail instead of looping forever on a wait
        // that never ends.
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        deliverOne();
    }
    return true;
}

TEST_F(TLX60SeriesTest, WaitOnBusyBitsEndsWhenAStatusShowsTheElementIdle) {
    StatusFields idle;
    // 0x02 leaves bit 0 clear and sets bit 1, so a wait on element 0 can end while another tray is
    // still busy.
    idle.busy = 0x02; // only the second tray is busy
    // The future from std::async joins its thread when destroyed, so the lambda's references stay
    // valid even if an assertion leaves the test early.
    auto wait = std::async(std::launch::async, [&] { return m_driver->waitWhileBusy(0, kEventDeadline); });
    ASSERT_TRUE(deliverUntil(wait, [&] { deliver(status(idle)); }));
    EXPECT_TRUE(wait.get());

    // Element 2 stays busy in every status delivered here, so the wait must use up its 100 ms and
    // return false despite the steady replies.
    auto instrumentWait = std::async(std::launch::async, [&] { return m_driver->waitWhileBusy(2, 100ms); });
    ASSERT_TRUE(deliverUntil(instrumentWait, [&] { deliver(status(StatusFields())); })); // instrument busy
    EXPECT_FALSE(instrumentWait.get());
}

TEST_F(TLX60SeriesTest, WaitWithoutAnyStatusRunsOut) {
    // With no status at all the wait gives false and does not throw; an exception is kept for a
    // lost link.
    EXPECT_FALSE(m_driver->waitWhileBusy(1, 20ms));
}

TEST_F(TLX60SeriesTest, LostLinkEndsTheWaitWithNotConnected) {
    // Gives the loss a status to mark. Without one, currentStatus would be null when its text is
    // checked below.
    deliver(status());
    // One hour is far longer than the test may take, so only the loss can end this wait. It does
    // not matter whether the wait or the loss comes first, as a loss also fails waits that start
    // later.
    auto wait = std::async(std::launch::async, [&] { return m_driver->waitWhileBusy(0, 1h); });
    m_link->client()->signalCommunicationsLoss();
    try {
        wait.get();
        FAIL() << "the wait did not end with an error";
    } catch (const HVXCMN::HVXHardwareException& error) {
        EXPECT_STREQ(L"Not Connected", error.getUserMessage());
    }
    EXPECT_EQ(L"Not Connected\n", m_driver->currentStatus()->instrumentStatus());
    // One loss gives one logged error, although a wait failed because of it too.
    ASSERT_EQ(1u, m_errorLogger->errors().size());
    EXPECT_EQ(TLX60::LoadTLX60String(4000), m_errorLogger->errors()[0]->message);
    // While the link stays lost every new wait fails at once; the next status ends that.
    EXPECT_THROW(m_driver->waitWhileBusy(0, 1h), HVXCMN::HVXHardwareException);
    StatusFields idle;
    // No busy bit is set, so once this status has ended the loss a new wait on element 0 can
    // succeed.
    idle.busy = 0;
    deliver(status(idle));
    auto again = std::async(std::launch::async, [&] { return m_driver->waitWhileBusy(0, kEventDeadline); });
    ASSERT_TRUE(deliverUntil(again, [&] { deliver(status(idle)); }));
    EXPECT_TRUE(again.get());
}

// A simulated instrument behind a real link: answers every line with a status naming its command,
// except the line "/1CXX\r", which it answers as if it were another instrument.
class AnsweringInstrument : public HVXCMN::IPortWatcher {
public:
    explicit AnsweringInstrument(HVXCMN::IPortWatcher* link) : m_link(link) {}

    void onNewInput(const std::wstring& line) override {
        StatusFields fields;
        fields.busy = 0;
        // The code sits behind three leading characters: "/1CHM" gives HM. Lines shorter than five
        // characters are answered as ST, which keeps substr and the two index accesses in range.
        const std::wstring code = line.size() >= 5 ? line.substr(3, 2) : L"ST";
        fields.lastCommand = {std::uint8_t(code[0]), std::uint8_t(code[1])};
        const std::wstring reply = statusReply(fields, true);
        // The answer goes back within the same call, on the thread that delivered the line. For XX
        // the frame carries address 0 instead of 1.
        m_link->onNewInput(TLX60::FormatReplyFrame(code == L"XX" ? L"0" : L"1", reply));
    }

private:
    HVXCMN::IPortWatcher* const m_link;
};

// A command the test can give a short time-out.
class QuickCommand : public ORVANTA_CMN::IInstrumentCommand {
public:
    QuickCommand(std::wstring code, std::shared_ptr<ORVANTA_CMN::ICommandClient> client)
        : m_code(std::move(code)), m_client(std::move(client)) {}
    // The address is fixed at 1, so this command fits only drivers whose signature has that
    // address, as in both link tests.
    std::wstring commandText() override { return L"/1C" + m_code + L"\r"; }
    const std::wstring& commandType() override { return m_code; }
    std::shared_ptr<ORVANTA_CMN::ICommandClient> commandClient() override { return m_client; }
    unsigned expectedReplyLength() override { return 170; }
    void setCommandClient(std::shared_ptr<ORVANTA_CMN::ICommandClient> client) override { m_client = client; }
    void applyContext(const std::wstring&) override {}
    // Kept short because several cases can end only by running into the time-out.
    unsigned responseTimeout() override { return 200; }

private:
    const std::wstring m_code;
    std::shared_ptr<ORVANTA_CMN::ICommandClient> m_client;
};

TEST(TLX60SeriesLinkTest, CommandsAndStatusTravelOverARealLink) {
    const auto signature = makeSignature(L"1", 1.16);
    const auto link = ORVANTA_CMN::VirtualCommunicationsInterface::create(nullptr, signature, 170, nullptr);
    // The link keeps a plain pointer to this local object, so it must be detached before the test
    // returns.
    AnsweringInstrument instrument(link->portWatcher());
    link->setSimulatorInput(&instrument);
    const auto log = std::make_shared<EventLog>();
    auto driver = std::make_shared<TestDriver>(signature, link, log);
    driver->startCommunications();
    // Traffic is allowed only after the driver has started, so no reply arrives before there is a
    // client for it.
    link->allowCommunications();

    const auto client = std::make_shared<RecordingCommandClient>();
    const auto home = TLX60::HomeMotors::create(*driver, client);
    home->applyContext(L"0");
    driver->sendCommand(home);
    ASSERT_TRUE(client->waitForNotifications(1));
    // HM has made the full round: the instrument copies it from the command into its status, and
    // the driver's status parser returns it as the notification.
    EXPECT_EQ(L"HM", client->notifications()[0].text);
    EXPECT_FALSE(client->notifications()[0].failed);

    // A reply framed with another instrument's address never reaches the driver: the command times out.
    driver->sendCommand(std::make_shared<QuickCommand>(L"XX", client));
    ASSERT_TRUE(client->waitForNotifications(2));
    EXPECT_EQ(L"", client->notifications()[1].text);
    EXPECT_TRUE(client->notifications()[1].failed);

    // Taken down in order: the instrument is detached first, then the driver is destroyed, and the
    // link is disconnected last.
    link->setSimulatorInput(nullptr);
    driver.reset();
    link->disconnect();
}

// Answers every line with the pieces of input the case gives, as a port may deliver them.
class ScriptedInstrument : public HVXCMN::IPortWatcher {
public:
    explicit ScriptedInstrument(HVXCMN::IPortWatcher* link) : m_link(link) {}

    void answerWith(std::vector<std::wstring> pieces) {
        std::lock_guard lock(m_mutex);
        m_pieces = std::move(pieces);
    }

    void onNewInput(const std::wstring&) override {
        std::vector<std::wstring> pieces;
        {
            std::lock_guard lock(m_mutex);
            // The pieces are copied under the lock and sent after it is released, so handling a
            // reply can never block answerWith.
            pieces = m_pieces;
        }
        for (const std::wstring& piece : pieces)
            m_link->onNewInput(piece);
    }

private:
    HVXCMN::IPortWatcher* const m_link;
    std::mutex m_mutex;
    std::vector<std::wstring> m_pieces;
};

// The driver brings the series' frame rule to its link: split frames are joined, garbage and refused
// frames cost no good frame after them, and only well-formed replies of this instrument reach a parser.
// A command whose frames are all refused ends by time-out.
TEST(TLX60SeriesLinkTest, ReplyFramesOverALiveLink) {
    struct Case {
        const char* name;
        std::vector<std::wstring> pieces;
        Events parsed;
    };
    // A frame runs from "-" and the address to a line end. In "cut short, then whole" the second
    // "-" starts afresh and drops the unfinished BI frame. In "a line end inside" the first line
    // end closes the frame after a single digit, half a byte, and the remaining "1" has no start.
    // In the last case 170 zeros after QBI make 173 characters, more than the 170 QuickCommand
    // expects.
    const Case cases[] = {
        {"whole", {L"-1QBI0102\r"}, {L"BI:0102"}},
        {"split in three", {L"-1Q", L"BI01", L"02\r"}, {L"BI:0102"}},
        {"garbage before", {L"\x7f?\r1-", L"x-1QBI0102\r"}, {L"BI:0102"}},
        {"cut short, then whole", {L"-1QBI01", L"-1QPI0A\r"}, {L"PI:0A"}},
        {"refused, then whole", {L"-1QBI0G\r-1QPI0A\r"}, {L"PI:0A"}},
        {"two joined", {L"-1QBI01\r-1QPI0A\r"}, {L"BI:01", L"PI:0A"}},
        {"another instrument's", {L"-2QBI0102\r"}, {}},
        {"a bad digit", {L"-1QBI01G2\r"}, {}},
        {"half a byte", {L"-1QPU012\r"}, {}},
        {"lower case", {L"-1QPIab\r"}, {}},
        {"a line end inside", {L"-1QMN0\r1\r"}, {}},
        {"longer than the command allows", {L"-1QBI" + std::wstring(170, L'0') + L"\r"}, {}},
    };

    const auto signature = makeSignature(L"1", 1.16);
    const auto link = ORVANTA_CMN::VirtualCommunicationsInterface::create(nullptr, signature, 170, nullptr);
    // With no status query set, the scripted pieces answer the case's own command and the log
    // holds just what that command brought.
    link->setStatusQuery(nullptr, 0);
    ScriptedInstrument instrument(link->portWatcher());
    link->setSimulatorInput(&instrument);
    const auto log = std::make_shared<EventLog>();
    auto driver = std::make_shared<TestDriver>(signature, link, log);
    driver->startCommunications();
    link->allowCommunications();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log->clear();
        instrument.answerWith(c.pieces);
        const auto client = std::make_shared<RecordingCommandClient>();
        // The code QQ plays no part in the result: notifications are named after the reply's code,
        // not the command's.
        driver->sendCommand(std::make_shared<QuickCommand>(L"QQ", client));
        // Each accepted frame notifies the client once, so "two joined" expects two for a single
        // command. With no accepted frame there is still one, from the time-out.
        const std::size_t expected = c.parsed.empty() ? 1 : c.parsed.size();
        ASSERT_TRUE(client->waitForNotifications(expected));
        const std::vector<Notification> notifications = client->notifications();
        ASSERT_EQ(expected, notifications.size());
        // RecordingCommandClient keeps its own list, so this log contains parser entries only.
        EXPECT_EQ(c.parsed, log->events());
        if (c.parsed.empty()) {
            EXPECT_EQ(L"", notifications[0].text);
            EXPECT_TRUE(notifications[0].failed);
        }
        for (std::size_t i = 0; i < c.parsed.size(); ++i) {
            // The first two characters of an entry are the reply code: "BI:0102" must come with
            // the notification BI.
            EXPECT_EQ(c.parsed[i].substr(0, 2), notifications[i].text);
            EXPECT_FALSE(notifications[i].failed);
        }
    }

    link->setSimulatorInput(nullptr);
    driver.reset();
    link->disconnect();
}

TEST_F(TLX60SeriesTest, NewAddressReachesTheSignatureAndTheLinkAndOnlyHexDigitsAreTaken) {
    // One call must change three places: the signature's text, its enum value and the link's
    // address.
    m_driver->changeAddress(L"A");
    EXPECT_EQ(m_driver->instrumentSignature().addressText, L"A");
    EXPECT_EQ(m_driver->instrumentSignature().address, ORVANTA_CMN::InstrumentAddressA);
    EXPECT_EQ(m_link->address(), L"A");
    // Exactly one digit is accepted, and letters must be upper case, so "a" is refused although
    // "A" was taken. The failure message prints the length because the text may be empty or a
    // blank.
    for (const std::wstring bad : {L"", L"AB", L"G", L"a", L" "})
        EXPECT_THROW(m_driver->changeAddress(bad), HVXCMN::HVXInvalidArgumentException) << bad.size();
    // A refused address leaves the earlier one in force.
    EXPECT_EQ(m_driver->instrumentSignature().addressText, L"A");
}

} // namespace
