// The placeholder of an empty tray position and the actions that restore and save the MiniLX's
// settings, against a scripted instrument in virtual time.

#include "framework/InterimPortManager.h"
#include "minilx/actions/CInstrSettingsActions.h"
#include "minilx/actions/CNullAction.h"
#include "minilx/actions/tests/ScriptedMiniLX.h"
#include "minilx/driver/C_Viscometer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace MINI_LX {
namespace {

using namespace std::chrono_literals;
using LX_41::test::RunVirtualTime;

class ArchiveServices : public LX_41::test::RecordingServices {
public:
    int chooseSettings(ViscometerInstrument&) override {
        ++choices;
        return restored;
    }
    void saveSettingsAs(ViscometerInstrument&) override { ++saves; }
    int restored = 0, saves = 0, choices = 0;
};

class SettingsActionTest : public ::testing::Test {
protected:
    void Start(wchar_t flagsA) {
        static int port = 0;
        m_port = L"sMLXI" + std::to_wstring(++port);
        LX_41::ViscometerSetup setup;
        setup.portName = m_port;
        setup.modelReply = std::wstring(L"1QMTMLX1") + flagsA + wchar_t(0x20) + L"02.35SN42      ";
        setup.portType = HVXCMN::HVXPortSimulatedSerial;
        setup.device = m_peer;
        setup.services = m_services;
        setup.clock = m_clock;
        m_driver = C_Viscometer::Create(setup);
        Advance(2s); // start-up commands
    }
    void TearDown() override {
        m_driver.reset();
        ORVANTA_CMN::GetPortManager().closePort(m_port);
    }
    void Advance(std::chrono::milliseconds span) { RunVirtualTime(*m_clock, span); }
    // The C commands sent since the start-up.
    std::vector<std::string> Commands() {
        std::vector<std::string> sent;
        for (const std::string& line : m_peer->lines())
            if (line[0] == 'C')
                sent.push_back(line);
        return std::vector<std::string>(sent.begin() + 5, sent.end()); // CSO CTE CPR CPT CPW
    }

    std::wstring m_port;
    std::shared_ptr<HVXCMN::ManualClock> m_clock = std::make_shared<HVXCMN::ManualClock>();
    LX_41::test::VirtualPorts m_ports{m_clock};
    std::shared_ptr<test::ScriptedMiniLX> m_peer = std::make_shared<test::ScriptedMiniLX>();
    std::shared_ptr<ArchiveServices> m_services = std::make_shared<ArchiveServices>();
    std::unique_ptr<C_Viscometer> m_driver;
};

TEST(NullActionTest, TellsTheWatcherAndIsDoneAtOnce) {
    auto action = CNullAction::Create();
    test::Watcher watcher;
    action->setState(L"empty");
    action->begin(&watcher, L"0,3");
    EXPECT_EQ(watcher.begun, 1);
    EXPECT_EQ(watcher.finished, 1);
    EXPECT_TRUE(action->disabled());
    EXPECT_FALSE(action->running());
    EXPECT_EQ(action->tube(), 1);
    EXPECT_EQ(action->getSampleID(), L"empty");
    EXPECT_EQ(CNullAction::GetActionName(), L"Null Action");
}

TEST_F(SettingsActionTest, RestoringSendsTheSettingsOnlyWhenTheInstrumentsWereRestored) {
    struct Case {
        wchar_t flagsA;
        int restored;
        std::vector<std::string> commands;
    } cases[] = {
        {0x00, 0, {}},
        {0x00, 1, {}}, // the sample information alone
        {0x00, 2, {"CPR", "CPT", "CPW", "CTE"}},
        {0x08, 15, {"CPR", "CPT", "CPW", "CTE"}}, // low temperature: its standby temperature
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.restored);
        m_peer = std::make_shared<test::ScriptedMiniLX>();
        // The peer calls it under its lock, on the port's thread.
        std::mutex targetsLock;
        std::vector<std::string> targets;
        const auto hook = m_peer->OnCommand([&](const std::string& code, const std::string& hex, std::string&) {
            std::lock_guard lock(targetsLock);
            if (code == "CTE")
                targets.push_back(hex);
        });
        Start(c.flagsA);
        m_services->restored = c.restored;
        auto action = CLoadInstrAction::Create(*m_driver);
        EXPECT_TRUE(action->edit());
        Advance(3s);
        EXPECT_EQ(Commands(), c.commands);
        // A copy: the hook's lock is not to be held while the port closes, which takes the peer's.
        const std::vector<std::string> sent = [&] {
            std::lock_guard lock(targetsLock);
            return targets;
        }();
        ASSERT_EQ(sent.size(), c.commands.empty() ? 1u : 2u);
        // The configured set point, as at the start (after the store flag, 80 here).
        EXPECT_EQ(sent.back().substr(2), sent.front().substr(2));
        if (sent.size() > 1) {
            EXPECT_EQ(sent.back().substr(0, 2), "80");
        }
        TearDown();
    }
    m_peer = std::make_shared<test::ScriptedMiniLX>();
    Start(0x00);
    EXPECT_TRUE(CSaveInstrAction::Create(*m_driver)->edit());
    EXPECT_EQ(m_services->saves, 1);
    EXPECT_EQ(CSaveInstrAction::GetActionName(*m_driver), L"MiniLX Instrument Settings");
    EXPECT_EQ(CLoadInstrAction::GetActionName(*m_driver), L"MiniLX Instrument Settings");
}

// While the stored settings could not be read, neither command touches them: the defaults the
// driver holds are not saved under a name, nor a named record restored to be replaced once the
// record is read (and nothing is sent to the instrument). The user is told why.
TEST_F(SettingsActionTest, SettingsThatCouldNotBeReadAreNeitherSavedUnderANameNorRestored) {
    m_services->readFails = true;
    m_services->restored = 15;
    Start(0x00);
    ASSERT_TRUE(m_driver->SettingsUnread());
    const std::size_t linesBefore = m_peer->lines().size();
    EXPECT_TRUE(CSaveInstrAction::Create(*m_driver)->edit());
    EXPECT_TRUE(CLoadInstrAction::Create(*m_driver)->edit());
    Advance(2s);
    EXPECT_EQ(m_services->saves, 0);
    EXPECT_EQ(m_services->choices, 0);
    const std::wstring refusal = m_driver->UnreadSettingsRefusal();
    ASSERT_FALSE(refusal.empty());
    EXPECT_EQ(m_services->told(), (std::vector<std::wstring>{refusal, refusal}));
    const auto lines = m_peer->lines();
    EXPECT_TRUE(std::none_of(lines.begin() + std::ptrdiff_t(linesBefore), lines.end(),
                             [](const std::string& line) { return line[0] == 'C'; }))
        << "settings went to the instrument";

    m_services->readFails = false;
    ASSERT_TRUE(RunVirtualTime(*m_clock, 10s, [&] { return !m_driver->SettingsUnread(); }));
    EXPECT_TRUE(CSaveInstrAction::Create(*m_driver)->edit());
    EXPECT_EQ(m_services->saves, 1);
}

} // namespace
} // namespace MINI_LX
