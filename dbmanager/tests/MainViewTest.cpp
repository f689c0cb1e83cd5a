// The manager's main window offscreen, without a core.

#include "dbmanager/CImageButton.h"
#include "dbmanager/CMainFrame.h"
#include "dbmanager/MainView.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/ShowHelp.h"
#include "platform/ui/TestSupport.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <filesystem>
#include <string>
#include <vector>
#include <gtest/gtest.h>

namespace ui = platform::ui;
using namespace DBMANAGER;

TEST(MainViewTest, ShowsFivePictureButtons) {
    ui::CWinApp application;
    auto* frame = new CMainFrame(false); // deletes itself with its window
    application.m_pMainWnd = frame;
    ASSERT_TRUE(frame->LoadFrame(CMainFrame::kFrameResource));
    frame->ShowWindow(ui::SW_SHOW);
    for (int id : {MainView::kDirectoryButton, MainView::kArchiveButton, MainView::kImportButton,
                   MainView::kRepairButton, MainView::kHelpButton})
        EXPECT_NE(frame->mainView()->GetDlgItemAs<CImageButton>(id), nullptr) << id;
    EXPECT_EQ(frame->GetTitle(), L"ORVANTAII Database Manager");
    // A button's click reaches the frame's command.
    std::vector<std::wstring> topics;
    ui::setHelpHook([&](const std::wstring& topic) { topics.push_back(topic); });
    frame->mainView()->PressButton(MainView::kHelpButton);
    ui::setHelpHook({});
    ASSERT_EQ(topics.size(), 1u);
    EXPECT_TRUE(topics[0].ends_with(L"dbmanager.chm::/dbmanager/Archiving_old_data.htm")) << topics[0];
    std::filesystem::create_directories(ORVANTA_ARTIFACT_DIR);
    EXPECT_TRUE(ui::saveWindowImage(*frame, ORVANTA_ARTIFACT_DIR "/dbmanager_main.png"));
    application.m_pMainWnd = nullptr;
    frame->DestroyWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The window keeps its normal size but is not pinned to the screen's corner, where its title bar
// would lie above the screen: the window manager places it.
TEST(MainViewTest, TheWindowManagerPlacesTheWindow) {
    ui::CWinApp application;
    auto* frame = new CMainFrame(false);
    application.m_pMainWnd = frame;
    ASSERT_TRUE(frame->LoadFrame(CMainFrame::kFrameResource));
    EXPECT_FALSE(frame->widget()->testAttribute(Qt::WA_Moved));
    EXPECT_EQ(frame->widget()->size(), QSize(652, 426));
    application.m_pMainWnd = nullptr;
    frame->DestroyWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
