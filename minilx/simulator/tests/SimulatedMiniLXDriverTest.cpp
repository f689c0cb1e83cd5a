// The MiniLX driver against the simulated MiniLX behind a simulated serial port, in virtual time.

#include "framework/InterimPortManager.h"
#include "hvxports/IPortManager.h"
#include "hvxports/ISimulatorDataRecipient.h"
#include "legacy/driver/tests/LegacyTestPeer.h"
#include "minilx/driver/C_Viscometer.h"
#include "minilx/simulator/SimulatedLab.h"
#include "minilx/simulator/SimulatedViscometer.h"
#include "utilities/ManualClock.h"

#include <gtest/gtest.h>

#include <set>

namespace MINI_LX {
namespace {

using namespace std::chrono_literals;
using LX_41::test::RecordingServices;

// Between the port and the simulated instrument: keeps every line the driver sends and every
// acknowledgement byte (status byte 24) the instrument answers with, in order.
class Tap : public HVXCMN::IPortSimulatedDevice {
public:
    explicit Tap(LX_41::SimulatedPortDevice::Maker maker)
        : m_device(std::make_shared<LX_41::SimulatedPortDevice>(L'1', std::move(maker))) {}
    void cleanUp() override { m_device->cleanUp(); }
    void setRecipient(HVXCMN::ISimulatorDataRecipient* recipient) override {
        {
            std::lock_guard lock(m_mutex);
            m_recipient = recipient;
        }
        m_device->setRecipient(recipient ? &m_replies : nullptr);
    }
    void write(const std::string& bytes) override {
        {
            std::lock_guard lock(m_mutex);
            for (char c : bytes)
                if (c == '\r')
                    m_lines.push_back(std::exchange(m_partial, {}));
                else
                    m_partial += c;
        }
        m_device->write(bytes);
    }
    // Each line with the acknowledgement of its status answer (-1 for another answer or none yet).
    std::vector<std::pair<std::string, int>> Exchanges() {
        std::lock_guard lock(m_mutex);
        std::vector<std::pair<std::string, int>> out;
        for (std::size_t i = 0; i < m_lines.size(); ++i)
            out.emplace_back(m_lines[i].substr(2, 3), i < m_acks.size() ? m_acks[i] : -1);
        return out;
    }
    int Count(const std::string& code) {
        int n = 0;
        for (const auto& [line, ack] : Exchanges())
            n += line == code;
        return n;
    }

private:
    struct Replies : HVXCMN::ISimulatorDataRecipient {
        explicit Replies(Tap& tap) : tap(tap) {}
        void write(const std::string& bytes) override { tap.OnReply(bytes); }
        Tap& tap;
    };
    void OnReply(const std::string& bytes) {
        HVXCMN::ISimulatorDataRecipient* recipient = nullptr;
        {
            std::lock_guard lock(m_mutex);
            // A status answer: "-1QST" and 27 bytes in hexadecimal; byte 24 at characters 53-54.
            m_acks.push_back(bytes.compare(0, 5, "-1QST") == 0 && bytes.size() >= 59
                                 ? std::stoi(bytes.substr(5 + 2 * 24, 2), nullptr, 16)
                                 : -1);
            recipient = m_recipient;
        }
        if (recipient)
            recipient->write(bytes);
    }

    Replies m_replies{*this};
    std::mutex m_mutex;
    HVXCMN::ISimulatorDataRecipient* m_recipient = nullptr;
    std::string m_partial;
    std::vector<std::string> m_lines;
    std::vector<int> m_acks;
    const std::shared_ptr<LX_41::SimulatedPortDevice> m_device; // last: it calls back into the above
};

class SimulatedMiniLXDriverTest : public ::testing::Test {
protected:
    explicit SimulatedMiniLXDriverTest(Surroundings surroundings = Surroundings::kBench)
        : m_tap(std::make_shared<Tap>([this, surroundings](LX_41::ISimulatorHost& host) {
              auto simulator = std::make_unique<SimulatedViscometer>(host, m_clock, surroundings);
              m_simulator = simulator.get();
              return simulator;
          })) {}
    void SetUp() override {
        static int port = 0;
        m_port = L"sSMLX" + std::to_wstring(++port);
        LX_41::ViscometerSetup setup;
        setup.portName = m_port;
        setup.address = L'1';
        setup.simulated = true;
        setup.portType = HVXCMN::HVXPortSimulatedSerial;
        setup.device = m_tap;
        setup.services = m_services;
        setup.clock = m_clock;
        m_driver = C_Viscometer::Create(setup);
    }
    void TearDown() override {
        m_driver.reset();
        ORVANTA_CMN::GetPortManager().closePort(m_port);
    }
    bool Run(std::chrono::milliseconds span, const std::function<bool()>& done = {}) {
        return LX_41::test::RunVirtualTime(*m_clock, span, done);
    }

    std::wstring m_port;
    std::shared_ptr<HVXCMN::ManualClock> m_clock = std::make_shared<HVXCMN::ManualClock>();
    LX_41::test::VirtualPorts m_ports{m_clock};
    SimulatedViscometer* m_simulator = nullptr; // the port's, built when the driver opens it
    std::shared_ptr<Tap> m_tap;
    std::shared_ptr<RecordingServices> m_services = std::make_shared<RecordingServices>();
    std::unique_ptr<C_Viscometer> m_driver;
};

TEST_F(SimulatedMiniLXDriverTest, StartsUpReportsTheMissingLevelsOnceClearsThemAndIsReady) {
    // Nothing is learned at the configured 25 degrees: the instrument reports it once it is there.
    ASSERT_TRUE(Run(120s, [&] { return !m_services->reports().empty(); }));
    EXPECT_EQ(m_services->reports()[0].reason, C_Viscometer::GetErrorText(136));
    ASSERT_TRUE(Run(30s, [&] {
        return (m_driver->GetInstrumentStatus() & C_Viscometer::kStatusReady) && m_driver->GetAcknowledgement() == 0;
    }));

    const auto exchanges = m_tap->Exchanges();
    ASSERT_GE(exchanges.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(exchanges[i].first, (std::vector<std::string>{"CSO", "CTE", "CPR", "CPT", "CPW"}[i]));
        EXPECT_EQ(exchanges[i].second, 0) << exchanges[i].first << " refused";
    }
    InstrumentStatus s;
    m_driver->GetStatusSnapshot(s);
    EXPECT_DOUBLE_EQ(s.targetTemperature, 25.0);
    EXPECT_NEAR(s.bathTemperature, 25.0, 0.05);
    EXPECT_EQ(s.acknowledgement, 0);

    // Cleared for good: one clear request, one report, however long the instrument is polled.
    Run(60s);
    EXPECT_EQ(m_tap->Count("CCE"), 1);
    EXPECT_EQ(m_services->reports().size(), 1u);
    EXPECT_GT(m_tap->Count("QST"), 100);
    m_driver->GetStatusSnapshot(s);
    EXPECT_EQ(s.tubeState, 18); // the motors powered up; the sensors not trained
}

// As a lab receives it: trained, its tube's constants in the driver, samples timed by themselves.
class LabMiniLXDriverTest : public SimulatedMiniLXDriverTest {
protected:
    LabMiniLXDriverTest() : SimulatedMiniLXDriverTest(Surroundings::kLab) {}
};

TEST_F(LabMiniLXDriverTest, ComesReadyAndTrainedAndTimesASampleInTheBulbItsFlowChooses) {
    ASSERT_TRUE(Run(120s, [&] {
        InstrumentStatus s;
        m_driver->GetStatusSnapshot(s);
        return (s.instrumentStatus & C_Viscometer::kStatusReady) && s.tubeState == 0;
    }));
    EXPECT_TRUE(m_services->reports().empty());
    EXPECT_TRUE(m_driver->IsSensorTrainedAt(25.0));
    {
        std::lock_guard lock(m_driver->Data());
        std::lock_guard tubeLock(m_driver->Data().tube);
        EXPECT_EQ(m_driver->Data().tube.c, SimulatedLab::kTubeC);
    }
    // The bath's temperature is calibrated: the offset of its target is a measured one.
    EXPECT_NE(m_driver->GetTemperatureOffset(m_driver->TemperatureToOffsetIndex(m_driver->GetTargetTemperature())),
              ViscometerData::kNoOffset);
    ASSERT_NE(m_simulator, nullptr);

    struct Case {
        double viscosity; // mm²/s
        int bulb;
    };
    // A diesel fills bulb 1 quickly and is timed through both bulbs; a heavy oil fills slowly and is
    // timed through bulb 1 alone.
    double previous = 0;
    for (const Case c : {Case{3.0, 2}, Case{30.0, 1}}) {
        SCOPED_TRACE(c.viscosity);
        m_simulator->SetSampleViscosity(c.viscosity);
        const auto before = m_tap->Count("CST");
        ASSERT_TRUE(m_driver->SendStartTest(std::uint8_t(before), true, false));
        ASSERT_TRUE(Run(10s, [&] { return m_driver->GetTubeStatus() != 0; }));
        InstrumentStatus s;
        ASSERT_TRUE(Run(1200s, [&] {
            m_driver->GetStatusSnapshot(s);
            return s.tubeState == 0 && s.effluxTime != previous;
        }));
        previous = s.effluxTime;
        EXPECT_EQ(s.bulb, c.bulb);
        const double c0 = SimulatedLab::kTubeC[std::size_t(c.bulb - 1)];
        EXPECT_NEAR(s.effluxTime, c.viscosity / c0, 0.02);
        EXPECT_NEAR(c0 * s.effluxTime, c.viscosity, 0.001);
        EXPECT_TRUE(m_services->reports().empty());
    }

    // The wash: solvent A fills and drains its chamber by itself, the tube dries, the lift goes down.
    ASSERT_TRUE(m_driver->SendWash(true, false, false, false));
    ASSERT_TRUE(Run(10s, [&] { return m_driver->GetTubeStatus() != 0; }));
    std::set<int> seen;
    ASSERT_TRUE(Run(600s, [&] {
        seen.insert(m_driver->GetTubeStatus());
        return m_driver->GetTubeStatus() == 0;
    }));
    for (int state : {11, 12, 15, 17})
        EXPECT_TRUE(seen.count(state)) << state;
    EXPECT_TRUE(m_services->reports().empty());
}

} // namespace
} // namespace MINI_LX
