// The module's calibration, tube, sensor training, power level and vacuum windows as the module's
// actions open them on a simulated MiniLX (standard and low-temperature), each drawn into the
// artifacts folder in English and Russian for a person to look at; each must open and show its
// title in the language.

#include "appcore/frames/CChildFrame.h"
#include "minilx/actions/MiniLXActions.h"
#include "minilx/driver/C_Viscometer.h"
#include "minilxgui/ModuleActions.h"
#include "minilxgui/ModuleResources.h"
#include "minilxgui/service/CSetPowerLevelDlg.h"
#include "minilxgui/tests/TrayTestSupport.h"
#include "platform/system/Resources.h"
#include "platform/ui/CView.h"
#include "platform/ui/ModalHook.h"
#include "platform/ui/TestSupport.h"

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

class WindowPicturesTest : public test::MiniLXViewTest {
protected:
    void SetUp() override {
        RegisterModuleActions();
        MiniLXViewTest::SetUp();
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
        CChildFrame* frame = frameOf(client->performCreation());
        ASSERT_TRUE(frame) << name;
        Run(1s);
        EXPECT_EQ(frame->GetTitle().rfind(ModuleString(titleId), 0), 0u) << name;
        EXPECT_TRUE(ui::saveWindowImage(*frame, path(name)));
        if (check && frame->getActiveView())
            check(*frame->getActiveView());
        frame->DestroyWindow();
        QApplication::processEvents();
    }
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
