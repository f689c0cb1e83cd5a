// The instrument setup window: an acknowledged Update asks for the model and takes the settings from
// its reply; a refused one brings the message at once and again at the time-out, which shows the
// record again; while a command is out the close box refuses, and Close withdraws the command.

#include "legacygui/config/CSetupVw.h"

#include "legacygui/tests/ConfigViewTest.h"
#include "platform/system/Resources.h"
#include "utilities/ManualClock.h"
#include "platform/ui/TestSupport.h"

namespace LX_41 {
namespace {

namespace ui = platform::ui;
using namespace test;

class CSetupVwTest : public ConfigViewTest {
protected:
    std::shared_ptr<ScriptedPeer> makePeer() override { return m_modelPeer; }
    CSetupVw* open() {
        m_services->level = CTrayViscometer::kService;
        return ConfigViewTest::open<CSetupVw>(11); // "LX41 Setup"
    }
    bool updatesEnabled(CSetupVw& view) {
        return view.GetDlgItem(CSetupVw::kUpdateSerial)->IsWindowEnabled() &&
               view.GetDlgItem(CSetupVw::kUpdateSolvent)->IsWindowEnabled() &&
               view.GetDlgItem(CSetupVw::kUpdateTemperature)->IsWindowEnabled();
    }
    static bool closeRefused(CSetupVw& view) {
        return view.SendMessage(CChildFrame::kCloseRequestMessage) != 0;
    }
    // Virtual time past the command time-out, and the view's next tick.
    void timeOut(CSetupVw& view) {
        m_clock->advance(std::chrono::milliseconds(6001));
        view.SendMessage(ui::WM_TIMER, CSetupVw::kTimer);
    }

    std::shared_ptr<QueryPeer> m_modelPeer = std::make_shared<QueryPeer>(std::map<std::string, std::string>{{"QMT", "LX41DH01.03NEW77"}});
};

TEST_F(CSetupVwTest, AnAcknowledgedSerialNumberIsReadBackFromTheModelReply) {
    CSetupVw* view = open();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->GetDlgItemText(CSetupVw::kSerial), L"SN77");
    EXPECT_TRUE(view->IsDlgButtonChecked(CSetupVw::kDual));
    EXPECT_TRUE(view->IsDlgButtonChecked(CSetupVw::kHigh));
    saveImage(*view->GetParentFrame(), "lx41_setup.png");
    EXPECT_EQ(ui::layoutFaults(view->GetParentFrame()->widget()), std::vector<std::string>{});

    view->SetDlgItemText(CSetupVw::kSerial, L"NEW77");
    int boxes = 0;
    ui::ScopedModalHook answers([&](ui::ModalRequest&) { return ++boxes, int(ui::IDOK); });
    click(*view, CSetupVw::kUpdateSerial);
    EXPECT_TRUE(runUntil([&] { return !view->Pending() && updatesEnabled(*view); }));
    EXPECT_EQ(commands(), std::vector<std::string>{"CSN"});
    EXPECT_EQ(m_modelPeer->queries, 1);
    EXPECT_EQ(boxes, 0);
    std::lock_guard lock(m_driver->Data());
    EXPECT_EQ(m_driver->Data().serialNumber, L"NEW77");
    EXPECT_TRUE(m_services->stored().empty());
}

TEST_F(CSetupVwTest, ARefusedUpdateIsToldAtOnceAndAgainAtTheTimeOutWhichShowsTheRecord) {
    m_peer->script("CSO", std::vector<std::uint8_t>(13, 134)); // refused on every retry
    CSetupVw* view = open();
    ASSERT_TRUE(view);
    std::vector<std::wstring> texts;
    ui::ScopedModalHook answers([&](ui::ModalRequest& request) {
        texts.push_back(request.text);
        return int(ui::IDOK);
    });
    view->CheckDlgButton(CSetupVw::kSingle, true);
    view->CheckDlgButton(CSetupVw::kDual, false);
    click(*view, CSetupVw::kUpdateSolvent);
    EXPECT_FALSE(updatesEnabled(*view));
    ASSERT_TRUE(runUntil([&] { return texts.size() == 1; }));
    EXPECT_EQ(texts[0], L"The instrument was unable to accept the last command. Try to send the command again.");
    EXPECT_TRUE(view->Pending());
    EXPECT_TRUE(closeRefused(*view));
    EXPECT_EQ(m_modelPeer->queries, 0) << "no model query after a refusal";

    timeOut(*view);
    ASSERT_TRUE(guitest::pumpUntil([&] { return texts.size() == 2; }));
    EXPECT_TRUE(view->IsDlgButtonChecked(CSetupVw::kDual)) << "the record shown again";
    EXPECT_FALSE(view->IsDlgButtonChecked(CSetupVw::kSingle));
    EXPECT_TRUE(updatesEnabled(*view));
    EXPECT_FALSE(closeRefused(*view));
}

TEST_F(CSetupVwTest, CloseWithACommandOutWithdrawsIt) {
    CSetupVw* view = open();
    ASSERT_TRUE(view);
    m_peer->setSilent(true);
    click(*view, CSetupVw::kUpdateTemperature);
    // A status request the silent instrument never answers may be out first: the driver gives up
    // on it after its reply time, on the virtual clock.
    ASSERT_TRUE(runUntil([&] { return commands() == std::vector<std::string>{"COT"}; }));
    click(*view, CSetupVw::kClose);
    EXPECT_TRUE(guitest::pumpUntil([&] { return childCount() == 0; }));
    // The instrument answers now; the closed view must hear nothing of it.
    m_peer->setSilent(false);
    const std::size_t before = m_peer->replies();
    EXPECT_TRUE(runUntil([&] { return m_peer->replies() > before + 1; }));
}

TEST_F(CSetupVwTest, TheSerialNumberTakesSixteenIdentifierCharacters) {
    platform::resources::setLanguageOverride("ru");
    CSetupVw* view = open();
    platform::resources::setLanguageOverride("");
    ASSERT_TRUE(view);
    saveImage(*view->GetParentFrame(), "lx41_setup_ru.png");
    EXPECT_EQ(ui::layoutFaults(view->GetParentFrame()->widget()), std::vector<std::string>{});
    view->SetDlgItemText(CSetupVw::kSerial, L"");
    ui::CWnd* edit = view->GetDlgItem(CSetupVw::kSerial);
    for (wchar_t ch : std::wstring(L"AB%12345678901234567"))
        edit->SendMessage(ui::WM_CHAR, ch, 0);
    EXPECT_EQ(view->GetDlgItemText(CSetupVw::kSerial), L"AB12345678901234");
}

} // namespace
} // namespace LX_41
