/*
 * Puts a driver on a scripted peer and a manual clock, and turns the opening of an editor into one
 * call that a test can answer with a lambda. Edit installs a modal hook around the action's edit:
 * message boxes are recorded and answered with OK, while the dialog goes to the script, which
 * works its controls by id and returns the button to end with. Results are read from the action
 * through Value once Edit has returned. Tests set the flags, the tube and the security level
 * before they call Edit, as the dialog's controls depend on them.
 */
#pragma once

// A scripted MiniLX in virtual time whose viscosity actions' edit opens the module's editors, and the
// real key and mouse events the editor tests drive them with. Pictures go to build-test/artifacts.

#include "framework/InterimPortManager.h"
#include "hvxports/IPortManager.h"
#include "legacy/driver/tests/LegacyTestPeer.h"
#include "minilx/actions/CViscAction.h"
#include "minilx/actions/tests/ScriptedMiniLX.h"
#include "minilx/driver/C_Viscometer.h"
#include "minilxgui/dialogs/ViscEditor.h"
#include "platform/system/Resources.h"
#include "platform/ui/CEdit.h"
#include "platform/ui/ModalHook.h"
#include "platform/ui/TestSupport.h"
#include "utilities/ManualClock.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace MINI_LX::test {

namespace ui = platform::ui;

class ViscEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterViscEditors();
        // The counter is static because each test gets a new fixture object; a member would start
        // again and give successive tests the same port name.
        static int count = 0;
        m_port = L"sMLXE" + std::to_wstring(++count);
        LX_41::ViscometerSetup setup;
        setup.portName = m_port;
        setup.modelReply = L"1QMTMLX1" + std::wstring(2, wchar_t(0x20)) + L"02.35SN42      ";
        setup.portType = HVXCMN::HVXPortSimulatedSerial;
        setup.device = m_peer;
        setup.services = m_services;
        setup.clock = m_clock;
        m_driver = MakeDriver(setup);
        m_driver->SetPromptHandler([](unsigned, bool) {});
        // The driver gets two seconds of virtual time to run before its data are overwritten by
        // hand below.
        LX_41::test::RunVirtualTime(*m_clock, std::chrono::seconds(2));
        // Calibrated and trained at 40 degrees only.
        m_driver->SetTemperatureOffset(m_driver->TemperatureToOffsetIndex(40.0), 0.02);
        // The data object is its own lock; it is held to the end of SetUp because the driver may
        // be using the same data.
        std::lock_guard data(m_driver->Data());
        m_driver->Data().training.fill(0);
        // A training entry has the temperature's offset index in its high byte and 3 in its low
        // byte: an index of 20 would give (20 << 8) | 3 = 5123. The entries filled with 0 leave
        // other temperatures untrained.
        m_driver->Data().training[0] = std::uint16_t((m_driver->TemperatureToOffsetIndex(40.0) << 8) | 3);
    }
    // Called from SetUp and not from a constructor, so a derived fixture's override takes effect.
    virtual std::unique_ptr<C_Viscometer> MakeDriver(const LX_41::ViscometerSetup& setup) {
        return C_Viscometer::Create(setup);
    }
    void TearDown() override {
        // The editor registration is static in CViscAction and would otherwise outlast this
        // fixture.
        CViscAction::RegisterEditor({});
        m_driver.reset();
        ORVANTA_CMN::GetPortManager().closePort(m_port);
        platform::resources::setLanguageOverride("");
    }
    // Replaces the whole flag byte, so a second call drops the flags of the first; combine them in
    // one call.
    void SetFlags(std::uint8_t flagsA) {
        std::lock_guard data(m_driver->Data());
        m_driver->Data().flagsA = flagsA;
    }
    // The tube has a lock of its own inside the data's. Both are held so that the two values
    // change together; keep the order, data first.
    void SetTube(bool celsius, bool preheat) {
        std::lock_guard data(m_driver->Data());
        std::lock_guard tube(m_driver->Data().tube);
        m_driver->Data().tube.celsius = celsius;
        m_driver->Data().tube.preheat = preheat;
    }
    // Runs the action's edit with the script answering the editor; message boxes are counted.
    bool Edit(CViscAction& action, unsigned templateId, std::function<int(ui::CWnd&, int round)> script) {
        ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
            if (request.kind == ui::ModalKind::MessageBox) {
                m_messages.push_back(request.text);
                return int(ui::IDOK);
            }
            // EXPECT is needed here, since ASSERT returns without a value and cannot be used in a
            // lambda that returns int.
            EXPECT_EQ(request.templateId, templateId);
            return script(*request.window, request.round);
        });
        return action.edit();
    }
    // Key events and focus belong to the inner input widget, whereas Click aims at the control's
    // outer widget.
    static QWidget* Widget(ui::CWnd& dialog, int id) { return dialog.GetDlgItem(id)->inputWidget(); }
    // On the box's left end, where its indicator is.
    static void Click(ui::CWnd& dialog, int id) {
        QWidget* widget = dialog.GetDlgItem(id)->widget();
        QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(6, widget->height() / 2));
    }
    // The control that has the dialog's focus (the window need not be active).
    static bool Focused(ui::CWnd& dialog, int id) {
        return dialog.widget()->focusWidget() == Widget(dialog, id);
    }
    // Replaces the edit's text by typing.
    static void Type(ui::CWnd& dialog, int id, const char* text) {
        // Selecting everything and deleting it first keeps the new digits from mixing with the old
        // text. The dialog sees the empty field and each key in turn, so its change handlers also
        // run on the unfinished entries.
        dialog.GetDlgItemAs<ui::CEdit>(id)->SetSel(0, -1);
        QTest::keyClick(Widget(dialog, id), Qt::Key_Delete);
        QTest::keyClicks(Widget(dialog, id), text);
    }
    static bool Visible(ui::CWnd& dialog, int id) { return dialog.GetDlgItem(id)->IsWindowVisible(); }
    static bool Enabled(ui::CWnd& dialog, int id) { return dialog.GetDlgItem(id)->IsWindowEnabled(); }
    static void Save(ui::CWnd& dialog, const std::string& name) {
        std::filesystem::create_directories(ORVANTA_ARTIFACT_DIR);
        EXPECT_TRUE(ui::saveWindowImage(dialog, std::string(ORVANTA_ARTIFACT_DIR) + "/" + name));
    }
    template <class T> static T Value(CViscAction& action, const wchar_t* name) { return action.Param<T>(name)->value; }

    std::shared_ptr<HVXCMN::ManualClock> m_clock = std::make_shared<HVXCMN::ManualClock>();
    LX_41::test::VirtualPorts m_ports{m_clock};
    std::shared_ptr<LX_41::test::RecordingServices> m_services = std::make_shared<LX_41::test::RecordingServices>();
    std::shared_ptr<test::ScriptedMiniLX> m_peer = std::make_shared<test::ScriptedMiniLX>();
    std::wstring m_port;
    std::unique_ptr<C_Viscometer> m_driver;
    // Texts of the message boxes in order, over every Edit of one test; clear it to count a single
    // edit.
    std::vector<std::wstring> m_messages;
};

} // namespace MINI_LX::test
