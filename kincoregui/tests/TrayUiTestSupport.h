#pragma once

// For the tray manager's tests: a fresh data folder (registry included) for the run, removed at its
// end, and a modal hook that answers dialogs through the test's script and records message boxes
// (answered with OK unless the test says otherwise). The program's main makes the QApplication.

#include "platform/system/Registry.h"
#include "platform/system/Resources.h"
#include "platform/ui/ModalHook.h"

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace traytest {

class HomeEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        m_home = std::filesystem::temp_directory_path() /
                 ("kincoregui-" + std::to_string(::getpid()) + "-" + std::to_string(std::random_device{}()));
        ::setenv("ORVANTA_HOME", m_home.c_str(), 1);
        platform::registry::resetForTests();
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(m_home, ignored);
    }

private:
    std::filesystem::path m_home;
};

inline ::testing::Environment* const g_homeEnvironment = ::testing::AddGlobalTestEnvironment(new HomeEnvironment);

inline void deleteClosedWidgets() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

class ScriptedUiTest : public ::testing::Test {
protected:
    using Script = std::function<int(platform::ui::ModalRequest&)>;

    int answer(platform::ui::ModalRequest& request) {
        if (request.kind == platform::ui::ModalKind::MessageBox) {
            m_messages.push_back(request.text);
            return m_messageAnswer ? m_messageAnswer(request) : platform::ui::IDOK;
        }
        return m_dialogScript ? m_dialogScript(request) : platform::ui::IDCANCEL;
    }

    Script m_dialogScript;
    Script m_messageAnswer;
    std::vector<std::wstring> m_messages;
    platform::ui::ScopedModalHook m_hook{[this](platform::ui::ModalRequest& request) { return answer(request); }};
};

} // namespace traytest
