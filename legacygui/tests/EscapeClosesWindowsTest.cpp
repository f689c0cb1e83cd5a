// Escape closes each configuration and service window of the catalogue as its Cancel button does,
// or as the title bar's close where it has none, wherever the focus is in it (the security levels'
// list among the places).

#include "appcore/frames/CChildFrame.h"
#include "legacygui/tests/ConfigViewTest.h"
#include "platform/ui/ModalHook.h"
#include "platform/ui/TestSupport.h"

#include <QApplication>
#include <QWidget>

namespace LX_41 {
namespace {

namespace ui = platform::ui;
using namespace test;

class EscapeClosesWindowsTest : public ConfigViewTest {
protected:
    void SetUp() override {
        ConfigViewTest::SetUp();
        m_services->level = CTrayViscometer::kService;
    }
};

TEST_F(EscapeClosesWindowsTest, EachCatalogueWindowClosesOnEscape) {
    // The monitor's self test and the like may bring a message on a scripted instrument.
    ui::ScopedModalHook answers([](ui::ModalRequest&) { return int(ui::IDOK); });
    const struct {
        int catalogueId;
        const char* name;
        int focused; // a control of the view to put the focus in; 0 leaves it where the window put it
    } windows[] = {{7, "general", 0},  {8, "tube", 0},          {9, "test", 0},           {10, "wash", 0},
                   {11, "advanced", 0}, {13, "energy saver", 0}, {14, "setup", 0},        {15, "monitor", 0},
                   {16, "wash service", 0}, {17, "security levels", 0},
                   {17, "security levels, its list", 3047}};
    for (const auto& w : windows) {
        SCOPED_TRACE(w.name);
        m_action.reset(m_driver->createAction(w.catalogueId));
        auto* client = dynamic_cast<CViewAction*>(m_action.get());
        ASSERT_TRUE(client);
        long created = 0;
        RunWithVirtualTime(*m_clock, [&] { created = client->performCreation(); });
        auto handle = reinterpret_cast<ui::HWND>(static_cast<std::intptr_t>(created));
        auto* frame = handle ? dynamic_cast<CChildFrame*>(ui::CWnd::FromHandle(handle)) : nullptr;
        ASSERT_TRUE(frame);
        QApplication::processEvents();
        if (w.focused) {
            ui::CWnd* control = frame->getActiveView()->GetDlgItem(w.focused);
            ASSERT_TRUE(control);
            control->SetFocus();
        }
        // A window that gave no control the focus has it where the user's click puts it.
        if (!frame->widget()->isAncestorOf(QApplication::focusWidget()))
            frame->getActiveView()->SetFocus();
        QWidget* top = frame->widget()->window();
        ASSERT_TRUE(frame->widget()->isAncestorOf(QApplication::focusWidget())) << "the focus is in the window";
        ui::postKeys(top->windowHandle(), "Escape");
        EXPECT_TRUE(runUntil([&] { return childCount() == 0; }, std::chrono::seconds(30))) << "still open";
        if (childCount() != 0) {
            frame->DestroyWindow();
            ASSERT_TRUE(runUntil([&] { return childCount() == 0; }));
        }
        m_action.reset();
    }
}

} // namespace
} // namespace LX_41
