#pragma once

// A configuration window of the module opened through its catalogue action, against a scripted
// instrument on a simulated serial port and services that record reports and stores.

#include "appcore/frames/CChildFrame.h"
#include "framework/InterimPortManager.h"
#include "hvxports/IPortManager.h"
#include "kincoregui/tests/GuiUiSupport.h"
#include "legacy/actions/CTrayViscometer.h"
#include "legacy/driver/tests/LegacyTestPeer.h"
#include "legacygui/config/CViewAction.h"
#include "platform/system/Registry.h"
#include "platform/ui/ModalHook.h"
#include "platform/ui/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace LX_41::test {

class ConfigViewTest : public guitest::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // A real instrument here, whatever an earlier test left of the module's "Simulate" switch.
        platform::registry::writeDword(platform::registry::kLocalMachine,
                                       L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0\\Instruments\\LX41", L"Simulate", 0);
        RegisterViewActions(Tlx41Profile().model);
        static int port = 0;
        m_port = L"sLXV" + std::to_wstring(++port);
        ViscometerSetup setup;
        setup.portName = m_port;
        setup.address = L'3';
        setup.modelReply = L"3QMTLX41DH01.03SN77";
        setup.portType = HVXCMN::HVXPortSimulatedSerial;
        setup.device = m_peer;
        setup.services = m_services;
        m_driver = CTrayViscometer::Create(setup);
        ASSERT_TRUE(guitest::pumpUntil([&] { return m_peer->replies() > 0; }));
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        m_action.reset();
        m_driver.reset();
        ORVANTA_CMN::GetPortManager().closePort(m_port);
    }
    // The view the configuration (or service) action of that menu position opens; null when the
    // action made no window (a second choice activates the first).
    template <class View> View* open(int position, bool service = false) {
        m_action.reset(service ? m_driver->createServiceAction(position) : m_driver->createConfigAction(position));
        auto* client = dynamic_cast<CViewAction*>(m_action.get());
        EXPECT_TRUE(client);
        if (!client)
            return nullptr;
        auto window = reinterpret_cast<platform::ui::HWND>(static_cast<std::intptr_t>(client->performCreation()));
        auto* frame = window ? dynamic_cast<CChildFrame*>(platform::ui::CWnd::FromHandle(window)) : nullptr;
        return frame ? dynamic_cast<View*>(frame->getActiveView()) : nullptr;
    }
    // A click on a button of the window, as the user's.
    static void click(platform::ui::CWnd& window, int id) {
        window.SendMessage(platform::ui::WM_COMMAND, platform::ui::MAKEWPARAM(id, platform::ui::BN_CLICKED), 0);
    }
    static void saveImage(const platform::ui::CWnd& window, const std::string& name) {
        std::filesystem::create_directories(ORVANTA_ARTIFACT_DIR);
        platform::ui::saveWindowImage(window, ORVANTA_ARTIFACT_DIR "/" + name);
    }
    // The three-letter codes of the commands the instrument received, in order: polls and the
    // energy-saver delays the driver sends by itself are left out.
    std::vector<std::string> commands() const {
        std::vector<std::string> codes;
        for (const std::string& line : m_peer->lines())
            if (line.size() > 4 && line[2] == 'C' && line.compare(2, 3, "CES") != 0)
                codes.push_back(line.substr(2, 3));
        return codes;
    }
    std::wstring settingsKey() const { return L"LX41" + m_port + L":3"; }

    std::shared_ptr<ScriptedPeer> m_peer = std::make_shared<ScriptedPeer>();
    std::shared_ptr<RecordingServices> m_services = std::make_shared<RecordingServices>();
    std::unique_ptr<CTrayViscometer> m_driver;
    std::unique_ptr<Action> m_action;
    std::wstring m_port;
};

} // namespace LX_41::test
