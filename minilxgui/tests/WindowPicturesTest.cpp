// The module's calibration, tube, sensor training, power level and vacuum windows as the module's
// actions open them on a simulated MiniLX (standard and low-temperature), each drawn into the
// artifacts folder in English and Russian for a person to look at; each must open and show its
// title in the language.

#include "appcore/frames/CChildFrame.h"
#include "framework/InterimPortManager.h"
#include "hvxports/IPortManager.h"
#include "kincoregui/tests/GuiUiSupport.h"
#include "legacy/driver/tests/LegacyTestPeer.h"
#include "legacy/simulator/SimulatedPortDevice.h"
#include "minilx/actions/MiniLXActions.h"
#include "minilx/driver/C_Viscometer.h"
#include "minilx/simulator/SimulatedViscometer.h"
#include "minilxgui/ModuleActions.h"
#include "minilxgui/ModuleResources.h"
#include "minilxgui/service/CSetPowerLevelDlg.h"
#include "platform/system/Resources.h"
#include "platform/ui/CView.h"
#include "platform/ui/ModalHook.h"
#include "platform/ui/TestSupport.h"
#include "utilities/ManualClock.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

namespace MINI_LX {
namespace {

using namespace std::chrono_literals;
namespace ui = platform::ui;

class WindowPicturesTest : public guitest::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        RegisterModuleActions();
        LX_41::ViscometerSetup setup;
        setup.portName = m_port;
        setup.address = L'1';
        setup.portType = HVXCMN::HVXPortSimulatedSerial;
        setup.services = m_services;
        setup.clock = m_clock;
        setup.simulated = true;
        setup.device = std::make_shared<LX_41::SimulatedPortDevice>(L'1', MakeSimulatedMiniLX(m_clock));
        m_driver = C_Viscometer::Create(setup);
        ASSERT_TRUE(LX_41::test::RunVirtualTime(*m_clock, 300s, [&] {
            QApplication::processEvents();
            return (m_driver->GetInstrumentStatus() & C_Viscometer::kStatusReady) != 0;
        }));
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        m_driver.reset();
        ORVANTA_CMN::GetPortManager().closePort(m_port);
        platform::resources::setLanguageOverride("");
    }
    void lowTemperature(bool on) {
        std::lock_guard lock(m_driver->Data());
        if (on)
            m_driver->Data().flagsA |= C_Viscometer::kFlagALowTemperature;
        else
            m_driver->Data().flagsA &= std::uint8_t(~C_Viscometer::kFlagALowTemperature);
    }
    static std::string path(const std::string& name) {
        std::filesystem::create_directories(ORVANTA_ARTIFACT_DIR);
        return ORVANTA_ARTIFACT_DIR "/minilx_window_" + name + ".png";
    }
    // The kind's window through the module's action: drawn, its caption starting with the title.
    void draw(ActionKind kind, unsigned titleId, const std::string& name,
              const std::function<void(ui::CView&)>& check = {}) {
        std::unique_ptr<Action> action = CreateActionOfKind(*m_driver, kind);
        auto* client = dynamic_cast<UserInterfaceClient*>(action.get());
        ASSERT_TRUE(client) << name;
        const long window = client->performCreation();
        auto* frame = dynamic_cast<CChildFrame*>(
            ui::CWnd::FromHandle(reinterpret_cast<ui::HWND>(static_cast<std::intptr_t>(window))));
        ASSERT_TRUE(frame) << name;
        Run(1s);
        EXPECT_EQ(frame->GetTitle().rfind(ModuleString(titleId), 0), 0u) << name;
        EXPECT_TRUE(ui::saveWindowImage(*frame, path(name)));
        if (check && frame->getActiveView())
            check(*frame->getActiveView());
        frame->DestroyWindow();
        QApplication::processEvents();
    }
    void Run(std::chrono::milliseconds span) {
        LX_41::test::RunVirtualTime(*m_clock, span, [] {
            QApplication::processEvents();
            return false;
        });
    }

    std::wstring m_port = L"sMLXW1";
    std::shared_ptr<HVXCMN::ManualClock> m_clock = std::make_shared<HVXCMN::ManualClock>();
    LX_41::test::VirtualPorts m_ports{m_clock};
    std::shared_ptr<LX_41::test::RecordingServices> m_services = std::make_shared<LX_41::test::RecordingServices>();
    std::unique_ptr<C_Viscometer> m_driver;
};

TEST_F(WindowPicturesTest, EachWindowInEnglishAndRussian) {
    for (const char* language : {"en", "ru"}) {
        platform::resources::setLanguageOverride(language);
        const std::string suffix = std::string(".") + language;
        lowTemperature(false);
        draw(ActionKind::Calibration, 613, "calibration" + suffix);
        draw(ActionKind::TubeConfig, 606, "tube" + suffix);
        draw(ActionKind::AdjustVacuum, 3014, "vacuum" + suffix);
        draw(ActionKind::TrainSensorSvc, 617, "training" + suffix);
        lowTemperature(true);
        draw(ActionKind::TubeConfigLT, 606, "tube_low_temperature" + suffix);
        // The sensor lamps stay round: no longer text beside them stretches a column.
        draw(ActionKind::TrainSensorSvc, 617, "training_low_temperature" + suffix, [&](ui::CView& view) {
            for (int id = 2503; id <= 2511; ++id) {
                ui::CWnd* lamp = view.GetDlgItem(id);
                ASSERT_TRUE(lamp && lamp->widget());
                EXPECT_LE(std::abs(lamp->widget()->width() - lamp->widget()->height()), 3) << language << " " << id;
            }
        });
        lowTemperature(false);

        bool drawn = false;
        ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
            if (request.kind == ui::ModalKind::Dialog && request.window)
                drawn = ui::saveWindowImage(*request.window, path("power_level" + suffix));
            return ui::IDCANCEL;
        });
        ModuleResourceScope resources;
        CSetPowerLevelDlg dialog(*m_driver);
        dialog.DoModal();
        EXPECT_TRUE(drawn) << language;
    }
}

} // namespace
} // namespace MINI_LX
