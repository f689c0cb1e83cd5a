// The settings report of a TLX-42 and of a TLX-41 in one process, printed to PDF and read back: each
// model's catalogue gives its own report, the TLX-42's general page without the synchronous-wash
// row and with the samples prompt first.

#include "appcore/tests/CoreUiTestSupport.h"

#include "framework/InterimPortManager.h"
#include "hvxports/IPortManager.h"
#include "legacy/actions/CTrayViscometer.h"
#include "legacy/driver/tests/LegacyTestPeer.h"
#include "utilities/ManualClock.h"
#include "legacy/tlx42/Tlx42Profile.h"
#include "legacygui/config/CViewAction.h"
#include "legacygui/tlx42/Tlx42Windows.h"
#include "platform/ui/ModalHook.h"
#include "platform/ui/tests/PdfText.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>

namespace LX_42 {
namespace {

namespace ui = platform::ui;
using namespace LX_41::test;

class SettingsReportTest : public coretest::UiTest {};

TEST_F(SettingsReportTest, EachModelPrintsItsOwnGeneralPage) {
    // Both models' windows are registered before the loop, so each report is printed while the
    // other model's registration is also present, and a mix-up between the two would show up on
    // the page.
    LX_41::RegisterViewActions(LX_41::Tlx41Profile().model);
    RegisterTlx42Windows();
    struct Case {
        const LX_41::LegacyProfile* profile;
        const char* prompt;
        bool synchronousWashRow;
    };
    // Both cases use the same limits, 7 days and 25 samples, so the prompt texts differ only in
    // the order of their parts.
    for (const Case& c : {Case{&Tlx42Profile(), "After25 Samples / 7 Days", false},
                          Case{&LX_41::Tlx41Profile(), "After7 Days / 25 Samples", true}}) {
        SCOPED_TRACE(c.prompt);
        // The model in the port name keeps the two rounds on separate ports, and the same name
        // closes the port at the end of the round.
        const std::wstring port = std::wstring(L"sRP") + c.profile->model;
        LX_41::ViscometerSetup setup = ScriptedSetup(port, std::make_shared<ScriptedPeer>(ScriptedPeer::Layout::Real,
                                                                                          c.profile->status),
                                                     std::make_shared<RecordingServices>(),
                                                     std::make_shared<HVXCMN::ManualClock>());
        // The profile has to be set before Create takes the setup, and it must be the one whose
        // status the scripted peer was given above.
        setup.profile = c.profile;
        std::unique_ptr<LX_41::CTrayViscometer> driver = LX_41::CTrayViscometer::Create(setup);
        {
            std::lock_guard lock(driver->Data());
            LX_41::ViscometerData& data = driver->Data();
            // Both prompts are switched on with different numbers, so the text shows which limit
            // was printed first. The lock ends with this block, before the report is made.
            data.promptByDays = data.promptBySamples = 1;
            data.checkStandardDays = 7;
            data.checkStandardSamples = 25;
        }
        QTemporaryDir folder;
        const std::string pdf = folder.filePath("settings.pdf").toStdString();
        // The hook answers the modal request with the file path and IDOK, so edit() runs through
        // without a user.
        ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
            request.path = std::wstring(pdf.begin(), pdf.end());
            return int(ui::IDOK);
        });
        std::unique_ptr<Action> report(driver->createAction(3));
        ASSERT_TRUE(report->edit());
        const std::optional<std::string> text = pdftext::read(pdf);
        ASSERT_TRUE(text);
        // A form feed ends a page, so this keeps the first page only. With no form feed, find
        // returns npos and the whole text is kept.
        const std::string general = text->substr(0, text->find('\f'));
        EXPECT_NE(std::string::npos, general.find(c.prompt)) << general;
        // Comparing the two booleans checks both ways: the row must be there for the TLX-41 and
        // must be absent for the TLX-42.
        EXPECT_EQ(c.synchronousWashRow, general.find("Synchronous Wash Only") != std::string::npos) << general;
        EXPECT_NE(std::string::npos, general.find("Firmware Version :"));
        if (c.profile == &Tlx42Profile()) {
            std::filesystem::create_directories(ORVANTA_ARTIFACT_DIR);
            // Without overwrite_existing a second run would fail on the file left by the first.
            // The copy has to be made before the temporary folder goes at the end of the round.
            std::filesystem::copy_file(pdf, ORVANTA_ARTIFACT_DIR "/lx42_settings_report.pdf",
                                       std::filesystem::copy_options::overwrite_existing);
        }
        // The action goes before the driver that created it, and the port is closed last, when
        // this round's driver is gone.
        report.reset();
        driver.reset();
        ORVANTA_CMN::GetPortManager().closePort(port);
    }
}

} // namespace
} // namespace LX_42
