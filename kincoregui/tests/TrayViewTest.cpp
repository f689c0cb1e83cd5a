#include "kincoregui/tray/TrayView.h"

#include "TrayTestDoubles.h"
#include "TrayUiTestSupport.h"

#include "appcore/dialogs/TrayPicker.h"
#include "appcore/frames/CChildFrame.h"
#include "appcore/instruments/HVXViscometerGroup.h"
#include "kincoregui/instrument/ITestActionManager.h"
#include "kincoregui/tests/GuiTestDoubles.h"
#include "kincoregui/tests/GuiUiSupport.h"
#include "kincoregui/tray/TrayPage.h"
#include "platform/ui/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace ui = platform::ui;
using APPCORE::TrayPicker;
using KV_COMMONGUI::TraySheet;

namespace {

// Hands out fake trays and keeps them for the test.
class FakeManager : public KV_COMMONGUI::ITestActionManager {
public:
    std::shared_ptr<KV_COMMON::ITestActionTray> createTestActionTray(KV_COMMON::IKinematicInstrument&,
                                                                     std::uint8_t) override {
        trays.push_back(std::make_shared<traytest::FakeTray>(14));
        return trays.back();
    }
    KV_COMMON::ITestActionFactory& getTestActionFactory() override { return m_factory.factory; }
    std::vector<std::shared_ptr<traytest::FakeTray>> trays;

private:
    traytest::TrayFactory m_factory;
};

class TrayGroup : public APPCORE::HVXViscometerGroup {
public:
    TrayGroup(int instruments, int trays) : HVXViscometerGroup(L"COM9", instruments, trays) { Initialize(); }
    ~TrayGroup() override { CleanUp(); }
    using HVXViscometerGroup::AddInstrument;
    std::wstring getHelpName() override { return {}; }
    std::wstring getType() override { return L"KV"; }
    bool usesTrays() override { return true; }
    void searchForInstruments() override {}
    void restoreConfiguration() override {}
    void saveConfiguration() override {}
    ui::CView* createMainView() override { return nullptr; }
    ui::CView* createSecondView() override { return nullptr; }
    ui::CControlBar* createStatusBar(CChildFrame*, ui::CView*) override { return nullptr; }
};

class TrayViewTest : public guitest::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        m_hook = std::make_unique<ui::ScopedModalHook>([this](ui::ModalRequest& request) {
            if (request.kind == ui::ModalKind::MessageBox) {
                m_messages.push_back(request.text);
                return m_messageAnswer;
            }
            return m_dialogScript ? m_dialogScript(request) : int(ui::IDCANCEL);
        });
    }
    void TearDown() override {
        m_hook.reset();
        MainWindowTest::TearDown();
    }

    // A group window of two instruments of two trays at positions 1 and 3 (group trays 0, 1, 4, 5).
    KV_COMMONGUI::TrayView* open() {
        m_group = std::make_unique<TrayGroup>(3, 2);
        for (int position : {1, 3})
            m_group->AddInstrument(new guitest::FakeInterimInstrument(m_kinematic), position);
        auto* frame = new CChildFrame(-1, 0, true);
        EXPECT_TRUE(frame->LoadFrame(0, ui::WS_OVERLAPPEDWINDOW | ui::FWS_ADDTOTITLE, m_mainFrame));
        auto* view = new KV_COMMONGUI::TrayView(*m_group, m_manager);
        EXPECT_TRUE(view->Create(frame));
        frame->setActiveView(view);
        frame->ActivateFrame();
        frame->MoveWindow(0, 0, 720, 560);
        return view;
    }
    // Picks the trays in the "Select Trays" dialog that the command opens.
    void pick(std::vector<int> trays, bool afterSample = false) {
        m_dialogScript = [trays, afterSample](ui::ModalRequest& request) {
            EXPECT_EQ(request.templateId, TrayPicker::kTemplateId);
            for (int t : trays) {
                request.window->PressButton(TrayPicker::trayBoxId(t));
                if (afterSample)
                    request.window->PressButton(TrayPicker::afterButtonId(t));
            }
            return int(ui::IDOK);
        };
    }
    std::vector<std::wstring> calls(int tray) { return m_manager->trays[static_cast<std::size_t>(tray)]->calls; }

    traytest::TrayInstrument m_kinematic;
    std::shared_ptr<FakeManager> m_manager = std::make_shared<FakeManager>();
    std::unique_ptr<TrayGroup> m_group;
    std::unique_ptr<ui::ScopedModalHook> m_hook;
    std::function<int(ui::ModalRequest&)> m_dialogScript;
    std::vector<std::wstring> m_messages;
    int m_messageAnswer = ui::IDOK;
};

TEST_F(TrayViewTest, PagesFollowTheGroupsTrays) {
    KV_COMMONGUI::TrayView* view = open();
    TraySheet& sheet = view->sheet();
    ASSERT_EQ(sheet.pageCount(), 6);
    EXPECT_EQ(m_manager->trays.size(), 4u);
    std::vector<std::wstring> titles;
    std::vector<bool> enabled;
    for (int i = 0; i < 6; ++i) {
        titles.push_back(sheet.page(i)->tabTitle());
        enabled.push_back(sheet.isTabEnabled(i));
    }
    EXPECT_EQ(titles, (std::vector<std::wstring>{L"1", L"2", L"N/A", L"N/A", L"5", L"6"}));
    EXPECT_EQ(enabled, (std::vector<bool>{true, true, false, false, true, true}));
    EXPECT_EQ(sheet.activePage(), 0);
    EXPECT_EQ(view->getTrayAvailability(-1), nullptr);
    EXPECT_EQ(view->getTrayAvailability(6), nullptr);
    EXPECT_FALSE(view->getTrayAvailability(2)->availableToRun());
    EXPECT_TRUE(view->getTrayAvailability(4)->availableToRun());
}

TEST_F(TrayViewTest, RunsPausesResumesAndAbortsTheChosenTrays) {
    KV_COMMONGUI::TrayView* view = open();
    TraySheet& sheet = view->sheet();
    auto enabled = [&](int id) { return sheet.GetDlgItem(id)->IsWindowEnabled(); };
    EXPECT_TRUE(enabled(TraySheet::kRunId));
    EXPECT_FALSE(enabled(TraySheet::kAbortId));

    pick({0, 4});
    sheet.PressButton(TraySheet::kRunId);
    EXPECT_EQ(calls(0), std::vector<std::wstring>{L"start"});
    EXPECT_TRUE(calls(1).empty());
    EXPECT_EQ(calls(2), std::vector<std::wstring>{L"start"});
    EXPECT_TRUE(enabled(TraySheet::kAbortId));
    EXPECT_TRUE(enabled(TraySheet::kPauseId));

    pick({0}); // "Now" is chosen for a tray that may be paused
    sheet.PressButton(TraySheet::kPauseId);
    pick({4}, true);
    sheet.PressButton(TraySheet::kPauseId);
    EXPECT_EQ(calls(0).back(), L"pause now");
    EXPECT_EQ(calls(2).back(), L"pause after");

    m_manager->trays[0]->isPaused = true;
    sheet.updateButtons();
    EXPECT_TRUE(enabled(TraySheet::kResumeId));
    pick({0});
    sheet.PressButton(TraySheet::kResumeId);
    EXPECT_EQ(calls(0).back(), L"resume");

    pick({4});
    sheet.PressButton(TraySheet::kAbortId);
    EXPECT_EQ(calls(2).back(), L"abort");
    EXPECT_EQ(calls(0).back(), L"resume");
}

TEST_F(TrayViewTest, ClosingAsksOnlyWhileATrayRuns) {
    KV_COMMONGUI::TrayView* view = open();
    // Nothing runs: no question, and every tray is still told to abort.
    EXPECT_EQ(view->SendMessage(CChildFrame::kCloseRequestMessage), 0);
    EXPECT_TRUE(m_messages.empty());
    EXPECT_EQ(calls(3), std::vector<std::wstring>{L"abort"});

    m_manager->trays[1]->isRunning = true;
    m_messageAnswer = ui::IDCANCEL;
    EXPECT_EQ(view->SendMessage(CChildFrame::kCloseRequestMessage), 1);
    EXPECT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(calls(1), std::vector<std::wstring>{L"abort"}); // only the first, question-free round
}

TEST_F(TrayViewTest, Screenshot) {
    KV_COMMONGUI::TrayView* view = open();
    auto& commands = view->sheet().page(0)->sampleList().commands();
    const auto methods = commands.methods();
    for (int row = 0; row < 3; ++row) {
        commands.setSampleMethod(methods.size() - 1, row);
        commands.setSampleID(row, L"OIL-" + std::to_wstring(row + 1));
    }
    view->sheet().page(0)->sampleList().refreshSamples();
    guitest::pumpFor(std::chrono::milliseconds(50));
    const std::filesystem::path folder = ORVANTA_ARTIFACT_DIR;
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(ui::saveWindowImage(*view->GetParentFrame(), (folder / "tray_view.png").string()));
}

} // namespace
