#include "platform/ui/MessageBox.h"

#include "platform/ui/CFileDialog.h"
#include "platform/ui/ModalHook.h"

#include <gtest/gtest.h>

namespace platform::ui {
namespace {

TEST(MessageBoxTest, HookAnswersWithTheResult) {
    ModalRequest seen;
    ScopedModalHook hook([&](ModalRequest& request) {
        seen = request;
        return IDNO;
    });
    EXPECT_EQ(AfxMessageBox(200, MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(seen.kind, ModalKind::MessageBox);
    EXPECT_EQ(seen.text, L"Remove the user?");
    EXPECT_EQ(seen.flags, MB_YESNO | MB_ICONQUESTION);
    EXPECT_FALSE(seen.caption.empty());
}

TEST(MessageBoxTest, FileDialogTakesTheHooksChoiceWithTheDefaultExtension) {
    ScopedModalHook hook([](ModalRequest& request) {
        EXPECT_EQ(request.kind, ModalKind::FileDialog);
        EXPECT_EQ(request.flags, 0u); // save
        request.path = L"/tmp/records";
        return IDOK;
    });
    CFileDialog dialog(false, L"TXT", {}, OFN_HIDEREADONLY,
                       L"Text Files (*.txt)|*.txt|All Files (*.*)|*.*||");
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.GetPathName(), L"/tmp/records.TXT");
    EXPECT_EQ(dialog.GetFileTitle(), L"records");
}

TEST(MessageBoxTest, WindowsFiltersBecomeQtFilters) {
    EXPECT_EQ(CFileDialog::qtFilter(L"Text Files (*.txt)|*.txt|All Files (*.*)|*.*||"),
              L"Text Files (*.txt) (*.txt);;All Files (*.*) (*)");
    EXPECT_EQ(CFileDialog::qtFilter(L"Settings|*.hvx;*.csv||"), L"Settings (*.hvx *.csv)");
    EXPECT_EQ(CFileDialog::qtFilter(L""), L"");
}

} // namespace
} // namespace platform::ui
