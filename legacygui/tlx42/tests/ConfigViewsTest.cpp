// The TLX-42's configuration pages opened through its catalogue, against a scripted TLX-42: the tube
// page keeps a bath per tube and sends one CTE per tube, the energy saver follows firmware 2.04, and
// the general and setup pages are the TLX-42's forms.

#include "legacygui/tlx42/ConfigViews.h"

#include "legacy/tlx42/Tlx42Profile.h"
#include "legacygui/tests/ConfigViewTest.h"
#include "legacygui/tests/TranslatedWindows.h"
#include "legacygui/tlx42/Tlx42Windows.h"
#include "viscocommon/ListControl.h"

#include <QTreeWidget>

#include <algorithm>

namespace LX_42 {
namespace {

namespace ui = platform::ui;
using namespace LX_41::test;

const wchar_t* const kSimulateKey = L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0\\Instruments\\LX42";

// Opens the pages on a driver whose peer plays a TLX-42 at address 3. The registry's Simulate
// value and m_firmware decide which variant a test sees.
class Tlx42ConfigViewsTest : public ConfigViewTest {
protected:
    void SetUp() override {
        // The windows are registered and Simulate is cleared before the base fixture starts, so a
        // value left by an aborted run cannot change the test.
        RegisterTlx42Windows();
        setSimulate(0);
        ConfigViewTest::SetUp();
    }
    void TearDown() override {
        // The registry value outlives the test, so it is cleared again for those that follow.
        setSimulate(0);
        ConfigViewTest::TearDown();
    }
    std::shared_ptr<ScriptedPeer> makePeer() override {
        auto peer = std::make_shared<QueryPeer>(
            std::map<std::string, std::string>{{"QMT", "LX42DL02.04SN77"}, {"QTR", "0000"}}, kTlx42Status);
        // Left bath at 25.00 and calibrated, right bath at 39.50 with its tube's sensors untrained.
        peer->setShaper([](const std::string&, std::string& data) {
            // Temperatures are two bytes, high byte first, in hundredths of a degree: 0x09C4 =
            // 2500 is 25.00 and 0x0F6E = 3950 is 39.50. The last byte, 0x42, is 0x40 (left
            // calibrated) plus 0x02 (right untrained).
            data[2] = 0x09, data[3] = char(0xC4);
            data[4] = 0x0F, data[5] = 0x6E;
            data[18] = 0x42;
        });
        return peer;
    }
    void configure(LX_41::ViscometerSetup& setup) override {
        setup.profile = &Tlx42Profile();
        // With the default firmware this reads "3QMTLX42DL02.04SN77".
        setup.modelReply = L"3QMTLX42DL" + m_firmware + L"SN77";
    }
    static void setSimulate(unsigned value) {
        platform::registry::writeDword(platform::registry::kLocalMachine, kSimulateKey, L"Simulate", value);
    }
    // The CTE lines the instrument received, in order.
    std::vector<std::string> temperatureLines() const {
        std::vector<std::string> lines;
        // The command code follows the two characters "/3", hence position 2. A line shorter than
        // two characters would make compare throw.
        for (const std::string& line : m_peer->lines())
            if (line.compare(2, 3, "CTE") == 0)
                lines.push_back(line);
        return lines;
    }
    // Bath 1 at 50.00 °C and bath 2 at 40.00 °C on the open tube page, then OK.
    void applyTubePage() {
        // The number is not the catalogue id, under which this page is registered as 8. An ASSERT
        // that fails in this helper ends only the helper, not the calling test.
        auto* view = open<CTubeCfgVw>(5); // "Tube Configuration"
        ASSERT_TRUE(view);
        view->TubePage(0).SetDlgItemText(LX_41::CTubeSetup::kTemperature, L"50.00");
        // Set after the first bath, to a different value, so a page that shared one temperature
        // between the tubes would show up in the commands sent.
        view->TubePage(1).SetDlgItemText(LX_41::CTubeSetup::kTemperature, L"40.00");
        EXPECT_EQ(view->TubePage(1).GetDlgItemText(LX_41::CTubeSetup::kTemperature), L"40.00") << "a bath per tube";
        press(*view, ui::IDOK);
        // The page closes only some time after OK; the callers look at commands and data once it
        // is gone.
        ASSERT_TRUE(guitest::pumpUntil([&] { return childCount() == 0; }));
    }

    std::wstring m_firmware = L"02.04";
};

TEST_F(Tlx42ConfigViewsTest, TheTubePageSendsOneTemperaturePerBath) {
    {
        // The block frees the lock before the page is opened and applied.
        std::lock_guard lock(m_driver->Data());
        m_driver->Data().tubes[0].name = L"T1";
        m_driver->Data().tubes[1].name = L"T2";
    }
    applyTubePage();
    EXPECT_EQ(commands(), (std::vector<std::string>{"CPT", "CKV", "CTE", "CTE"}));
    const std::vector<std::string> baths = temperatureLines();
    ASSERT_EQ(baths.size(), 2u);
    // The first 11 characters are address, code, one byte for tube and sequence, and the target in
    // hex hundredths: 1388 is 5000, or 50.00, and 0FA0 is 4000, or 40.00. The rest of the line is
    // not compared.
    EXPECT_EQ(baths[0].substr(0, 11), "/3CTE401388") << "tube 1 at 50.00, more to come";
    EXPECT_EQ(baths[1].substr(0, 11), "/3CTE810FA0") << "tube 2 at 40.00, the last";
    {
        std::lock_guard lock(m_driver->Data());
        EXPECT_DOUBLE_EQ(m_driver->Data().tubes[0].targetTemperature, 50.0);
        EXPECT_DOUBLE_EQ(m_driver->Data().tubes[1].targetTemperature, 40.0);
    }
    // The settings are stored once, under the model, the port and the address 3.
    EXPECT_EQ(m_services->stored().count(L"LX42" + m_port + L":3"), 1u);
    EXPECT_TRUE(m_services->reports().empty());
}

TEST_F(Tlx42ConfigViewsTest, ASimulatedTlx42TakesNoBulbConstants) {
    // Set after SetUp, which clears it, and before the page opens. The expected commands then lack
    // CKV, the one difference from the real instrument's list.
    setSimulate(1);
    {
        std::lock_guard lock(m_driver->Data());
        m_driver->Data().tubes[0].name = L"T1";
        m_driver->Data().tubes[1].name = L"T2";
    }
    applyTubePage();
    EXPECT_EQ(commands(), (std::vector<std::string>{"CPT", "CTE", "CTE"}));
}

TEST_F(Tlx42ConfigViewsTest, ARefusedCommandIsReportedAndTheOthersStillGo) {
    // The same answer is scripted twelve times, so that the repeated attempts are refused as well
    // as the first.
    m_peer->script("CPT", std::vector<std::uint8_t>(12, 134));
    {
        std::lock_guard lock(m_driver->Data());
        m_driver->Data().commandTimeout = 300;
        m_driver->Data().tubes[0].name = L"T1";
        m_driver->Data().tubes[1].name = L"T2";
    }
    applyTubePage();
    std::vector<std::string> sent = commands(); // CPT tried again before the refusal counts
    // How often CPT is tried, and any CCE sent, is left out of the comparison; what remains must
    // still be complete and in order.
    sent.erase(std::remove_if(sent.begin(), sent.end(), [](const std::string& code) { return code == "CPT" || code == "CCE"; }),
               sent.end());
    EXPECT_EQ(sent, (std::vector<std::string>{"CKV", "CTE", "CTE"}));
    // An ASSERT, because the next line reads the first report.
    ASSERT_TRUE(m_services->waitForReports(1));
    EXPECT_EQ(m_services->reports()[0].reason, L"Instrument did not recognize Test Parameters Command (CPT).");
    // The settings are stored even though one command was refused.
    EXPECT_EQ(m_services->stored().size(), 1u);
}

// Firmware 2.03 has no energy saver; 2.04 has, and only the user's level holds the page back.
class Tlx42EnergySaverTest : public Tlx42ConfigViewsTest, public testing::WithParamInterface<const wchar_t*> {
protected:
    void SetUp() override {
        // Has to come before the base SetUp, since configure builds the model reply from
        // m_firmware.
        m_firmware = GetParam();
        Tlx42ConfigViewsTest::SetUp();
    }
};

TEST_P(Tlx42EnergySaverTest, TheNoticeFollowsFirmware204) {
    auto* view = open<CESCfgVw>(10); // "Energy Saver Configuration"
    ASSERT_TRUE(view);
    // The parameter is a wchar_t pointer, so it is made a string first; == on the pointers would
    // compare addresses.
    const bool old = std::wstring(GetParam()) == L"02.03";
    // Both notices use the same control. With 02.04 the firmware notice gives way to the security
    // one, which shows that the firmware no longer holds the page back.
    EXPECT_EQ(view->GetDlgItemText(LX_41::CFormCfgVw::kSecurityNote),
              old ? L"This feature requires firmware version 2.04 or higher."
                  : L"Changes not allowed in current security level.");
}

INSTANTIATE_TEST_SUITE_P(Firmware, Tlx42EnergySaverTest, testing::Values(L"02.03", L"02.04"));

TEST_F(Tlx42ConfigViewsTest, TheGeneralPageShowsTheOptionsAndKeepsThem) {
    {
        // All three fields start at 1, so a page that cleared any of them, shown or not, would be
        // caught below.
        std::lock_guard lock(m_driver->Data());
        m_driver->Data().dualSolvent = 1;
        m_driver->Data().lasShuttle = 1;
        m_driver->Data().synchronousWashOnly = 1;
    }
    auto* view = open<CGenCfgVw>(4); // "General Configuration"
    ASSERT_TRUE(view);
    EXPECT_FALSE(view->GetDlgItem(LX_41::CGenCfgVw::kSyncWash)) << "no synchronous wash on a TLX-42";
    EXPECT_TRUE(view->IsDlgButtonChecked(CGenCfgVw::kDualSolvent));
    // The shuttle option is shown but cannot be changed by the user here.
    EXPECT_FALSE(view->GetDlgItem(CGenCfgVw::kLasShuttle)->IsWindowEnabled());
    saveImage(*view->GetParentFrame(), "lx42_general_settings.png");
    // ShowModelOptions returns at once for the defaults, so the boxes keep their state and OK
    // reads the same values back.
    click(*view, 3); // the defaults leave the instrument's options
    press(*view, ui::IDOK);
    ASSERT_TRUE(guitest::pumpUntil([&] { return childCount() == 0; }));
    // Taken only after the page has closed, so that the wait above does not hold the data locked.
    std::lock_guard lock(m_driver->Data());
    EXPECT_EQ(m_driver->Data().dualSolvent, 1);
    EXPECT_EQ(m_driver->Data().lasShuttle, 1);
    EXPECT_EQ(m_driver->Data().synchronousWashOnly, 1) << "a field the TLX-42's page does not show";
}

TEST_F(Tlx42ConfigViewsTest, TheSetupPageOffersSerialNumberAndSolventOnly) {
    // The level is raised before the page is opened.
    m_services->level = LX_41::CTrayViscometer::kService;
    auto* view = open<CSetupVw>(11); // "LX41 Setup", the TLX-42's own
    ASSERT_TRUE(view);
    EXPECT_NE(view->GetParentFrame()->GetTitle().find(L"LX42 Setup"), std::wstring::npos);
    EXPECT_FALSE(view->GetDlgItem(LX_41::CSetupVw::kUpdateTemperature));
    // The catalogue name still says LX41; the description comes from the TLX-42's own text.
    EXPECT_EQ(m_action->getDescription(), L"LX42 Setup");
    view->CheckRadioButton(LX_41::CSetupVw::kSingle, LX_41::CSetupVw::kDual, LX_41::CSetupVw::kDual);
    click(*view, LX_41::CSetupVw::kUpdateSolvent);
    // The command is sent in the background, so the list is checked only when the page has nothing
    // pending.
    EXPECT_TRUE(runUntil([&] { return !view->Pending(); }));
    EXPECT_EQ(commands(), std::vector<std::string>{"CSO"});
}

TEST_F(Tlx42ConfigViewsTest, TheMonitorShowsBothBathsAndEachBathsCalibration) {
    int boxes = 0;
    // Counts every modal box and answers OK, so an unexpected one shows up in the count instead of
    // blocking the test.
    ui::ScopedModalHook answers([&](ui::ModalRequest&) { return ++boxes, int(ui::IDOK); });
    auto* view = openAsking<CMonitorSvcVw>(0, true); // "LX41 Monitor Action", the TLX-42's own
    ASSERT_TRUE(view);
    EXPECT_EQ(boxes, 0) << "the self test was answered";
    EXPECT_NE(view->GetParentFrame()->GetTitle().find(L"LX42 Monitor"), std::wstring::npos);
    // The count 7 marks the rows read from here on; the loop below waits until the last row
    // carries it.
    m_peer->setInterruptCount(7);
    ASSERT_TRUE(runUntil([&] {
        // The timer message is sent by hand, so each pass polls without waiting for the real
        // interval.
        view->SendMessage(ui::WM_TIMER, CMonitorSvcVw::kTimer);
        return view->List().GetItemCount() > 0 && view->List().GetItemText(view->List().GetItemCount() - 1, 0) == L" 7";
    }));
    const int row = view->List().GetItemCount() - 1;
    const std::vector<std::wstring> headings{L"Int Count", L"Left Actual Temp(°C) (adc)", L"Left Target Temp(°C) (adc)",
                                             L"Right Actual Temp(°C) (adc)", L"Right Target Temp(°C) (adc)",
                                             L"Tube Status (Left)", L"Tube Status (Right)", L"Sensors (7...0)"};
    // An ASSERT, as the loop below reads a header for each expected heading.
    ASSERT_EQ(view->List().GetColumnCount(), int(headings.size()));
    auto* list = qobject_cast<QTreeWidget*>(view->List().widget());
    ASSERT_TRUE(list);
    for (int column = 0; column < int(headings.size()); ++column)
        EXPECT_EQ(list->headerItem()->text(column).toStdWString(), headings[std::size_t(column)]);
    // Columns 1 and 3 are the actual temperatures: 0x09C4 = 2500 shows as 25.000 and 0x0F6E = 3950
    // as 39.500, each with its raw reading.
    EXPECT_EQ(view->List().GetItemText(row, 1), L"25.000 (0x09C4)");
    EXPECT_EQ(view->List().GetItemText(row, 3), L"39.500 (0x0F6E)");
    // These four boxes come from the peer's byte 0x42: of the calibration bits only 0x40 is set,
    // of the untrained bits only 0x02.
    EXPECT_TRUE(view->IsDlgButtonChecked(CMonitorSvcVw::kCalibrated)) << "left bath, 0x40";
    EXPECT_FALSE(view->IsDlgButtonChecked(CMonitorSvcVw::kRightCalibrated));
    EXPECT_TRUE(view->IsDlgButtonChecked(CMonitorSvcVw::kLeftTrained));
    EXPECT_FALSE(view->IsDlgButtonChecked(CMonitorSvcVw::kRightTrained)) << "right sensors untrained, 0x02";
    saveImage(*view->GetParentFrame(), "lx42_monitor.png");
}

// Each window in the languages the user may choose: no text cut by its control (French shows the
// English texts).
using Tlx42ConfigViewsTranslatedTest = TranslatedWindows<Tlx42ConfigViewsTest>;

TEST_P(Tlx42ConfigViewsTranslatedTest, NoTextIsCut) {
    // Each pair is a catalogue id and a picture name. Ids 9, 10, 11, 16 and 17 are not in
    // RegisterConfigViews, so they open the family's pages under the TLX-42's model.
    expectNoTextCut({{7, "general"}, {8, "tube"}, {9, "test"}, {10, "wash"}, {11, "advanced"}, {13, "energy_saver"},
                     {14, "setup"}, {15, "monitor"}, {16, "wash_service"}, {17, "security_levels"}});
}

// English needs no run of its own, as the French one shows its texts.
INSTANTIATE_TEST_SUITE_P(Languages, Tlx42ConfigViewsTranslatedTest, ::testing::Values("ru", "fr"));

} // namespace
} // namespace LX_42
