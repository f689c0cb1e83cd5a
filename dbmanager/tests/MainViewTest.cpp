// The manager's main window offscreen, without a core: its buttons, and its commands on a database
// of the test's own, their message boxes answered with a click and kept as pictures.

#include "dbmanager/MainView.h"
#include "dbmanager/CDbmanagerApp.h"
#include "dbmanager/CImageButton.h"
#include "dbmanager/CMainFrame.h"
#include "dbmanager/DbStrings.h"
#include "dbmanager/tests/DbTestFiles.h"
#include "platform/database/Schema.h"
#include "platform/system/Format.h"
#include "platform/system/Resources.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/ShowHelp.h"
#include "platform/ui/TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <gtest/gtest.h>
#include <locale>
#include <string>
#include <system_error>
#include <vector>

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

namespace {

// Presses the view's button and answers each message box the command shows with a click on its
// button, as a user does, keeping a picture of it; the boxes' texts, in order (and their titles).
// Another dialog (a command asking for its files) is cancelled and kept as "dialog: <its title>".
std::vector<QString> pressAndAnswer(CMainFrame& frame, int button, const std::string& picture,
                                    std::vector<QString>* titles = nullptr) {
    std::vector<QString> shown;
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (auto* dialog = qobject_cast<QDialog*>(modal); dialog && !box && dialog->isVisible()) {
            shown.push_back("dialog: " + dialog->windowTitle());
            dialog->reject();
            return;
        }
        if (!box || !box->isVisible() || box->buttons().isEmpty())
            return;
        shown.push_back(box->text());
        if (titles)
            titles->push_back(box->windowTitle());
        std::filesystem::create_directories(ORVANTA_ARTIFACT_DIR);
        box->grab().save(QString::fromStdString(std::string(ORVANTA_ARTIFACT_DIR "/") + picture + "-" +
                                                std::to_string(shown.size()) + ".png"));
        QTest::mouseClick(box->buttons().front(), Qt::LeftButton);
    });
    answer.start();
    frame.mainView()->PressButton(button);
    return shown;
}

} // namespace

// While the main program holds the database the manager's commands change nothing and say which
// program holds it, in the user's language, before any file is asked for; once it is free, Repair
// and Compact says that it is done.
TEST(MainViewTest, CommandsOnADatabaseAnotherProgramHoldsAreRefusedByNameAndTheirEndIsTold) {
    dbtest::ScratchFolder folder;
    const std::filesystem::path working = folder / "samples.mdb";
    platform::database::createDatabase(working);
    dbtest::addSample(working, "{A1}", "2026-01-10 08:00:00");
    ui::CWinApp application;
    auto* frame = new CMainFrame(false);
    application.m_pMainWnd = frame;
    ASSERT_TRUE(frame->LoadFrame(CMainFrame::kFrameResource));
    frame->useWorkingDatabase(working);
    frame->ShowWindow(ui::SW_SHOW);
    const QString program = QString::fromStdString(dbtest::thisProgram());
    {
        dbtest::HoldingProcess mainProgram(working);
        const QString process = QString::number(mainProgram.process());
        for (const char* language : {"en", "ru", "fr"}) {
            SCOPED_TRACE(language);
            platform::resources::setLanguageOverride(language);
            for (const int button :
                 {MainView::kArchiveButton, MainView::kImportButton, MainView::kRepairButton}) {
                const std::vector<QString> shown =
                    pressAndAnswer(*frame, button, std::string("dbmanager-held-") + language);
                ASSERT_EQ(shown.size(), 1u) << button;
                EXPECT_EQ(shown[0].toStdWString(),
                          platform::format::formatPositional(std::locale::classic(),
                                                             programString(kHeldByString), working.wstring(),
                                                             program.toStdWString(), mainProgram.process()));
                EXPECT_TRUE(shown[0].contains(program) && shown[0].contains(process))
                    << shown[0].toStdString();
            }
        }
        platform::resources::setLanguageOverride("en");
    }
    EXPECT_EQ(dbtest::rowsOf(working, "Samples"), "{A1}");
    const std::vector<QString> shown = pressAndAnswer(*frame, MainView::kRepairButton, "dbmanager-repaired");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].toStdWString(),
              platform::format::formatPositional(std::locale::classic(), programString(kRepairedString),
                                                 working.wstring()));
    application.m_pMainWnd = nullptr;
    frame->DestroyWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A lock file the manager cannot open (a folder in its place): each command refuses, says why (the
// owner and the mode) in the user's language, and changes nothing. The boxes bear the window's name,
// the program's application object made in that language as at the program's start.
TEST(MainViewTest, CommandsOnADatabaseWhoseLockFileCannotBeHadAreRefusedInTheUsersLanguage) {
    dbtest::ScratchFolder folder;
    const std::filesystem::path working = folder / "samples.mdb";
    const std::filesystem::path lockFile = folder / "samples.mdb.lock";
    platform::database::createDatabase(working);
    dbtest::addSample(working, "{A1}", "2026-01-10 08:00:00");
    std::filesystem::create_directory(lockFile);
    std::filesystem::permissions(lockFile, std::filesystem::perms(0700));
    const std::wstring me = platform::format::utf8ToWide(dbtest::myUserName());
    for (const char* language : {"en", "ru", "fr"}) {
        SCOPED_TRACE(language);
        platform::resources::setLanguageOverride(language);
        CDbmanagerApp application;
        auto* frame = new CMainFrame(false);
        application.m_pMainWnd = frame;
        ASSERT_TRUE(frame->LoadFrame(CMainFrame::kFrameResource));
        frame->useWorkingDatabase(working);
        frame->ShowWindow(ui::SW_SHOW);
        const std::wstring refusal = platform::format::formatPositional(
            std::locale::classic(), programString(kLockFileRefusedString), lockFile.wstring(),
            platform::format::utf8ToWide(std::generic_category().message(EISDIR)), me, std::wstring(L"0700"),
            working.wstring(), programString(kLockFileReplacedAdvice));
        for (const int button :
             {MainView::kArchiveButton, MainView::kImportButton, MainView::kRepairButton}) {
            std::vector<QString> titles;
            const std::vector<QString> shown =
                pressAndAnswer(*frame, button, std::string("dbmanager-lockfile-") + language, &titles);
            ASSERT_EQ(shown.size(), 1u) << button;
            EXPECT_EQ(shown[0].toStdWString(), refusal);
            ASSERT_EQ(titles.size(), 1u);
            EXPECT_EQ(titles[0].toStdWString(), frame->GetTitle());
        }
        application.m_pMainWnd = nullptr;
        frame->DestroyWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    platform::resources::setLanguageOverride("en");
    EXPECT_EQ(dbtest::rowsOf(working, "Samples"), "{A1}");
}
