/*
 * Checks a link that exchanges text directly with an instrument object in the same process. The
 * link hands each command line to the instrument given to setSimulatorInput(), and the instrument
 * answers by calling the link's own watcher, which it fetched in attach(). An answering instrument
 * therefore has to be attached before it is set as the simulator input. Output that finds no
 * instrument is kept and handed over later.
 */
#include "framework/VirtualCommunicationsInterface.h"

#include "LinkTestSupport.h"

#include <gtest/gtest.h>

using namespace ORVANTA_CMN;
using linktest::RecordingResponseClient;
using linktest::TagClient;
using linktest::TestCommand;

namespace {

// A simulated instrument at address 0: records what reaches it and, when answering, replies at
// once through the link's input side with the command code and "00".
class SimulatedInstrument : public HVXCMN::IPortWatcher {
public:
    explicit SimulatedInstrument(bool answering) : m_answering(answering) {}

    // Needed only by an answering instrument; a silent one leaves m_input null and does not use
    // it.
    void attach(ICommunicationsInterface& link) { m_input = link.portWatcher(); }

    void onNewInput(const std::wstring& input) override {
        {
            std::lock_guard lock(m_mutex);
            m_received.push_back(input);
        }
        m_changed.notify_all();
        // "/0AA\r" is answered with "-0AA00\r". The answer goes out within the call that brought
        // the command, but after the mutex is released, so that the link's work on it does not
        // hold up received().
        if (m_answering)
            m_input->onNewInput(L"-0" + input.substr(2, input.size() - 3) + L"00\r");
    }

    bool waitForReceived(std::size_t count) {
        std::unique_lock lock(m_mutex);
        // Counts from the start and not from this call, so input that came earlier is included.
        return m_changed.wait_for(lock, linktest::kEventDeadline, [&] { return m_received.size() >= count; });
    }

    std::vector<std::wstring> received() {
        std::lock_guard lock(m_mutex);
        return m_received;
    }

private:
    // Constant, so onNewInput() can read it without the mutex.
    const bool m_answering;
    HVXCMN::IPortWatcher* m_input = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::wstring> m_received;
};

InstrumentSignature instrumentAt0() {
    InstrumentSignature signature;
    signature.address = InstrumentAddress0;
    signature.addressText = L"0";
    return signature;
}

std::shared_ptr<TestCommand> command(const std::wstring& tag, unsigned responseTimeout) {
    return std::make_shared<TestCommand>(L"/0" + tag + L"\r", 4, responseTimeout,
                                         std::make_shared<TagClient>(tag));
}

class ExposedVirtualLink : public VirtualCommunicationsInterface {
public:
    // The test only asks this link for its port options and sends nothing, so it gets no client.
    ExposedVirtualLink() : VirtualCommunicationsInterface(nullptr, instrumentAt0(), 170) {}
    using VirtualCommunicationsInterface::GetPortOptions;
};

} // namespace

TEST(VirtualCommunicationsInterfaceTest, CarriesCommandsToTheAttachedInstrumentAndItsRepliesBack) {
    auto client = std::make_shared<RecordingResponseClient>();
    // Made before the link, so that it outlives the link's thread that calls it.
    SimulatedInstrument instrument(true);
    const auto link = VirtualCommunicationsInterface::create(client, instrumentAt0(), 170, nullptr);
    instrument.attach(*link);
    link->setSimulatorInput(&instrument);
    link->setStatusQuery(nullptr, 500);
    link->allowCommunications();
    // Queued without waiting in between; the responses and the received lines must still come in
    // this order.
    for (const wchar_t* tag : {L"AA", L"BB", L"CC"})
        link->sendCommand(command(tag, 60000));

    ASSERT_TRUE(client->waitForResponses(3));
    const auto responses = client->responses();
    EXPECT_EQ(responses[0].tag, L"AA");
    EXPECT_EQ(responses[0].text, L"AA00");
    EXPECT_EQ(responses[2].tag, L"CC");
    EXPECT_EQ(responses[2].text, L"CC00");
    EXPECT_EQ(instrument.received(), (std::vector<std::wstring>{L"/0AA\r", L"/0BB\r", L"/0CC\r"}));
    link->setSimulatorInput(nullptr);
}

TEST(VirtualCommunicationsInterfaceTest, KeepsOutputUntilAnInstrumentIsAttached) {
    auto client = std::make_shared<RecordingResponseClient>();
    // Made before the link, so that it outlives the link's thread that calls it.
    SimulatedInstrument instrument(false);
    const auto link = VirtualCommunicationsInterface::create(client, instrumentAt0(), 170, nullptr);
    link->setStatusQuery(nullptr, 500);
    link->allowCommunications();
    for (const wchar_t* tag : {L"AA", L"BB", L"CC"})
        link->sendCommand(command(tag, 1));
    // Nobody listens: each exchange ends by time-out.
    ASSERT_TRUE(client->waitForResponses(3));
    for (const auto& response : client->responses())
        EXPECT_EQ(response.text, L"");

    // For the client all three commands have already ended, yet their lines are still handed over,
    // in the order of sending.
    link->setSimulatorInput(&instrument);
    ASSERT_TRUE(instrument.waitForReceived(3));
    EXPECT_EQ(instrument.received(), (std::vector<std::wstring>{L"/0AA\r", L"/0BB\r", L"/0CC\r"}));
    link->setSimulatorInput(nullptr);
}

TEST(VirtualCommunicationsInterfaceTest, CountsTimeOutsAsFor128000Baud) {
    ExposedVirtualLink link;
    // The result is the 3000 given plus 16 for the transfer, which depends on the options that the
    // link reports for its port.
    EXPECT_EQ(CommunicationsInterface::ReplyTimeout(3000, 6, 170, link.GetPortOptions(L"")), 3016u);
}
