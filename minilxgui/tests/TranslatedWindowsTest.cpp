// The MiniLX's configuration, maintenance and service windows, and the dialogs they bring, in each
// language the user may choose: no text of a control cut by its control, once the window has put its
// own texts in. French has no texts of its own here and shows the English ones.

#include "appcore/frames/CChildFrame.h"
#include "minilx/actions/MiniLXActions.h"
#include "minilx/driver/C_Viscometer.h"
#include "minilxgui/ModuleActions.h"
#include "minilxgui/tests/TrayTestSupport.h"
#include "platform/system/Format.h"
#include "platform/system/Resources.h"
#include "platform/ui/ModalHook.h"
#include "platform/ui/TestSupport.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace MINI_LX {
namespace {

using namespace std::chrono_literals;
namespace ui = platform::ui;

struct WindowCase {
    ActionKind kind;
    const char* name;
};

// The security levels window needs the tray driver's tables (ModuleActionsTest draws it).
constexpr WindowCase kWindows[] = {
    {ActionKind::GenConfig, "general"},       {ActionKind::TubeConfig, "tube"},
    {ActionKind::TestConfig, "test"},         {ActionKind::WashConfig, "wash"},
    {ActionKind::AdvConfig, "advanced"},      {ActionKind::Calibration, "calibration"},
    {ActionKind::Setup, "setup"},             {ActionKind::MonitorSvc, "monitor"},
    {ActionKind::WashSvc, "wash_service"},    {ActionKind::MotorControlSvc, "motor_control"},
    {ActionKind::Simulator, "simulator"},     {ActionKind::AdjustVacuum, "vacuum"},
    {ActionKind::TrainSensorSvc, "training"},
    {ActionKind::SolventBlankInfoSvc, "blank_info"}, {ActionKind::PVSolventBlankSvc, "blank_create"},
    {ActionKind::CalTemp, "calibrate_temperature"}, {ActionKind::ZeroCalTemp, "zero_offsets"},
    {ActionKind::SetBits, "set_bits"},
};

class TranslatedWindowsTest : public test::MiniLXViewTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        RegisterModuleActions();
        MiniLXViewTest::SetUp();
        m_services->level = 100;
        platform::resources::setLanguageOverride(GetParam());
    }
};

TEST_P(TranslatedWindowsTest, NoTextIsCut) {
    const std::string language = GetParam();
    std::string window;
    // A dialog an action brings is checked as it shows, then closed.
    ui::ScopedModalHook dialogs([&](ui::ModalRequest& request) {
        if (request.window && request.window->widget()) {
            EXPECT_EQ(platform::ui::layoutFaults(request.window->widget()), std::vector<std::string>{})
                << window << " dialog " << request.templateId;
        }
        return int(ui::IDCANCEL);
    });
    for (const WindowCase& c : kWindows) {
        window = c.name;
        SCOPED_TRACE(window);
        std::unique_ptr<Action> action = CreateActionOfKind(*m_driver, c.kind);
        auto* client = dynamic_cast<UserInterfaceClient*>(action.get());
        ASSERT_TRUE(client);
        CChildFrame* frame = frameOf(client->performCreation());
        if (!frame)
            continue; // a dialog, checked above
        Run(1s);
        EXPECT_EQ(platform::ui::layoutFaults(frame->widget()), std::vector<std::string>{});
        // The caption names the window before the instrument's names in brackets.
        const std::wstring caption = frame->GetTitle();
        EXPECT_GT(caption.find(L" ("), 0u) << "the caption names no window: " << platform::format::wideToUtf8(caption);
        if (language == "ru") {
            EXPECT_EQ(frame->GetTitle().find(L"Unsaved"), std::wstring::npos) << "the caption";
        }
        test::SavePicture(*frame, "minilx_translated_" + window + "." + language + ".png");
        frame->DestroyWindow();
        QApplication::processEvents();
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, TranslatedWindowsTest, ::testing::Values("ru", "fr"));

} // namespace
} // namespace MINI_LX
