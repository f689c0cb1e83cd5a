/*
 * Drives a command link without hardware: a subclass replaces the transport with a script, so each
 * text the link sends is recorded and may be answered with chosen pieces of input. A test queues
 * commands, allows communications and waits until the recording client holds a given number of
 * responses; a time-out counts as a response too, with empty text. The link works on its own
 * thread, which is why waits by count come ahead of the assertions. Status query and address are
 * set before allowCommunications, because polling can begin with that call.
 */
#include "framework/CommunicationsInterface.h"

#include "LinkTestSupport.h"
#include "framework/DefaultStatusQuery.h"
#include "framework/EchoedCodeFrameRule.h"
#include "utilities/HVXException.h"
#include "utilities/HVXExceptionLogger.h"
#include "utilities/IAppExceptionLogger.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cwchar>
#include <functional>

using namespace ORVANTA_CMN;
using linktest::Delivered;
using linktest::RecordingResponseClient;
using linktest::TagClient;
using linktest::TestCommand;

namespace {

// Shared by the tests here, so its entries pile up from one test to the next. A test that checks
// logging first takes the current number of entries and counts on from there.
const std::shared_ptr<linktest::RecordingLogSink> g_sink = linktest::installedLogSink();

// So fast a line that a reply time-out is the command's own response time-out.
const std::wstring kFastLine = L"12000000,n,8,1,0";

// A link whose transport is a script: each sent text may be answered at once, from inside
// SendOutput, that is before the link starts to wait for the reply. The answer comes as the pieces
// of input the instrument would deliver; none for silence.
class ScriptedLink : public CommunicationsInterface {
public:
    using Answer = std::function<std::vector<std::wstring>(const std::wstring& sent)>;

    // The base class is initialised before the members, so it receives client before the member
    // initialiser moves from it.
    ScriptedLink(std::shared_ptr<RecordingResponseClient> client, const std::wstring& addressText)
        : CommunicationsInterface(client, signatureFor(addressText), 170, nullptr),
          m_client(std::move(client)) {}

    // Disconnects here and not in the base class, because by the time a base destructor runs, the
    // SendOutput override and the script's mutex and lists are already gone, while the link's
    // thread could still be using them.
    ~ScriptedLink() override { disconnect(); }

    // Connects only if there is a client. With a null client the link is returned unconnected, and
    // a later setResponseClient is what sets it going.
    static std::shared_ptr<ScriptedLink> start(std::shared_ptr<RecordingResponseClient> client,
                                               const std::wstring& addressText = L"0") {
        auto link = std::make_shared<ScriptedLink>(client, addressText);
        if (client)
            link->ConnectToPort();
        return link;
    }

    using CommunicationsInterface::setCommunicationsLossInterval;

    // May be called while the link is running: the lock makes the change fall between two sends.
    // An answer function runs with this same non-recursive mutex held, so it must not call back
    // into sent(), waitForSent() or setAnswer(), which would deadlock.
    void setAnswer(Answer answer) {
        std::lock_guard lock(m_mutex);
        m_answer = std::move(answer);
    }

    // Counts all texts sent since the link was made, not since the last call. Gives false if the
    // deadline passes first, so callers wrap it in ASSERT_TRUE.
    bool waitForSent(std::size_t count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, linktest::kEventDeadline, [&] { return m_sent.size() >= count; });
    }

    // Returns a copy made under the lock, so the caller can index it while the link goes on
    // sending.
    std::vector<std::wstring> sent() {
        std::lock_guard lock(m_mutex);
        return m_sent;
    }

    // True while every send came after the previous exchange had been answered or had timed out.
    bool oneExchangeAtATime() {
        std::lock_guard lock(m_mutex);
        return m_overlapping == 0;
    }

protected:
    // Gives the same options for whatever port is asked. At this rate 176 characters of 12 bit
    // times take 0.176 ms, which is cut to 0, so a command given 20 ms really times out after 20
    // ms.
    std::wstring GetPortOptions(const std::wstring&) override { return kFastLine; }

    // Records the text, picks the answer under the lock, then wakes waiting tests and feeds the
    // answer to the link after the lock is released. Handling the input therefore never runs
    // inside the script's own lock.
    void SendOutput(const std::wstring& text) override {
        std::vector<std::wstring> reply;
        {
            std::lock_guard lock(m_mutex);
            // Must come before the push: m_sent then holds just the earlier texts, each of which
            // should have its response by now. On the second send one response is needed; with
            // none recorded, 0 < 1 counts an overlap. A refused command adds a response without a
            // send, which would make this check looser. With a null client the check is skipped.
            if (m_client && m_client->responses().size() < m_sent.size())
                ++m_overlapping;
            m_sent.push_back(text);
            if (m_answer)
                reply = m_answer(text);
        }
        m_changed.notify_all();
        for (const std::wstring& piece : reply)
            onNewInput(piece);
    }

private:
    // Only the address varies between tests; the port name is a label, as no real port is opened
    // by the script.
    static InstrumentSignature signatureFor(const std::wstring& addressText) {
        InstrumentSignature signature;
        signature.addressText = addressText;
        signature.portName = L"SCRIPT";
        return signature;
    }

    // The client given at construction, used just for the overlap check. It is not updated by
    // setResponseClient, so a link started with null never counts overlaps.
    const std::shared_ptr<RecordingResponseClient> m_client;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Grows only and is never cleared, so positions and counts in it stay valid for the whole life
    // of the link.
    std::vector<std::wstring> m_sent;
    Answer m_answer;
    int m_overlapping = 0;
};

// Builds a line for address 0, so it suits links started with the default address. The tag serves
// twice: as the code in the line, and through TagClient as the mark by which a test tells whose
// response it got.
std::shared_ptr<TestCommand> command(const std::wstring& tag, unsigned responseTimeout,
                                     unsigned replyLength = 170) {
    return std::make_shared<TestCommand>(L"/0" + tag + L"\r", replyLength, responseTimeout,
                                         std::make_shared<TagClient>(tag));
}

// Answers every text with a reply frame echoing its code.
std::vector<std::wstring> echo(const std::wstring& sent) {
    // Drops the slash, the address and the final carriage return: "/0AA\r" has 5 characters,
    // substr(2, 2) leaves "AA", and the frame becomes "-0AA00\r". The text must have at least 3
    // characters, or the length would wrap around.
    return {L"-0" + sent.substr(2, sent.size() - 3) + L"00\r"};
}

class LinkTest : public ::testing::Test {
protected:
    // The query is removed before communications are allowed; the other way round, a poll could
    // slip out first and shift every count of sends and responses.
    void SetUp() override {
        m_link = ScriptedLink::start(m_client);
        // Polling is tested on its own; here it would interleave with the commands.
        m_link->setStatusQuery(nullptr, 500);
        m_link->allowCommunications();
    }

    // Initialised with the fixture, hence before SetUp hands it to the link. The link is declared
    // after it and so is released first.
    std::shared_ptr<RecordingResponseClient> m_client = std::make_shared<RecordingResponseClient>();
    std::shared_ptr<ScriptedLink> m_link;
};

} // namespace

// The expected values fit 12 bit times per character, sent and received together, with the
// fraction of a millisecond cut off. For the first case: (6 + 170) * 12 * 1000 / 9600 = 220, so
// 3000 becomes 3220. At 128000 the same 176 characters take 16.5 ms, giving 3016; 30010 characters
// at 9600 take 37512.5 ms, giving 41512.
TEST(ReplyTimeoutTest, AddsTransmissionTimeAtTheBaudRateOfThePort) {
    struct Case {
        unsigned responseTimeout;
        std::size_t textLength;
        unsigned replyLength;
        const wchar_t* options;
        unsigned expected;
    } const cases[] = {
        {3000, 6, 170, L"9600,n,8,1,0", 3220},
        {3000, 6, 170, L"128000,n,8,1,0", 3016},
        {4000, 10, 30000, L"9600,n,8,1,0", 41512},
        {4000, 6, 170, L"19200", 4110},
        // No usable baud rate: counted as 9600 instead of dividing by nothing.
        {3000, 6, 170, L"", 3220},
        {3000, 6, 170, L"0,n,8,1,0", 3220},
        {3000, 6, 170, L"fast,n,8,1,0", 3220},
        {3000, 6, 170, L"-9600,n,8,1,0", 3220},
        {3000, 6, 170, L"99999999999,n,8,1,0", 3220},
    };
    for (const Case& c : cases) {
        // The options are plain ASCII, so copying wide characters one by one into a narrow string
        // keeps the trace readable.
        SCOPED_TRACE(testing::Message()
                     << "options \"" << std::string(c.options, c.options + std::wcslen(c.options)) << "\"");
        EXPECT_EQ(
            CommunicationsInterface::ReplyTimeout(c.responseTimeout, c.textLength, c.replyLength, c.options),
            c.expected);
    }
}

TEST(DefaultStatusQueryTest, QueriesStatusAtTheAddress) {
    const auto query = DefaultStatusQuery::create(L"B", 170);
    EXPECT_EQ(query->commandText(), L"/BQST\r");
    EXPECT_EQ(query->expectedReplyLength(), 170u);
    EXPECT_EQ(query->responseTimeout(), 3000u);
    EXPECT_EQ(query->commandClient(), nullptr);
    // A status query ignores the client it is offered. Its replies thus belong to no command
    // client, which is why a poll's response shows up with an empty tag in the polling test.
    query->setCommandClient(std::make_shared<TagClient>(L"x"));
    EXPECT_EQ(query->commandClient(), nullptr);
    EXPECT_TRUE(query->commandType().empty());
}

TEST_F(LinkTest, DeliversEachReplyToTheCommandItAnswersInOrder) {
    m_link->setAnswer(echo);
    // A reply lost between the send and the wait would only come back as a time-out after a minute.
    for (const wchar_t* tag : {L"AA", L"BB", L"CC"})
        m_link->sendCommand(command(tag, 60000));

    ASSERT_TRUE(m_client->waitForResponses(3));
    const std::vector<Delivered> responses = m_client->responses();
    EXPECT_EQ(responses[0].tag, L"AA");
    EXPECT_EQ(responses[0].text, L"AA00");
    EXPECT_EQ(responses[1].tag, L"BB");
    EXPECT_EQ(responses[2].tag, L"CC");
    EXPECT_EQ(m_link->sent(), (std::vector<std::wstring>{L"/0AA\r", L"/0BB\r", L"/0CC\r"}));
    EXPECT_TRUE(m_link->oneExchangeAtATime());
}

TEST_F(LinkTest, AcceptsOnlyWellFormedReplyFrames) {
    // The reply length is the one the command announces; the body is what remains after the start
    // character, the address and the carriage return are taken off. With a length of 4, "QST01"
    // has 5 characters and just fits, while "QST012" has 6 and is dropped.
    struct Case {
        std::vector<std::wstring> input;
        unsigned replyLength;
        const wchar_t* body; // null: the frame is dropped and the exchange times out empty
    } const cases[] = {
        {{L"-0QST0A1F\r"}, 170, L"QST0A1F"},
        {{L"x-0QST\r"}, 170, L"QST"},
        {{L"-0QS", L"T0A", L"1F\r"}, 170, L"QST0A1F"},
        // The first three characters are the echoed code and may be anything.
        {{L"-0a:-\r"}, 170, L"a:-"},
        // A broken frame is dropped and the next one is read.
        {{L"-1xx-0QST01\r"}, 170, L"QST01"},
        {{L"-0QST0a-0QST01\r"}, 170, L"QST01"},
        {{L"-1QST\r"}, 170, nullptr},
        {{L"-0QST0a\r"}, 170, nullptr},
        {{L"-0QST:\r"}, 170, nullptr},
        {{L"--0QST\r"}, 170, nullptr},
        {{L"0QST\r"}, 170, nullptr},
        // At most expectedReplyLength + 1 characters.
        {{L"-0QST01\r"}, 4, L"QST01"},
        {{L"-0QST012\r"}, 4, nullptr},
    };
    std::size_t expected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << expected);
        m_link->setAnswer([&](const std::wstring&) { return c.input; });
        // Where a reply is due, the long time-out keeps a dropped frame from passing as an empty
        // response. Where the frame must be dropped, 20 ms keeps the test short, since the
        // time-out is the result it waits for.
        m_link->sendCommand(command(L"QST", c.body ? 60000 : 20, c.replyLength));
        // Responses add up over the cases, so each round waits for one more than the last. With
        // polling off and one command outstanding, back() is then this round's response.
        ASSERT_TRUE(m_client->waitForResponses(++expected));
        EXPECT_EQ(m_client->responses().back().text, c.body ? c.body : L"");
        EXPECT_EQ(m_client->responses().back().tag, L"QST");
    }
}

// On a line shared with other instruments their replies are passed over without asking the frame
// rule, whose refusal (an exception) is kept for damaged frames.
TEST_F(LinkTest, FramesOfAnotherAddressNeverReachTheFrameRule) {
    // Counts the calls and leaves the decision to the real rule, so the reply is still judged as
    // usual.
    class CountingRule : public EchoedCodeFrameRule {
    public:
        std::wstring replyText(std::wstring_view frame, const std::wstring& addressText,
                               std::size_t expectedReplyLength) const override {
            ++asked;
            return EchoedCodeFrameRule::replyText(frame, addressText, expectedReplyLength);
        }
        // Mutable because replyText is const, and atomic because the link calls the rule while
        // handling input and the test reads the count from its own thread.
        mutable std::atomic<int> asked{0};
    };
    const auto rule = std::make_shared<CountingRule>();
    m_link->setReplyFrameRule(rule);
    m_link->setAnswer([](const std::wstring&) {
        // Two frames for addresses 1 and 2, the second split across two pieces, then one for
        // address 0. Only the last may reach the rule, hence a count of 1.
        return std::vector<std::wstring>{L"-1QST00\r-2QS", L"T00\r-0QST01\r"};
    });
    m_link->sendCommand(command(L"QST", 60000));
    ASSERT_TRUE(m_client->waitForResponses(1));
    EXPECT_EQ(m_client->responses()[0].text, L"QST01");
    EXPECT_EQ(rule->asked, 1);
}

TEST_F(LinkTest, ReplyStartCharacterCanBeChanged) {
    // Only the first character, '*', is taken from the text, and the empty text afterwards changes
    // nothing. Had it brought back '-', the frame "-0XX\r" would match and the response would be
    // "XX".
    m_link->setResponseStartCharacter(L"*#");
    m_link->setResponseStartCharacter(L"");
    m_link->setAnswer([](const std::wstring&) { return std::vector<std::wstring>{L"-0XX\r*0QST\r"}; });
    m_link->sendCommand(command(L"QST", 60000));
    ASSERT_TRUE(m_client->waitForResponses(1));
    EXPECT_EQ(m_client->responses()[0].text, L"QST");
}

TEST_F(LinkTest, LateReplyBelongsToTheCommandInFlight) {
    // No answer is set, so this command runs into its 20 ms time-out and frees the link for the
    // next one.
    m_link->sendCommand(command(L"AA", 20));
    ASSERT_TRUE(m_client->waitForResponses(1));
    m_link->sendCommand(command(L"BB", 60000));
    // The late frame may be fed in only once BB has been sent; any earlier and it would not test a
    // reply arriving during BB's exchange.
    ASSERT_TRUE(m_link->waitForSent(2));
    m_link->onNewInput(L"-0AA00\r");

    ASSERT_TRUE(m_client->waitForResponses(2));
    const std::vector<Delivered> responses = m_client->responses();
    EXPECT_EQ(responses[0].tag, L"AA");
    EXPECT_EQ(responses[0].text, L"");
    EXPECT_EQ(responses[1].tag, L"BB");
    // The link does not compare the echoed code with the command: BB receives the text that echoes
    // AA.
    EXPECT_EQ(responses[1].text, L"AA00");
}

TEST_F(LinkTest, DisconnectEndsTheWaitAndQueuedCommandsAreNeverSent) {
    m_link->sendCommand(command(L"AA", 600000));
    m_link->sendCommand(command(L"BB", 600000));
    // Makes sure AA is in flight and BB still queued before the link is cut; otherwise the count
    // of one send would depend on timing.
    ASSERT_TRUE(m_link->waitForSent(1));
    m_link->disconnect();
    // Allowing communications again does not revive a disconnected link: BB stays unsent, and AA,
    // cut off in its wait, gets no response, not even an empty one.
    m_link->allowCommunications();
    EXPECT_EQ(m_link->sent().size(), 1u);
    EXPECT_TRUE(m_client->responses().empty());
}

TEST(LinkLifecycleTest, SendsNothingUntilAllowedThenTheQueueInOrder) {
    auto client = std::make_shared<RecordingResponseClient>();
    auto link = ScriptedLink::start(client);
    link->setAnswer(echo);
    link->sendCommand(command(L"AA", 60000));
    link->sendCommand(command(L"BB", 60000));
    EXPECT_TRUE(link->sent().empty());

    // Still early enough to stop polling, since nothing goes out before allowCommunications.
    link->setStatusQuery(nullptr, 500);
    link->allowCommunications();
    ASSERT_TRUE(client->waitForResponses(2));
    EXPECT_EQ(link->sent(), (std::vector<std::wstring>{L"/0AA\r", L"/0BB\r"}));
}

TEST(LinkLifecycleTest, FirstResponseClientStaysAndStartsTheThread) {
    auto first = std::make_shared<RecordingResponseClient>();
    auto second = std::make_shared<RecordingResponseClient>();
    // Everything but the client is in place: communications are allowed and a command is queued,
    // so the first setResponseClient is the one thing left to start the sending.
    auto link = ScriptedLink::start(nullptr);
    link->setAnswer(echo);
    link->setStatusQuery(nullptr, 500);
    link->allowCommunications();
    link->sendCommand(command(L"AA", 60000));

    link->setResponseClient(first);
    // A second client is ignored, not swapped in: BB's response, queued after this call, still
    // goes to the first.
    link->setResponseClient(second);
    ASSERT_TRUE(first->waitForResponses(1));
    link->sendCommand(command(L"BB", 60000));
    ASSERT_TRUE(first->waitForResponses(2));
    EXPECT_TRUE(second->responses().empty());
    EXPECT_EQ(link->sent().size(), 2u);
}

TEST(LinkPollingTest, PollsWhileIdleAndQueuedCommandsWaitForThePollInFlight) {
    auto client = std::make_shared<RecordingResponseClient>();
    auto link = ScriptedLink::start(client);
    link->setStatusQuery(DefaultStatusQuery::create(L"0", 170), 5);
    link->allowCommunications();

    // The first poll stays unanswered while a command is queued behind it.
    ASSERT_TRUE(link->waitForSent(1));
    link->sendCommand(command(L"AA", 60000));
    // The answer has to be set before the poll is completed by hand. Completing the poll lets AA
    // go out at once, and with no answer AA would sit in its 60-second wait.
    link->setAnswer(echo);
    link->onNewInput(L"-0QST00\r");

    ASSERT_TRUE(link->waitForSent(4));
    const std::vector<std::wstring> sent = link->sent();
    // The queued command goes ahead of the next poll, and polling resumes once the queue is empty.
    EXPECT_EQ(sent[0], L"/0QST\r");
    EXPECT_EQ(sent[1], L"/0AA\r");
    EXPECT_EQ(sent[2], L"/0QST\r");
    EXPECT_EQ(sent[3], L"/0QST\r");
    ASSERT_TRUE(client->waitForResponses(2));
    EXPECT_EQ(client->responses()[0].text, L"QST00");
    EXPECT_EQ(client->responses()[0].tag, L"");
    EXPECT_EQ(client->responses()[1].tag, L"AA");
    EXPECT_TRUE(link->oneExchangeAtATime());
}

TEST(LinkPollingTest, EmptyStatusQueryStopsPollingButNotCommands) {
    auto client = std::make_shared<RecordingResponseClient>();
    auto link = ScriptedLink::start(client);
    link->setCommunicationsLossInterval(std::chrono::milliseconds(1));
    link->setStatusQuery(nullptr, 1);
    link->allowCommunications();
    // Silent instrument: every command times out, long past the loss interval, yet no loss is
    // signalled and nothing but the commands is sent.
    for (int i = 0; i < 20; ++i)
        link->sendCommand(command(L"AA", 2));
    // Twenty time-outs of 2 ms make at least 40 ms of silence against a loss interval of 1 ms.
    // Without a status query the link does not judge silence as loss.
    ASSERT_TRUE(client->waitForResponses(20));
    EXPECT_EQ(client->losses(), 0);
    EXPECT_EQ(link->sent().size(), 20u);
}

TEST(LinkLossTest, SignalsLossOnceAfterSilenceAndAgainAfterAReply) {
    auto client = std::make_shared<RecordingResponseClient>();
    auto link = ScriptedLink::start(client);
    link->setCommunicationsLossInterval(std::chrono::milliseconds(30));
    // An ordinary command stands in as status query, since its 2 ms time-out lets silent polls
    // follow each other quickly.
    link->setStatusQuery(command(L"QST", 2), 1);
    link->allowCommunications();

    ASSERT_TRUE(client->waitForLosses(1));
    // Many more silent polls bring no second signal.
    const std::size_t afterLoss = client->responses().size();
    // Thirty polls of at least 2 ms each take 60 ms or more, twice the loss interval, so a
    // repeated signal would have had time to appear.
    ASSERT_TRUE(client->waitForResponses(afterLoss + 30));
    EXPECT_EQ(client->losses(), 1);

    // One answered poll re-arms the signal.
    bool answered = false;
    link->setAnswer([&](const std::wstring& sent) {
        if (answered)
            return std::vector<std::wstring>();
        answered = true;
        return echo(sent);
    });
    ASSERT_TRUE(client->waitForLosses(2));
    const std::vector<Delivered> responses = client->responses();
    // The number of responses recorded when the second loss was signalled. It is compared with the
    // 1-based position of the last non-empty response: being greater means that at least one
    // silent poll came between the answer and the new signal.
    const std::size_t atSecondLoss = client->responsesAtLoss()[1];
    std::size_t answeredAt = 0;
    for (std::size_t i = 0; i < responses.size(); ++i)
        if (!responses[i].text.empty())
            answeredAt = i + 1;
    ASSERT_GT(answeredAt, 0u);
    EXPECT_GT(atSecondLoss, answeredAt);
}

TEST(LinkThreadTest, DriverExceptionEndsTheThreadAndIsLogged) {
    // Throws in place of recording, so responses() stays empty and the log is the only trace of
    // the delivery.
    class ThrowingClient : public RecordingResponseClient {
    public:
        void processCommandResponse(std::shared_ptr<ICommandResponse>) override {
            BOOST_THROW_EXCEPTION(HVXCMN::HVXResourceException("driver failed")
                                  << HVXCMN::tagExceptionLevel(HVXCMN::HVXLevel2));
        }
    };
    auto client = std::make_shared<ThrowingClient>();
    auto link = ScriptedLink::start(client);
    link->setStatusQuery(nullptr, 500);
    link->allowCommunications();
    const std::size_t logged = g_sink->levels().size();
    // The time-out is delivered on the link's thread, which ends after logging the failure.
    link->sendCommand(command(L"AA", 1));
    link->sendCommand(command(L"BB", 1));
    ASSERT_TRUE(g_sink->waitForEntries(logged + 1));
    EXPECT_EQ(g_sink->levels()[logged], 1);
    link->disconnect();
    // The thread ended with AA's time-out, so BB was never sent, and disconnect must still return
    // when the thread is already over.
    EXPECT_EQ(link->sent().size(), 1u);
}

TEST(LinkThreadTest, CommandThatCannotMakeItsLineIsAnsweredWithTheRefusalAndTheLinkGoesOn) {
    // Fails at the moment the link asks for the line, before SendOutput is reached; the text given
    // to its constructor is therefore never sent.
    class UnsendableCommand : public TestCommand {
    public:
        using TestCommand::TestCommand;
        std::wstring commandText() override {
            BOOST_THROW_EXCEPTION(HVXCMN::HVXInvalidArgumentException("value out of range")
                                  << HVXCMN::tagExceptionLevel(HVXCMN::HVXLevel1));
        }
    };
    auto client = std::make_shared<RecordingResponseClient>();
    auto link = ScriptedLink::start(client);
    link->setStatusQuery(nullptr, 500);
    link->setAnswer(echo);
    link->allowCommunications();
    const std::size_t logged = g_sink->levels().size();
    link->sendCommand(std::make_shared<UnsendableCommand>(L"/0XX\r", 170, 1000, std::make_shared<TagClient>(L"XX")));
    link->sendCommand(command(L"BB", 1000));
    ASSERT_TRUE(link->waitForSent(1));
    ASSERT_TRUE(client->waitForResponses(2));
    const std::vector<Delivered> responses = client->responses();
    EXPECT_EQ(responses[0].tag, L"XX");
    EXPECT_TRUE(responses[0].text.empty());
    // The refusal carries the exception's message, and the text stays empty as with a time-out.
    // The refusal is what tells the two apart, since BB's is empty.
    EXPECT_EQ(responses[0].refusal, "value out of range");
    EXPECT_EQ(responses[1].tag, L"BB");
    EXPECT_FALSE(responses[1].text.empty());
    EXPECT_TRUE(responses[1].refusal.empty());
    EXPECT_EQ(link->sent(), std::vector<std::wstring>{L"/0BB\r"});
    ASSERT_TRUE(g_sink->waitForEntries(logged + 1));
    link->disconnect();
}

TEST(LinkAddressTest, NewAddressFramesRepliesAndIsPolled) {
    auto client = std::make_shared<RecordingResponseClient>();
    auto link = ScriptedLink::start(client, L"3");
    link->setAnswer([](const std::wstring& sent) {
        // The instrument now answers only at address 5.
        return std::vector<std::wstring>{L"-5" + sent.substr(2, sent.size() - 3) + L"00\r"};
    });
    // Changed before communications are allowed, so even the first poll goes to address 5. No
    // query is set here: the poll comes from the link's own default.
    link->changeAddress(L"5");
    link->allowCommunications();
    ASSERT_TRUE(client->waitForResponses(1));
    EXPECT_EQ(link->sent().front().substr(0, 2), L"/5");
    // The text is filled only if the link also expects frames from address 5; one still matching
    // address 3 would pass them over and time out empty.
    EXPECT_FALSE(client->responses().front().text.empty());
    link->disconnect();
}
