// The TLX-40's configuration pages opened through its catalogue, against a scripted TLX-40 whose
// ports and driver run on a virtual clock: each page sends one command per tube and gives the
// instrument 1500 ms after every answer, the tube page sends one CTE, and OK on the tube page
// follows the TLX-40's busy states.

#include "legacygui/tlx40/ConfigViews.h"

#include "legacy/tlx40/CTlx40Viscometer.h"
#include "legacy/tlx40/Tlx40Profile.h"
#include "legacygui/tests/ConfigViewTest.h"
#include "legacygui/tests/TranslatedWindows.h"
#include "legacygui/tlx40/Tlx40Windows.h"
#include "platform/system/Format.h"
#include "platform/system/Resources.h"
#include "viscocommon/ListControl.h"
#include "viscocommon/InvalidException.h"

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <thread>

namespace LX_40 {
namespace {

namespace ui = platform::ui;
using namespace LX_41::test;
using namespace std::chrono_literals;

class Tlx40ConfigViewsTest : public ConfigViewTest {
protected:
    void SetUp() override {
        RegisterTlx40Windows();
        ConfigViewTest::SetUp();
        std::lock_guard lock(m_driver->Data());
        m_driver->Data().tubes[0].name = L"T1";
        m_driver->Data().tubes[1].name = L"T2";
    }
    std::shared_ptr<ScriptedPeer> makePeer() override {
        auto peer = std::make_shared<QueryPeer>(
            std::map<std::string, std::string>{{"QMT", "LX40DL01.00SN77"}, {"QTR", "0000"}}, kTlx40Status);
        peer->setStatusFlags(0x00); // Ready: the bit travels inverted
        // Both acknowledgement bytes alike, so that a refusal is no error code of its own; each
        // command's answer noted with its virtual time.
        peer->setShaper([this](const std::string& code, std::string& data) {
            data[kSecondAcknowledgement] = data[kTlx40Status.acknowledgement];
            data[kTlx40Status.tubeStates] = char(m_tubeStates[0].load());
            data[kTlx40Status.tubeStates + 1] = char(m_tubeStates[1].load());
            if (code[0] == 'C') {
                std::lock_guard lock(m_answersLock);
                m_answers.push_back(m_clock->now());
            }
        });
        return peer;
    }
    void configure(LX_41::ViscometerSetup& setup) override {
        setup.profile = &Tlx40Profile();
        setup.modelReply = L"3QMTLX40DL01.00SN77";
    }
    std::unique_ptr<LX_41::CTrayViscometer> makeDriver(const LX_41::ViscometerSetup& setup) override {
        return CTlx40Viscometer::Create(setup);
    }
    // OK on the GUI thread, which waits for each answer and pauses on the driver's clock, while
    // that clock runs on until OK has returned; the window is gone afterwards.
    void apply(ui::CWnd& view) {
        press(view, ui::IDOK);
        ASSERT_TRUE(guitest::pumpUntil([&] { return childCount() == 0; }));
    }
    // The commands the instrument received with their tube byte ("CPT00"), retries included, from
    // the line of that index on.
    std::vector<std::string> sent(std::size_t from = 0) const {
        std::vector<std::string> codes;
        const std::vector<std::string> lines = m_peer->lines();
        for (std::size_t i = from; i < lines.size(); ++i)
            if (const std::string& line = lines[i]; line.size() > 4 && line[2] == 'C')
                codes.push_back(line.substr(2, line.compare(2, 3, "CTE") == 0 ? 3 : 5));
        return codes;
    }
    // The virtual time between consecutive answered commands.
    std::vector<std::chrono::milliseconds> gaps() {
        std::lock_guard lock(m_answersLock);
        std::vector<std::chrono::milliseconds> out;
        for (std::size_t i = 1; i < m_answers.size(); ++i)
            out.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(m_answers[i] - m_answers[i - 1]));
        return out;
    }
    // Moves virtual time on until the driver holds the status the peer now sends.
    void runUntilStatus(std::uint8_t flags, int state0, int state1) {
        ASSERT_TRUE(RunVirtualTime(*m_clock, 10s, [&] {
            return m_driver->GetStatusFlags() == flags && m_driver->GetTubeState(0) == state0 &&
                   m_driver->GetTubeState(1) == state1;
        }));
    }

    std::array<std::atomic<int>, 2> m_tubeStates{};
    std::mutex m_answersLock;
    std::vector<HVXCMN::IClock::TimePoint> m_answers;
};

TEST_F(Tlx40ConfigViewsTest, TheTubePageSendsEachTubesTestParametersAndOneTemperature) {
    auto* view = open<CTubeCfgVw>(5); // "Tube Configuration"
    ASSERT_TRUE(view);
    EXPECT_EQ(view->GetParentFrame()->GetTitle(), L"Tray Settings : Tube And Bath (" + m_port + L" 3h : LX40 : Unsaved)")
        << "port and address as the menus and the error bar name the instrument";
    EXPECT_FALSE(view->TubePage(0).GetDlgItem(LX_41::CTubeSetup::kDelay)) << "no start delay";
    EXPECT_FALSE(view->TubePage(0).GetDlgItem(LX_41::CTubeSetup::kMinutes)) << "soak times in seconds only";
    view->TubePage(0).SetDlgItemText(LX_41::CTubeSetup::kTemperature, L"50.00");
    view->TubePage(1).CheckDlgButton(LX_41::CTubeSetup::kFastRun, true);
    view->TubePage(1).SendMessage(ui::WM_COMMAND, ui::MAKEWPARAM(LX_41::CTubeSetup::kFastRun, ui::BN_CLICKED), 0);
    EXPECT_FALSE(view->TubePage(1).GetDlgItem(LX_41::CTubeSetup::kSoak[2])->IsWindowVisible()) << "no bulb 3";
    saveImage(*view->GetParentFrame(), "lx40_tube_settings.png");
    {
        std::lock_guard lock(m_answersLock);
        m_answers.clear();
    }
    apply(*view);
    EXPECT_EQ(sent(), (std::vector<std::string>{"CPT00", "CPT01", "CTE"}));
    EXPECT_EQ(m_peer->count("/3CTE138843"), 1u) << "the one bath at 50.00";
    const auto between = gaps();
    ASSERT_EQ(between.size(), 2u);
    for (auto gap : between)
        EXPECT_GE(gap, CTlx40Viscometer::kAcknowledgePause);
    {
        std::lock_guard lock(m_driver->Data());
        const LX_41::ViscometerSettings& fast = m_driver->Data().tubes[1];
        EXPECT_EQ(fast.fastRun, 1);
        EXPECT_EQ(fast.maxBulb1Fill, 30) << "the fast-run tube's advanced defaults";
        EXPECT_DOUBLE_EQ(fast.minBulb1Select, 5.5);
    }
    EXPECT_EQ(m_services->stored().count(L"LX40" + m_port + L":3"), 1u);
    EXPECT_TRUE(m_services->reports().empty());
}

TEST_F(Tlx40ConfigViewsTest, BothTestParameterCommandsRefusedStillSendTheTemperature) {
    m_peer->script("CPT", std::vector<std::uint8_t>(24, kCommandNotTaken));
    auto* view = open<CTubeCfgVw>(5);
    ASSERT_TRUE(view);
    apply(*view);
    const std::vector<std::string> codes = sent();
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.back(), "CTE");
    const auto reports = m_services->reports();
    ASSERT_EQ(reports.size(), 2u);
    for (const auto& report : reports)
        EXPECT_EQ(report.reason, L"Instrument did not recognize Test Parameters Command (CPT).");
    EXPECT_EQ(m_services->stored().size(), 1u) << "saved all the same";
}

TEST_F(Tlx40ConfigViewsTest, TheTubePagesOkFollowsTheTlx40sBusyStates) {
    auto* view = open<CTubeCfgVw>(5);
    ASSERT_TRUE(view);
    const struct {
        std::uint8_t sent, held; // the flag byte as sent (Ready inverted) and as the driver holds it
        int state0, state1;
        bool ok;
    } cases[] = {
        {0x00, 0x02, 0, 0, true},
        {0x40, 0x42, 0, 0, true},   // a fault alone keeps nothing from changing
        {0x00, 0x02, 19, 0, false}, // a state the TLX-41 would allow
        {0x00, 0x02, 0, 22, false},
        {0x10, 0x12, 0, 0, false}, // training sensors
        {0x20, 0x22, 0, 0, false}, // self tests
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.sent) << " " << c.state0 << " " << c.state1);
        m_peer->setStatusFlags(c.sent);
        m_tubeStates[0] = c.state0;
        m_tubeStates[1] = c.state1;
        runUntilStatus(c.held, c.state0, c.state1);
        view->SendMessage(ui::WM_TIMER, LX_41::CConfigView::kRefreshTimer);
        EXPECT_EQ(view->Button(ui::IDOK).IsWindowEnabled(), c.ok);
    }
}

TEST_F(Tlx40ConfigViewsTest, TheAdvancedAndWashPagesSendOneCommandPerTube) {
    const struct {
        int position;
        std::vector<std::string> codes;
    } cases[] = {{8, {"CPR00", "CPR01"}}, {7, {"CPW00", "CPW01"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        const std::size_t from = m_peer->lines().size();
        {
            std::lock_guard lock(m_answersLock);
            m_answers.clear();
        }
        ui::CWnd* view = c.position == 8 ? static_cast<ui::CWnd*>(open<CAdvCfgVw>(c.position))
                                         : static_cast<ui::CWnd*>(open<CWashCfgVw>(c.position));
        ASSERT_TRUE(view);
        if (auto* advanced = dynamic_cast<CAdvCfgVw*>(view)) {
            EXPECT_FALSE(advanced->TubePage(0).GetDlgItem(LX_41::CAdvSetup::kOverDraw)->IsWindowVisible())
                << "no over-draw times";
            saveImage(*advanced->GetParentFrame(), "lx40_advanced_settings.png");
        }
        apply(*view);
        EXPECT_EQ(sent(from), c.codes);
        const auto between = gaps();
        ASSERT_EQ(between.size(), 1u);
        EXPECT_GE(between[0], CTlx40Viscometer::kAcknowledgePause);
        EXPECT_TRUE(m_services->reports().empty());
    }
}

// While a page sends, the driver's clock moves on only while the page waits: a clock let run
// meanwhile would otherwise spend a command's time-out before its wait began.
TEST_F(Tlx40ConfigViewsTest, TheClockMovesOnlyWhileThePageWaitsAsItSends) {
    auto* view = open<CWashCfgVw>(7);
    ASSERT_TRUE(view);
    const auto start = m_clock->now();
    std::thread mover;
    view->SendHoldingClock([&] {
        mover = std::thread([&] { m_clock->advance(10s); });
        std::this_thread::sleep_for(50ms); // the mover's chance to run, were the clock free
        EXPECT_EQ(m_clock->now(), start) << "held while the page works";
        view->Pause(CTlx40Viscometer::kAcknowledgePause);
        EXPECT_EQ(m_clock->now(), start + CTlx40Viscometer::kAcknowledgePause) << "moved while it waited";
    });
    mover.join();
    EXPECT_EQ(m_clock->now(), start + 10s) << "free again";
}

TEST_F(Tlx40ConfigViewsTest, TheGeneralPageReadsSynchronousWashAndShowsTheOptions) {
    {
        std::lock_guard lock(m_driver->Data());
        m_driver->Data().dualSolvent = 1;
        m_driver->Data().synchronousWashOnly = 0;
    }
    auto* view = open<CGenCfgVw>(4); // "General Configuration"
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->IsDlgButtonChecked(CGenCfgVw::kDualSolvent));
    EXPECT_FALSE(view->GetDlgItem(CGenCfgVw::kDualSolvent)->IsWindowEnabled());
    EXPECT_FALSE(view->GetDlgItem(LX_41::CGenCfgVw::kSyncWash)) << "the TLX-40's form";
    view->CheckDlgButton(CGenCfgVw::kSyncWash, true);
    saveImage(*view->GetParentFrame(), "lx40_general_settings.png");
    click(*view, ui::IDOK);
    ASSERT_TRUE(guitest::pumpUntil([&] { return childCount() == 0; }));
    {
        std::lock_guard lock(m_driver->Data());
        EXPECT_EQ(m_driver->Data().synchronousWashOnly, 1);
        EXPECT_EQ(m_driver->Data().dualSolvent, 1);
    }
    EXPECT_EQ(m_services->stored().count(L"LX40" + m_port + L":3"), 1u);
    EXPECT_TRUE(sent().empty());
}

TEST_F(Tlx40ConfigViewsTest, TheConfigureMenuHasNoEnergySaver) {
    std::unique_ptr<Action> setup(m_driver->createConfigAction(10));
    EXPECT_EQ(setup->getName(), L"LX41 Setup");
    EXPECT_THROW(delete m_driver->createConfigAction(11), InvalidException);
    m_services->level = LX_41::CTrayViscometer::kManager;
    EXPECT_THROW(delete m_driver->createConfigAction(10), InvalidException);
    std::unique_ptr<Action> advanced(m_driver->createConfigAction(8));
    EXPECT_EQ(advanced->getName(), L"Advanced Configuration");
}

TEST_F(Tlx40ConfigViewsTest, TheMonitorAddsARowOnEveryTickAndAsksForNoSelfTest) {
    {
        std::lock_guard lock(m_driver->Data());
        m_driver->Data().lastReading = 0x0101; // "+ VSS Low" and "RAM Test Failed"
    }
    const std::size_t linesBefore = m_peer->lines().size();
    auto* view = open<CMonitorSvcVw>(0, true); // "LX41 Monitor Action", the TLX-40's own
    ASSERT_TRUE(view);
    EXPECT_NE(view->GetParentFrame()->GetTitle().find(L"LX40 Monitor (" + m_port + L" 3h"), std::wstring::npos);
    for (std::size_t i = linesBefore; i < m_peer->lines().size(); ++i)
        EXPECT_EQ(m_peer->lines()[i].find("QTR"), std::string::npos) << "no self-test query";
    const std::vector<std::wstring> headings{L"Actual Temp(°C) (adc)", L"Target Temp(°C) (adc)",
                                             L"Tube Status (Left)", L"Tube Status (Right)"};
    ASSERT_EQ(view->List().GetColumnCount(), int(headings.size()));
    EXPECT_EQ(view->List().GetItemCount(), 1) << "the first tick as it opens";
    EXPECT_FALSE(view->GetDlgItem(LX_41::CMonitorSvcVw::kFastRate));
    EXPECT_TRUE(view->IsDlgButtonChecked(LX_41::CMonitorSvcVw::kSelfTest[0]));
    EXPECT_FALSE(view->IsDlgButtonChecked(LX_41::CMonitorSvcVw::kSelfTest[1]));
    EXPECT_TRUE(view->IsDlgButtonChecked(LX_41::CMonitorSvcVw::kSelfTest[8]));

    // No status arrives between these ticks: each still adds its row, and the log gets each row.
    const QTemporaryDir folder; // copies of the program run side by side
    ASSERT_TRUE(folder.isValid());
    const std::filesystem::path log = folder.filePath("monitor.txt").toStdString();
    view->CheckDlgButton(CMonitorSvcVw::kDumpToFile, true);
    view->SetDlgItemText(CMonitorSvcVw::kPath, log.wstring());
    m_tubeStates[1] = 7;
    runUntilStatus(0x02, 0, 7);
    for (int tick = 0; tick < 2; ++tick)
        view->SendMessage(ui::WM_TIMER, CMonitorSvcVw::kTimer);
    ASSERT_EQ(view->List().GetItemCount(), 3);
    LX_41::InstrumentStatus status;
    m_driver->GetStatusSnapshot(status);
    const std::vector<std::wstring> row{
        LX_41::MonitorTemperature(status.currentTemperature, status.currentTemperatureReading),
        LX_41::MonitorTemperature(status.targetTemperature, status.targetTemperatureReading),
        L"IDLE", L"Wait Bulb 1 Fill"}; // no determination number here: the placeholder goes
    for (int column = 0; column < 4; ++column)
        EXPECT_EQ(view->List().GetItemText(2, column), row[std::size_t(column)]) << column;
    std::ifstream in(log);
    std::string line, text;
    int lines = 0;
    while (std::getline(in, line))
        ++lines, text = line;
    EXPECT_EQ(lines, 2);
    EXPECT_EQ(text, platform::format::wideToUtf8(row[0] + L"\t" + row[1] + L"\t" + row[2] + L"\t" + row[3]));
    saveImage(*view->GetParentFrame(), "lx40_monitor.png");
}

TEST_F(Tlx40ConfigViewsTest, PicturesOfThePagesAndTheMonitorInEnglishAndRussian) {
    struct Page {
        int position;
        bool service;
        const char* name;
    };
    for (const char* language : {"en", "ru"}) {
        platform::resources::setLanguageOverride(language);
        for (const Page& page : {Page{4, false, "general"}, Page{5, false, "tube"}, Page{7, false, "wash"},
                                 Page{8, false, "advanced"}, Page{0, true, "monitor"}}) {
            SCOPED_TRACE(page.name);
            auto* view = open<ui::CView>(page.position, page.service);
            ASSERT_TRUE(view);
            saveImage(*view->GetParentFrame(), std::string("lx40_") + page.name + "." + language + ".png");
            EXPECT_EQ(ui::layoutFaults(view->GetParentFrame()->widget()), std::vector<std::string>{}) << language;
            view->GetParentFrame()->DestroyWindow();
            ASSERT_TRUE(guitest::pumpUntil([&] { return childCount() == 0; }));
        }
    }
    platform::resources::setLanguageOverride("");
}

// Each window in the languages the user may choose: no text cut by its control (French shows the
// English texts).
using Tlx40ConfigViewsTranslatedTest = TranslatedWindows<Tlx40ConfigViewsTest>;

TEST_P(Tlx40ConfigViewsTranslatedTest, NoTextIsCut) {
    expectNoTextCut({{7, "general"}, {8, "tube"}, {9, "test"}, {10, "wash"}, {11, "advanced"},
                     {15, "monitor"}, {16, "wash_service"}, {17, "security_levels"}});
}

INSTANTIATE_TEST_SUITE_P(Languages, Tlx40ConfigViewsTranslatedTest, ::testing::Values("ru", "fr"));

} // namespace
} // namespace LX_40
