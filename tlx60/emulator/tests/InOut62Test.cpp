/*
 * Drives the emulator's command channel one byte at a time and checks the replies it hands back.
 * The fixture's send() frames a line, feeds it and drains the collector, while status() and
 * statusOf() decode the hexadecimal status reply into a record. A refused line becomes the current
 * error or waits in the rig's queue, "CCE" clears the current error and update() brings the next
 * one forward, so several tests depend on that order of calls. Query answers are compared with a
 * model opened on the same store key, and a closing run feeds random and damaged lines.
 */
#include "tlx60/emulator/InOut62.h"
#include "tlx60/emulator/Model.h"
#include "tlx60/emulator/StatusRecord.h"

#include "utilities/IRegistry.h"

#include "EmulatorRig.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace emulator_test;
using E_TLX62::EmulatorContext;
using E_TLX62::Model;
using E_TLX62::StatusRecord;

constexpr std::size_t kStatusDigits = 2 * sizeof(StatusRecord);

bool isUpperHex(const std::string& text) {
    return text.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. The copy is made
// only when the decoded bytes fill the record exactly; otherwise the caller gets the record as it
// was declared.
StatusRecord decodeStatus(const std::string& reply) {
    StatusRecord status;
    EXPECT_EQ(reply.substr(0, 5), "-0QST");
    EXPECT_EQ(reply.size(), 5 + kStatusDigits);
    std::string bytes;
    HVXCMN::ASCIIHexToString(reply.substr(5), bytes);
    if (bytes.size() == sizeof(status))
        std::memcpy(&status, bytes.data(), sizeof(status));
    return status;
}

class InOut62Test : public ::testing::Test {
protected:
    explicit InOut62Test(std::int32_t mode = EmulatorContext::kRemoteMode)
        : m_rig(mode), m_io('0', &m_rig.context, &m_rig.queue, m_rig.key, mode) {
        m_io.setRecipient(&m_replies);
    }

    // Sends one line to address 0 and returns every reply it caused.
    std::vector<std::string> send(const std::string& line) {
        // A test that feeds bytes by hand must call take() itself, or the next send() would return
        // those replies too.
        for (char c : "/0" + line + "\r")
            m_io.receiveByte(std::uint8_t(c));
        return m_replies.take();
    }
    // Sends a real query, so each call raises the channel's status count by one.
    StatusRecord status() {
        const std::vector<std::string> replies = send("QST");
        EXPECT_EQ(replies.size(), 1u);
        return replies.empty() ? StatusRecord{} : decodeStatus(replies.front());
    }
    // The status reply of a line that answers with one.
    StatusRecord statusOf(const std::string& line) {
        const std::vector<std::string> replies = send(line);
        EXPECT_EQ(replies.size(), 1u) << line;
        return replies.empty() ? StatusRecord{} : decodeStatus(replies.front());
    }

    // Declared first because the channel is built with pointers to this rig's context and queue.
    // Members are destroyed in reverse order, so the channel goes before the collector and the rig
    // it points to.
    Rig m_rig;
    ReplyCollector m_replies;
    E_TLX62::InOut62 m_io;
};

class LocalInOut62Test : public InOut62Test {
protected:
    LocalInOut62Test() : InOut62Test(EmulatorContext::kLocalMode) {}
};

// ---- framing and the status reply

TEST_F(InOut62Test, StatusReplyCountsAndOnlyThisAddressIsAnswered) {
    const std::vector<std::string> first = send("QST");
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].size(), 5 + kStatusDigits);
    EXPECT_TRUE(isUpperHex(first[0].substr(5)));
    // Five header characters, then the counter as four bytes with the low byte first: 1 is sent as
    // 01000000.
    EXPECT_EQ(first[0].substr(0, 13), "-0QST01000000");
    EXPECT_EQ(status().statusCount, 2u);

    // The first line is addressed to 1 and the second has no "/" at all. The count of 3 below
    // shows that neither raised the counter.
    for (char c : std::string("xx/1QST\rQST\r"))
        m_io.receiveByte(std::uint8_t(c));
    EXPECT_TRUE(m_replies.take().empty());

    // A "/" inside a line is an ordinary character: this line's code is "ST".
    m_io.onNewInput(L"garbage/0QST/x\r");
    const std::vector<std::string> replies = m_replies.take();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(decodeStatus(replies[0]).statusCount, 3u);
}

TEST_F(InOut62Test, LinesLongerThan2501CharactersAreDroppedUnanswered) {
    // The limit counts the characters between the address and the "\r": 3 + 2498 = 2501 still gets
    // an answer, here the refusal of an unknown command, and one more character gets none.
    const std::string longest = "CZZ" + std::string(2498, '0');
    ASSERT_EQ(longest.size(), 2501u);
    EXPECT_EQ(statusOf(longest).errorCode, 0x8000);
    EXPECT_TRUE(send("CZZ" + std::string(2499, '0')).empty());
    // The framer waits for the next line.
    EXPECT_EQ(statusOf("CCE").errorCode, 0);
}

TEST_F(InOut62Test, ShortAndUnknownLinesAreInvalid) {
    EXPECT_EQ(statusOf("").errorCode, 0x8000);
    // Clears the current error, or the next check would see the 0x8000 left by the line before and
    // prove nothing.
    send("CCE");
    EXPECT_EQ(statusOf("C").errorCode, 0x8000);
    send("CCE");
    EXPECT_EQ(statusOf("XST").errorCode, 0x8000);
    send("CCE");
    const StatusRecord shortQuery = statusOf("Q");
    EXPECT_EQ(shortQuery.errorCode, 0x8001);
    EXPECT_EQ(shortQuery.errorLevel, 1);
}

TEST_F(InOut62Test, RefusalsBecomeCurrentOneAtATimeAndWaitInTheQueue) {
    StatusRecord reply = statusOf("CXY00");
    EXPECT_EQ(reply.errorCode, 0x8000);
    EXPECT_EQ(reply.errorLevel, 1);
    EXPECT_EQ(reply.lastCommand[0], 'X');
    EXPECT_EQ(reply.lastCommand[1], 'Y');

    // A second refusal waits; the reply still shows the first.
    reply = statusOf("HM05");
    EXPECT_EQ(reply.errorCode, 0x8000);
    ASSERT_EQ(m_rig.queue.size(), 1u);

    // An unknown query while an error is current is queued and not answered at all.
    EXPECT_TRUE(send("QZZ").empty());
    EXPECT_EQ(m_rig.queue.size(), 2u);
    EXPECT_EQ(status().lastCommand[0], 0);

    // Clearing removes the current error but takes nothing from the queue; that is left to
    // update(), which moves one entry per call. They come back in order: 0x8000 from "HM05", then
    // 0x8001 from "QZZ", then nothing.
    EXPECT_EQ(statusOf("CCE").errorCode, 0);
    m_io.update();
    EXPECT_EQ(status().errorCode, 0x8000);
    send("CCE");
    m_io.update();
    reply = status();
    EXPECT_EQ(reply.errorCode, 0x8001);
    EXPECT_EQ(reply.errorLevel, 1);
    send("CCE");
    m_io.update();
    EXPECT_EQ(status().errorCode, 0);
}

TEST_F(InOut62Test, AnUnknownQueryAloneIsAnsweredWithTheStatus) {
    // With no error current, the refusal becomes current at once and is answered; in the test
    // above the same line met a current error and got no reply.
    const std::vector<std::string> replies = send("QZZ");
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(decodeStatus(replies[0]).errorCode, 0x8001);
}

TEST_F(InOut62Test, ProcedureErrorsReachTheHostThroughTheQueue) {
    ASSERT_EQ(E_TLX62::startProcedure(m_rig.context, kFatal, 1, {}), (E_TLX60::CommandResult{}));
    m_rig.context.stepControllers();
    m_rig.context.stepControllers();
    m_io.update();
    const StatusRecord reply = status();
    EXPECT_EQ(reply.errorCode, 0xC020);
    EXPECT_EQ(reply.errorLevel, 1);
    // Code 0xC020 does not name the bath, as a failure in bath 0 gives the same one; the tray
    // entry at index 1 does.
    EXPECT_EQ(reply.trayStatusCode[1], 254);
}

TEST_F(InOut62Test, TheModeCommandIsRefusedOnARemoteChannel) {
    EXPECT_EQ(statusOf("CCM01").errorCode, 0x8000);
    EXPECT_EQ(m_rig.context.controlMode(), EmulatorContext::kRemoteMode);
}

TEST_F(LocalInOut62Test, TheModeCommandSwitchesTheControlModeOfALocalChannel) {
    m_io.update();
    EXPECT_EQ(status().instrumentStatus, 0x05);
    EXPECT_EQ(statusOf("CCM0").errorCode, 0x8000);
    send("CCE");

    EXPECT_EQ(statusOf("CCM01").errorCode, 0);
    EXPECT_EQ(m_rig.context.controlMode(), EmulatorContext::kRemoteMode);
    m_io.update();
    // Bit 0 of the status follows the mode: 0x05 while local, 0x04 once update() has run in remote
    // mode.
    EXPECT_EQ(status().instrumentStatus, 0x04);
    // "CE" now reaches the command table and is refused, but nothing is recorded in the other mode.
    EXPECT_EQ(statusOf("CCE").errorCode, 0);
    EXPECT_EQ(statusOf("CXX").errorCode, 0);
    EXPECT_TRUE(m_rig.queue.empty());

    // This channel was built as local and may still switch the mode back, after which refusals are
    // recorded again.
    EXPECT_EQ(statusOf("CCM00").errorCode, 0);
    EXPECT_EQ(statusOf("CXX").errorCode, 0x8000);
}

TEST_F(InOut62Test, StatusRecordOfAFreshInstrument) {
    // Before the first refresh: the stored set temperatures and a ready instrument.
    StatusRecord status = this->status();
    EXPECT_EQ(status.targetTemperature[0], Model::kDefaultTemperature);
    EXPECT_EQ(status.targetTemperature[1], Model::kDefaultTemperature);
    EXPECT_EQ(status.instrumentStatus, 0x04);

    // After it: the simulated hardware at power-on, every controller idle.
    m_io.update();
    const std::vector<std::string> replies = send("QST");
    ASSERT_EQ(replies.size(), 1u);
    const std::string expected = dataLine("fresh-status.txt");
    ASSERT_FALSE(expected.empty());
    // The first 13 characters are skipped: five of header and eight of counter, which depends on
    // how many queries came before.
    EXPECT_EQ(replies[0].substr(13), expected.substr(13)) << replies[0];
    status = decodeStatus(replies[0]);
    EXPECT_EQ(status.statusCount, 2u);
    EXPECT_EQ(status.trayOpTimeCount[0], -1);
    EXPECT_EQ(status.trayOpCount[1], 0xFFFF);
    EXPECT_EQ(status.trayStatusCode[0], 0);
    EXPECT_EQ(status.preheatState, 0xFF);
}

TEST_F(InOut62Test, AfterAnAddressChangeTheChannelAnswersAtTheNewAddress) {
    // The reply to "SA" still goes out at the old address.
    EXPECT_EQ(statusOf("CSA35").errorCode, 0);
    // Address 0 is silent from here on, and send() writes "/0", so the lines below are fed by
    // hand.
    EXPECT_TRUE(send("QST").empty());
    for (char c : std::string("/5QPI\r"))
        m_io.receiveByte(std::uint8_t(c));
    const std::vector<std::string> replies = m_replies.take();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].substr(0, 7), "-5QPI05");

    // An address character that names none leaves the channel where it was.
    for (char c : std::string("/5CSA5A\r"))
        m_io.receiveByte(std::uint8_t(c));
    EXPECT_EQ(m_replies.take().size(), 1u);
    EXPECT_EQ(m_io.address(), '5');
}

// ---- queries

TEST_F(InOut62Test, QueriesAnswerFromTheStore) {
    EXPECT_EQ(send("QCI"), std::vector<std::string>{"-0QCI"});

    const std::string port = hexOfText(L"192.168.100.62");
    // The data is the address byte, two text lengths and the two texts: 00, then 0A for the ten
    // characters of "TLX7.1 - 0", then 0E for the fourteen of the port name.
    EXPECT_EQ(send("QPI"), std::vector<std::string>{"-0QPI000A0E" + hexOfText(L"TLX7.1 - 0") + port});
    Model model(m_rig.key);
    model.setValue(Model::valueName(E_TLX62::ModelValueId::InstrumentID), std::wstring(L"Lab"));
    model.setValue(Model::valueName(E_TLX62::ModelValueId::EthernetPortName), std::wstring());
    // Changing the stored address does not move the running channel: the reply below still begins
    // with "-0", while its data shows address 03, length 03 and 00 for the emptied port name.
    model.setValue(Model::valueName(E_TLX62::ModelValueId::InstrumentAddress), std::uint8_t(3));
    EXPECT_EQ(send("QPI"), std::vector<std::string>{"-0QPI030300" + hexOfText(L"Lab")});

    // A user method with a name only.
    model.setUserMethodName(HVXCMN::WStringToBytes(L"Oil"), 4, 1);
    EXPECT_EQ(send("QMN"), std::vector<std::string>{"-0QMN04000200" + hexOfText(L"Oil") + "0000" + "0000"});

    E_TLX62::BathSettings left;
    E_TLX62::BathSettings right;
    ASSERT_TRUE(model.getBathSettings(0, left));
    ASSERT_TRUE(model.getBathSettings(1, right));
    EXPECT_EQ(send("QBT"), std::vector<std::string>{"-0QBT" + hexOf(left) + hexOf(right)});

    E_TLX62::TubeSettings leftTube;
    E_TLX62::TubeSettings rightTube;
    ASSERT_TRUE(model.getTubeSettingsWithConstants(leftTube, 0));
    ASSERT_TRUE(model.getTubeSettingsWithConstants(rightTube, 1));
    EXPECT_EQ(send("QPU"), std::vector<std::string>{"-0QPU" + hexOf(leftTube) + hexOf(rightTube)});

    const std::string wash = hexOf(Model::defaultWashParams());
    EXPECT_EQ(send("QPW"), std::vector<std::string>{"-0QPW" + wash + wash});

    const std::vector<std::string> methods = send("QPM");
    ASSERT_EQ(methods.size(), 1u);
    // 28 methods, each a two-byte number (4 digits) and a 280-byte record (560 digits); with the
    // header that is 5 + 28 * 564 = 15797 characters.
    EXPECT_EQ(methods[0].size(), 5 + 28 * (4 + 560));
    EXPECT_EQ(methods[0].substr(5, 4), "0100");
}

TEST_F(InOut62Test, QueriesWithoutTheirDataAnswerTheirCode) {
    // Make every model built on the store fail to read it.
    {
        const auto registry = HVXCMN::GetRegistry();
        registry->openKey(platform::registry::kLocalMachine,
                          {m_rig.key->root, m_rig.key->instance, L"RightBath", L"TestMethod2"}, true,
                          platform::registry::kKeyAllAccess);
        // A number where the method's parameter block is expected. This one value in one bath is
        // enough to make queries about other things fail as well.
        registry->setDWORD(L"TestParams", 7);
        registry->closeKey();
    }
    const std::pair<const char*, std::uint16_t> cases[] = {
        {"QBT", 0x8003}, {"QMT", 0x8006}, {"QPM", 0x8007}, {"QPU", 0x8008}, {"QPW", 0x8009}, {"QBI", 0x8001},
    };
    for (const auto& [query, code] : cases) {
        SCOPED_TRACE(query);
        EXPECT_EQ(statusOf(query).errorCode, code);
        // Without this the next failure would wait in the queue and the old code would still be
        // shown.
        send("CCE");
    }
    g_sink->take();
}

// ---- robustness

// Lines as the host sends them, to mutate.
std::vector<std::string> sampleLines() {
    const std::string method = hexOf(Model::defaultTestMethod());
    return {"QST", "QMT", "QBI", "QCI", "QBT", "QMN", "QPW", "QPI", "QPM", "QPU", "CCE", "CCM01",
            "CAB00", "CAT00E803", "CBT0001000000409C0000140000000000000001000000", "CCO01", "CEB000101",
            "CHM00", "CID" + hexOfText(L"Lab 1"), "CMN000100" + hexOfText(std::wstring(L"A\0b", 3)),
            "CMP000100" + method, "CPA0001", "CPH00", "CPM000102", "CPN" + hexOfText(L"10.0.0.1"),
            "CPP0001011E00000002010000", "CPU00" + std::string(120, '0') + "01", "CPW00" + std::string(52, '1'),
            "CRB00", "CSA41", "CSD000100020001", "CSM00" + method, "CSN4142", "CSO0100", "CSP00FF04010100020001",
            "CST00E80300", "CSW0008", "CTO00E8030000", "CTS00010001", "CTT00E803", "CVS000F00", "CVT00", "CWP00"};
}

// Every reply is "-0" with a known echo and well-formed data: the status record, hexadecimal data,
// or the machine type's raw option bytes and texts.
::testing::AssertionResult wellFormed(const std::string& reply) {
    if (reply.compare(0, 2, "-0") != 0)
        return ::testing::AssertionFailure() << "bad start: " << reply.substr(0, 16);
    const std::string echo = reply.substr(2, 3);
    const std::string data = reply.substr(5);
    if (echo == "QST") {
        if (data.size() != kStatusDigits || !isUpperHex(data))
            return ::testing::AssertionFailure() << "bad status: " << reply;
        return ::testing::AssertionSuccess();
    }
    // The option bytes are raw, so the hexadecimal check cannot apply; the fixed start of the
    // data, LX62, is compared instead.
    if (echo == "QMT")
        return reply.compare(0, 9, "-0QMTLX62") == 0 ? ::testing::AssertionSuccess()
                                                      : ::testing::AssertionFailure() << "bad QMT";
    static const std::string kEchoes[] = {"QCI", "QBI", "QBT", "QMN", "QPW", "QPI", "QPM", "QPU"};
    if (std::find(std::begin(kEchoes), std::end(kEchoes), echo) == std::end(kEchoes))
        return ::testing::AssertionFailure() << "unknown echo: " << echo;
    if (data.size() % 2 != 0 || !isUpperHex(data))
        return ::testing::AssertionFailure() << "bad data: " << reply.substr(0, 64);
    return ::testing::AssertionSuccess();
}

TEST_F(InOut62Test, RandomAndMutatedLinesNeverBreakTheChannel) {
    // The fixed seed repeats the same lines on each run. The C++ standard does not fix how
    // distributions compute their values, so another library may give other lines for it.
    std::mt19937 random(20240611);
    const std::vector<std::string> samples = sampleLines();
    // Gives 0 to n - 1. n must not be 0, as n - 1 would wrap; hence the size() + 1 for lines that
    // may be empty.
    const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    const auto anyByte = [&] { return char(pick(256)); };
    const std::string alphabet = "0123456789ABCDEFCQ/\r";

    constexpr int kLines = 3000;
    std::size_t replies = 0;
    for (int i = 0; i < kLines; ++i) {
        std::string line;
        switch (pick(4)) {
        case 0: { // random bytes of every value, sometimes long
            // One of these lines in ten may have up to 2599 characters, which goes past the limit
            // of 2501 and so covers dropped lines.
            const std::size_t length = pick(10) == 0 ? pick(2600) : pick(40);
            for (std::size_t k = 0; k < length; ++k)
                line += anyByte();
            break;
        }
        case 1: // a valid line cut short
            line = samples[pick(samples.size())];
            line.resize(pick(line.size() + 1));
            break;
        default: { // a valid line with a few characters changed, inserted or removed
            line = samples[pick(samples.size())];
            for (std::size_t edits = 1 + pick(3); edits > 0; --edits) {
                // The position may be one past the end: an insertion then appends, and the guards
                // skip a replacement or removal.
                const std::size_t at = pick(line.size() + 1);
                switch (pick(3)) {
                case 0:
                    if (at < line.size())
                        line[at] = pick(2) ? alphabet[pick(alphabet.size())] : anyByte();
                    break;
                case 1:
                    line.insert(at, 1, alphabet[pick(alphabet.size())]);
                    break;
                default:
                    if (at < line.size())
                        line.erase(at, 1);
                }
            }
        }
        }
        const std::string framed = (pick(8) == 0 ? "" : "/0") + line + "\r";
        for (char c : framed)
            m_io.receiveByte(std::uint8_t(c));
        m_io.setAddress('0'); // a mutated "SA" may have moved the channel
        m_rig.context.stepControllers();
        m_io.update();
        // Clearing errors only now and then lets many lines arrive while an error is current,
        // which takes the queueing path.
        if (pick(4) == 0) {
            for (char c : std::string("/0CCE\r"))
                m_io.receiveByte(std::uint8_t(c));
        }
        for (const std::string& reply : m_replies.take()) {
            ++replies;
            ASSERT_TRUE(wellFormed(reply)) << "after line " << i;
        }
    }
    // Without this a channel that had gone silent would pass, as the loop checks only the replies
    // it gets. The bound is 1500 replies for 3000 lines.
    EXPECT_GT(replies, std::size_t(kLines / 2));
    // The channel still answers.
    EXPECT_EQ(send("QST").size(), 1u);
    g_sink->take();
}

} // namespace
