// The service monitor: the self-test answer on opening (or the message without one), a row per new
// status report with gaps marked, the rows appended to a log file, and the fast poll while open.

#include "legacygui/config/CMonitorSvcVw.h"

#include "legacygui/tests/ConfigViewTest.h"
#include "platform/system/Resources.h"
#include "viscocommon/ListControl.h"
#include "platform/ui/TestSupport.h"

#include <fstream>
#include <unistd.h>
#include <sstream>

namespace LX_41 {
namespace {

namespace ui = platform::ui;
using namespace test;

// Runs the service monitor against a scripted instrument. A count set on the peer travels in its
// status replies to the driver, the view's timer tick turns a new count into a row, and with the
// dump switched on the row also goes to the log. The tests send the tick themselves once the
// replies are in, so they know when a row is due. One fixture has a peer that answers the
// self-test query, the other has none, so opening takes the message path. Modal hooks answer the
// boxes, which would otherwise hold up the test.
class CMonitorSvcVwTest : public ConfigViewTest {
protected:
    // Has to be called after construction: from the base constructor this override would not be
    // reached, and m_queryPeer would not exist yet.
    std::shared_ptr<ScriptedPeer> makePeer() override { return m_queryPeer; }
    CMonitorSvcVw* open() { return openAsking<CMonitorSvcVw>(0, true); } // "LX41 Monitor Action"
    // The instrument's next status reports carry that count; the view's next tick after they came.
    void report(CMonitorSvcVw& view, std::uint16_t count) {
        m_peer->setInterruptCount(count);
        const std::size_t before = m_peer->replies();
        // Waits for two more replies, because the first may already have been under way with the
        // old count: from 5 replies it waits until there are 7.
        ASSERT_TRUE(runUntil([&] { return m_peer->replies() > before + 1; }));
        view.SendMessage(ui::WM_TIMER, CMonitorSvcVw::kTimer);
    }
    std::vector<std::wstring> labels(CMonitorSvcVw& view) {
        std::vector<std::wstring> texts;
        for (int row = 0; row < view.List().GetItemCount(); ++row)
            texts.push_back(view.List().GetItemText(row, 0));
        return texts;
    }

    std::shared_ptr<QueryPeer> m_queryPeer =
        std::make_shared<QueryPeer>(std::map<std::string, std::string>{{"QTR", "0181"}});
};

TEST(FormatBinaryByteTest, BitSevenFirst) {
    EXPECT_EQ(FormatBinaryByte(0x00), L"00000000");
    EXPECT_EQ(FormatBinaryByte(0x81), L"10000001");
    // 0x36 is 32+16+4+2. Unlike 0x81 it reads differently backwards, so this case is the one that
    // proves the bit order.
    EXPECT_EQ(FormatBinaryByte(0x36), L"00110110");
}

TEST_F(CMonitorSvcVwTest, RowsFollowTheCountMarkGapsAndGoToTheLog) {
    const std::filesystem::path log =
        std::filesystem::temp_directory_path() / ("lx41_monitor_test_" + std::to_string(::getpid()) + ".txt");
    // Rows are appended, so a file left under the same process number would spoil the line count
    // below.
    std::filesystem::remove(log);
    int boxes = 0;
    ui::ScopedModalHook answers([&](ui::ModalRequest&) { return ++boxes, int(ui::IDOK); });
    CMonitorSvcVw* view = open();
    ASSERT_TRUE(view);
    EXPECT_EQ(boxes, 0) << "the self test was answered";
    EXPECT_EQ(m_queryPeer->queries, 1);
    // The answer 0181 read as hexadecimal has bits 8, 7 and 0 set, and those three boxes must be
    // checked.
    for (int bit = 0; bit < 9; ++bit)
        EXPECT_EQ(view->IsDlgButtonChecked(CMonitorSvcVw::kSelfTest[bit]), bit == 0 || bit == 7 || bit == 8) << bit;
    EXPECT_EQ(view->List().GetColumnCount(), 6);

    // Switch and path are set before the first report, so that all three rows reach the log.
    view->CheckDlgButton(CMonitorSvcVw::kDumpToFile, true);
    view->SetDlgItemText(CMonitorSvcVw::kPath, log.wstring());
    report(*view, 1);
    report(*view, 2);
    view->SendMessage(ui::WM_TIMER, CMonitorSvcVw::kTimer); // the same count: no row
    // The count jumps from 2 to 4, so the star takes the place of the leading space.
    report(*view, 4);
    EXPECT_EQ(labels(*view), (std::vector<std::wstring>{L" 1", L" 2", L"*4"}));
    // 0x0FA0 is 4000, shown divided by 100.
    EXPECT_EQ(view->List().GetItemText(0, 2), L"40.000 (0x0FA0)");
    EXPECT_EQ(view->List().GetItemText(0, 5), L"00000000");
    saveImage(*view->GetParentFrame(), "lx41_monitor.png");
    EXPECT_EQ(ui::layoutFaults(view->GetParentFrame()->widget()), std::vector<std::string>{});

    // The window is still open, so the rows must be in the file without waiting for it to close.
    std::ifstream file(log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u) << "made by the first row, appended to after";
    // Six columns give five tabs, with none at the end of the line.
    EXPECT_EQ(std::count(lines[2].begin(), lines[2].end(), '\t'), 5);
    EXPECT_EQ(lines[2].substr(0, 3), "*4\t");
    std::filesystem::remove(log);
}

TEST_F(CMonitorSvcVwTest, TheFastRateLastsWhileTheViewIsOpen) {
    int boxes = 0; // a self test unanswered fails the test instead of leaving its message open
    ui::ScopedModalHook answers([&](ui::ModalRequest&) { return ++boxes, int(ui::IDOK); });
    CMonitorSvcVw* view = open();
    EXPECT_EQ(boxes, 0);
    ASSERT_TRUE(view);
    // The mark is set before the click is sent, so the view finds the box checked when it handles
    // the click.
    view->CheckDlgButton(CMonitorSvcVw::kFastRate, true);
    click(*view, CMonitorSvcVw::kFastRate);
    EXPECT_EQ(m_driver->GetPollInterval(), 199);
    press(*view, ui::IDOK);
    // As the window closes, not later when the view is deleted with its widget.
    EXPECT_EQ(m_driver->GetPollInterval(), 995);
    EXPECT_TRUE(guitest::pumpUntil([&] { return childCount() == 0; }));
}

// Leaves makePeer alone and so keeps the peer of ConfigViewTest, which has no self-test answer.
class CMonitorSvcVwSilentTest : public ConfigViewTest {
protected:
    CMonitorSvcVw* open() { return openAsking<CMonitorSvcVw>(0, true); }
};

TEST_F(CMonitorSvcVwSilentTest, AnotherAnswerToTheSelfTestIsToldAndTheViewOpensAnyway) {
    // The scripted instrument answers the query with a status report, not the self test.
    std::vector<std::wstring> texts;
    // In place before the view opens, because the message comes up during opening.
    ui::ScopedModalHook answers([&](ui::ModalRequest& request) {
        texts.push_back(request.text);
        return int(ui::IDOK);
    });
    platform::resources::setLanguageOverride("ru");
    CMonitorSvcVw* view = open();
    // Reset ahead of the assertion, which would leave the test on failure and keep Russian
    // switched on for the tests after it.
    platform::resources::setLanguageOverride("");
    ASSERT_TRUE(view);
    EXPECT_EQ(texts, std::vector<std::wstring>{L"Прибор не ответил на запрос самопроверки."});
    saveImage(*view->GetParentFrame(), "lx41_monitor_ru.png");
    EXPECT_EQ(ui::layoutFaults(view->GetParentFrame()->widget()), std::vector<std::string>{});
}

TEST_F(CMonitorSvcVwSilentTest, NoAnswerToTheSelfTestIsToldAtTheTimeOutAndTheViewOpensAnyway) {
    {
        std::lock_guard lock(m_driver->Data());
        // Shortened before opening, since opening waits this time-out through.
        m_driver->Data().commandTimeout = 300;
    }
    m_peer->leaveUnanswered("QTR");
    std::vector<std::wstring> texts;
    ui::ScopedModalHook answers([&](ui::ModalRequest& request) {
        texts.push_back(request.text);
        return int(ui::IDOK);
    });
    CMonitorSvcVw* view = open();
    ASSERT_TRUE(view);
    EXPECT_EQ(texts, std::vector<std::wstring>{L"The Instrument failed to respond to the self test query."});
    // The list is set up even though the query failed.
    EXPECT_EQ(view->List().GetColumnCount(), 6);
}

} // namespace
} // namespace LX_41
