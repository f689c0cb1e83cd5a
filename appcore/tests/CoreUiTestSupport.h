#pragma once

// For the tests of the core's windows: one offscreen QApplication for the run, an application object
// whose main window is an MDI main frame that also serves as the instrument and analysis managers'
// MDI client area, and a modal hook that answers every dialog through the test's script and records
// every message box (answered with its first button, or as the script says).

#include "CoreTestEnvironment.h"
#include "appcore/common/CoreLibrary.h"
#include "appcore/frames/CChildFrame.h"
#include "appcore/frames/MdiClientArea.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/CMDIFrameWnd.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/ModalHook.h"
#include "platform/ui/ShowHelp.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace coretest {

class UiEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // A program whose own main made the application keeps that one: a second one is undefined.
        if (!QCoreApplication::instance())
            m_application = std::make_unique<QApplication>(s_argc, s_argv);
    }
    void TearDown() override { m_application.reset(); }

private:
    static inline int s_argc = 1;
    static inline char s_name[] = "appcore_ui_test";
    static inline char* s_argv[] = {s_name, nullptr};
    std::unique_ptr<QApplication> m_application;
};

inline ::testing::Environment* const g_uiEnvironment = ::testing::AddGlobalTestEnvironment(new UiEnvironment);

// Windows closed during a test are deleted by Qt later; this deletes them now.
inline void deleteClosedWidgets() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The help topics the dialog asks for when help is requested in it (F1), run with the current
// directory moved elsewhere, as a file dialog may leave it.
inline std::vector<std::wstring> helpTopicsOf(platform::ui::CDialog& dialog) {
    std::vector<std::wstring> topics;
    platform::ui::setHelpHook([&](const std::wstring& topic) { topics.push_back(topic); });
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    {
        platform::ui::ScopedModalHook hook([&](platform::ui::ModalRequest& request) {
            if (request.kind == platform::ui::ModalKind::Dialog)
                dialog.SendMessage(platform::ui::WM_COMMANDHELP, 0, 0);
            return int(platform::ui::IDCANCEL);
        });
        APPCORE::CoreResourceScope resources;
        dialog.DoModal();
    }
    std::filesystem::current_path(previous);
    platform::ui::setHelpHook({});
    return topics;
}

class TestMainFrame : public platform::ui::CMDIFrameWnd, public APPCORE::MdiClientArea {
public:
    std::vector<CChildFrame*> childFramesTopToBottom() override {
        std::vector<CChildFrame*> frames;
        for (platform::ui::CMDIChildWnd* child : MDIGetChildren()) {
            if (auto* frame = dynamic_cast<CChildFrame*>(child))
                frames.push_back(frame);
        }
        return frames;
    }
    bool getFramePlacement(CChildFrame* frame, platform::ui::WINDOWPLACEMENT* placement) override {
        return frame->GetWindowPlacement(placement);
    }
    bool setFramePlacement(CChildFrame* frame, const platform::ui::WINDOWPLACEMENT& placement) override {
        return frame->SetWindowPlacement(&placement);
    }
};

class UiTest : public ::testing::Test {
protected:
    // Answers a dialog (request.templateId tells which); unset, dialogs are cancelled.
    using DialogScript = std::function<int(platform::ui::ModalRequest&)>;

    void SetUp() override {
        m_mainFrame = new TestMainFrame(); // frames delete themselves
        ASSERT_TRUE(m_mainFrame->LoadFrame(0));
        m_application.m_pMainWnd = m_mainFrame;
        m_mainFrame->ShowWindow(platform::ui::SW_SHOW);
    }

    void TearDown() override {
        // The child windows first, while the main frame still hears of their going.
        for (platform::ui::CMDIChildWnd* child : m_mainFrame->MDIGetChildren())
            child->DestroyWindow();
        deleteClosedWidgets();
        // Not the main window any more when it goes: its end would end the program's loop.
        m_application.m_pMainWnd = nullptr;
        m_mainFrame->DestroyWindow();
        deleteClosedWidgets();
    }

    int answer(platform::ui::ModalRequest& request) {
        using platform::ui::ModalKind;
        if (request.kind == ModalKind::MessageBox) {
            m_messages.push_back(request.text);
            return m_messageAnswer ? m_messageAnswer(request) : platform::ui::IDOK;
        }
        if (request.kind == ModalKind::Dialog && m_dialogScript)
            return m_dialogScript(request);
        return platform::ui::IDCANCEL;
    }

    platform::ui::CWinApp m_application;
    TestMainFrame* m_mainFrame = nullptr;
    DialogScript m_dialogScript;
    std::function<int(platform::ui::ModalRequest&)> m_messageAnswer;
    std::vector<std::wstring> m_messages;
    platform::ui::ScopedModalHook m_hook{
        [this](platform::ui::ModalRequest& request) { return answer(request); }};
};

} // namespace coretest
