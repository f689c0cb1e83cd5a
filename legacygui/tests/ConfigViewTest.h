#pragma once

// A configuration window of the module opened through its catalogue action, against a scripted
// instrument on a simulated serial port and services that record reports and stores, the driver and
// the port in virtual time.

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
#include "utilities/ManualClock.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace LX_41::test {

// Answers the queries it was given a reply for (by code, "QMT": the text after the code) as the real
// instrument does, and every other line as the scripted instrument.
class QueryPeer : public ScriptedPeer {
public:
    explicit QueryPeer(std::map<std::string, std::string> answers, const StatusLayout& status = kTlx41Status)
        : ScriptedPeer(Layout::Real, status), m_answers(std::move(answers)) {}
    void setRecipient(HVXCMN::ISimulatorDataRecipient* recipient) override {
        m_recipient = recipient;
        ScriptedPeer::setRecipient(recipient);
    }
    void write(const std::string& bytes) override {
        const auto answer = bytes.size() > 5 ? m_answers.find(bytes.substr(2, 3)) : m_answers.end();
        if (answer == m_answers.end() || isSilent())
            return ScriptedPeer::write(bytes);
        ++queries;
        if (HVXCMN::ISimulatorDataRecipient* recipient = m_recipient)
            recipient->write("-" + bytes.substr(1, 4) + answer->second + "\r");
    }
    std::atomic<int> queries = 0;

private:
    const std::map<std::string, std::string> m_answers;
    std::atomic<HVXCMN::ISimulatorDataRecipient*> m_recipient = nullptr;
};

class ConfigViewTest : public guitest::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // A real instrument here, whatever an earlier test left of the module's "Simulate" switch.
        platform::registry::writeDword(platform::registry::kLocalMachine,
                                       L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0\\Instruments\\LX41", L"Simulate", 0);
        RegisterViewActions(Tlx41Profile().model);
        m_peer = makePeer();
        static int port = 0;
        m_port = L"sLXV" + std::to_wstring(++port);
        ViscometerSetup setup;
        setup.portName = m_port;
        setup.address = L'3';
        setup.modelReply = L"3QMTLX41DH01.03SN77";
        setup.portType = HVXCMN::HVXPortSimulatedSerial;
        setup.device = m_peer;
        setup.services = m_services;
        setup.clock = m_clock;
        configure(setup);
        m_driver = makeDriver(setup);
        ASSERT_TRUE(runUntil([&] { return m_peer->replies() > 0 && !m_driver->IsLinkLost(); }))
            << "the first status poll was never answered";
        // The main window active, as the desktop makes it once shown: a view's controls take the focus.
        ASSERT_TRUE(guitest::pumpUntil([&] { return m_mainFrame->widget()->isActiveWindow(); }));
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        m_action.reset();
        m_driver.reset();
        ORVANTA_CMN::GetPortManager().closePort(m_port);
    }
    // The instrument behind the port.
    virtual std::shared_ptr<ScriptedPeer> makePeer() { return std::make_shared<ScriptedPeer>(); }
    // Another model's driver: its profile and model reply, and the driver class that speaks it.
    virtual void configure(ViscometerSetup&) {}
    virtual std::unique_ptr<CTrayViscometer> makeDriver(const ViscometerSetup& setup) {
        return CTrayViscometer::Create(setup);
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
    // The view of a window that asks the instrument as it opens (the monitor its self test): the
    // instrument's time runs on until the window is open.
    template <class View> View* openAsking(int position, bool service = false) {
        View* view = nullptr;
        RunWithVirtualTime(*m_clock, [&] { view = open<View>(position, service); });
        return view;
    }
    // A click on a button of the window, as the user's.
    static void click(platform::ui::CWnd& window, int id) {
        window.SendMessage(platform::ui::WM_COMMAND, platform::ui::MAKEWPARAM(id, platform::ui::BN_CLICKED), 0);
    }
    // A click on a button whose handler talks to the instrument (OK sends and waits for each
    // answer): the instrument's time runs on until the handler has returned.
    void press(platform::ui::CWnd& window, int id) {
        RunWithVirtualTime(*m_clock, [&] { click(window, id); });
    }
    // Moves the instrument's time on, with the GUI thread's events handled at each step, until the
    // condition holds; false after `span` of that time and the real time a window takes to look again.
    bool runUntil(const std::function<bool()>& condition,
                  std::chrono::milliseconds span = std::chrono::seconds(100)) {
        return RunVirtualTimeUntilShown(*m_clock, span, [&] {
            QApplication::processEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return condition();
        });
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
    std::wstring settingsKey() const { return std::wstring(m_driver->Profile().model) + m_port + L":3"; }

    // The driver, its port and its link on one virtual clock, the process clock: a request or a
    // reply on its way holds that time still, however slowly the machine runs.
    std::shared_ptr<HVXCMN::ManualClock> m_clock = std::make_shared<HVXCMN::ManualClock>();
    VirtualPorts m_ports{m_clock};
    std::shared_ptr<ScriptedPeer> m_peer;
    std::shared_ptr<RecordingServices> m_services = std::make_shared<RecordingServices>();
    std::unique_ptr<CTrayViscometer> m_driver;
    std::unique_ptr<Action> m_action;
    std::wstring m_port;
};

} // namespace LX_41::test
