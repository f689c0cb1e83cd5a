// The TLX-41 configuration and service windows in each language the user may choose: no text of a
// control cut by its control, once the view has put its own texts in. French has no texts of its
// own here and shows the English ones.

#include "appcore/frames/CChildFrame.h"
#include "kincoregui/tests/CutTexts.h"
#include "legacygui/tests/ConfigViewTest.h"
#include "platform/system/Resources.h"

namespace LX_41 {
namespace {

namespace ui = platform::ui;
using namespace test;

struct WindowCase {
    int catalogueId;
    const char* name; // of the picture
};

// Every catalogue action that opens a window without a database behind it.
constexpr WindowCase kWindows[] = {
    {7, "general"},  {8, "tube"},          {9, "test"},          {10, "wash"},    {11, "advanced"},
    {13, "energy_saver"}, {14, "setup"},   {15, "monitor"},      {16, "wash_service"}, {17, "security_levels"},
};

class TranslatedWindowsTest : public ConfigViewTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        ConfigViewTest::SetUp();
        m_services->level = CTrayViscometer::kService;
        platform::resources::setLanguageOverride(GetParam());
    }
    void TearDown() override {
        platform::resources::setLanguageOverride("");
        ConfigViewTest::TearDown();
    }
    CChildFrame* openFrame(int catalogueId) {
        m_action.reset(m_driver->createAction(catalogueId));
        auto* client = dynamic_cast<CViewAction*>(m_action.get());
        if (!client)
            return nullptr;
        auto window = reinterpret_cast<ui::HWND>(static_cast<std::intptr_t>(client->performCreation()));
        return window ? dynamic_cast<CChildFrame*>(ui::CWnd::FromHandle(window)) : nullptr;
    }
};

TEST_P(TranslatedWindowsTest, NoTextIsCut) {
    // The monitor's self test and the like may bring a message on a scripted instrument.
    ui::ScopedModalHook answers([](ui::ModalRequest&) { return int(ui::IDOK); });
    for (const WindowCase& c : kWindows) {
        SCOPED_TRACE(c.name);
        CChildFrame* frame = openFrame(c.catalogueId);
        ASSERT_TRUE(frame);
        guitest::pumpFor(std::chrono::milliseconds(1));
        EXPECT_EQ(guitest::cutTexts(frame->widget()), std::vector<std::string>{});
        if (std::string(GetParam()) == "ru")
            EXPECT_EQ(frame->GetTitle().find(L"Unsaved"), std::wstring::npos) << "the caption";
        saveImage(*frame, std::string("lx41_window_") + c.name + "." + GetParam() + ".png");
        frame->DestroyWindow();
        ASSERT_TRUE(guitest::pumpUntil([&] { return childCount() == 0; }));
        m_action.reset();
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, TranslatedWindowsTest, ::testing::Values("ru", "fr"));

} // namespace
} // namespace LX_41
