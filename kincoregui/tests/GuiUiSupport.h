#pragma once

// The GUI side of the library's window tests: an application object whose main window is an MDI
// frame that runs UserInterfaceClients (as the main program's frame does), and a pump that runs the
// GUI thread's events until a condition holds.

#include "appcore/common/EntryPoints.h"
#include "appcore/instruments/UserInterfaceClient.h"
#include "platform/ui/CMDIChildWnd.h"
#include "platform/ui/CMDIFrameWnd.h"
#include "platform/ui/CWinApp.h"

#include <QApplication>
#include <QEvent>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

namespace guitest {

class TestMainFrame : public platform::ui::CMDIFrameWnd {
public:
    TestMainFrame() {
        onMessage(APPCORE::kPerformCreationMessage, [](platform::ui::WPARAM, platform::ui::LPARAM client) {
            return platform::ui::LRESULT(reinterpret_cast<UserInterfaceClient*>(client)->performCreation());
        });
        onMessage(APPCORE::kLoadResourcesMessage, [](platform::ui::WPARAM, platform::ui::LPARAM client) {
            return platform::ui::LRESULT(reinterpret_cast<UserInterfaceClient*>(client)->loadResources());
        });
    }
};

// Runs the GUI thread's events (deferred deletions included) until the condition holds or a
// generous deadline passes; the answer is the condition's.
inline bool pumpUntil(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

inline void pumpFor(std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A fixture with the application's main window.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_mainFrame = new TestMainFrame();
        ASSERT_TRUE(m_mainFrame->LoadFrame(0));
        m_application.m_pMainWnd = m_mainFrame;
        m_mainFrame->ShowWindow(platform::ui::SW_SHOW);
    }
    void TearDown() override {
        for (platform::ui::CMDIChildWnd* child : m_mainFrame->MDIGetChildren())
            child->DestroyWindow();
        pumpFor(std::chrono::milliseconds(1));
        m_application.m_pMainWnd = nullptr;
        m_mainFrame->DestroyWindow();
        pumpFor(std::chrono::milliseconds(1));
    }
    std::size_t childCount() const { return m_mainFrame->MDIGetChildren().size(); }

    platform::ui::CWinApp m_application;
    TestMainFrame* m_mainFrame = nullptr;
};

} // namespace guitest
