// The demo viscosity action's editor with typed keys: an empty drop time keeps it open with a beep,
// the typed times go to the action and become the instrument's demo times.

#include "minilx/actions/CDemoViscAtn.h"
#include "minilxgui/dialogs/CDemoViscEditor.h"
#include "minilxgui/tests/ViscEditorTestSupport.h"

namespace MINI_LX::test {
namespace {

TEST_F(ViscEditorTest, TheDemoEditorRefusesAnEmptyTimeAndStoresTheTypedOnes) {
    CDemoViscAtn action(*m_driver);
    for (const char* language : {"en", "ru"}) {
        platform::resources::setLanguageOverride(language);
        EXPECT_FALSE(Edit(action, CDemoViscEditor::kTemplate, [&](ui::CWnd& dialog, int) {
            Save(dialog, std::string("minilx_demo_editor_") + language + ".png");
            return int(ui::IDCANCEL);
        }));
    }
    platform::resources::setLanguageOverride("en");
    int rounds = 0;
    const bool accepted = Edit(action, CDemoViscEditor::kTemplate, [&](ui::CWnd& dialog, int round) {
        ++rounds;
        if (round == 0) {
            EXPECT_EQ(dialog.GetDlgItemText(CDemoViscEditor::kPullTime), L"3");
            EXPECT_EQ(dialog.GetDlgItemText(CDemoViscEditor::kDropTime), L"4");
            Type(dialog, CDemoViscEditor::kPullTime, "12");
            Type(dialog, CDemoViscEditor::kDropTime, "");
            return int(ui::IDOK);
        }
        EXPECT_TRUE(Focused(dialog, CDemoViscEditor::kDropTime)) << "the empty field is selected";
        Type(dialog, CDemoViscEditor::kDropTime, "25");
        return int(ui::IDOK);
    });
    EXPECT_TRUE(accepted);
    EXPECT_EQ(rounds, 2);
    EXPECT_EQ(action.getState(), L"1\t\t12\t25\t");
    std::lock_guard data(m_driver->Data());
    std::lock_guard tube(m_driver->Data().tube);
    EXPECT_EQ(m_driver->Data().tube.demoPullTime, 12);
    EXPECT_EQ(m_driver->Data().tube.demoDropTime, 25);
}

} // namespace
} // namespace MINI_LX::test
