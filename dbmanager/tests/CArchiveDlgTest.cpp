/*
 * Drives the archive dialog without a user: a modal hook fills in the controls while DoModal runs,
 * and the test then reads the choices back from the dialog object after it has closed.
 */
#include "dbmanager/CArchiveDlg.h"

#include "platform/ui/CButton.h"
#include "platform/ui/CDateTimeCtrl.h"
#include "platform/ui/ModalHook.h"
#include "platform/ui/ResourceModuleScope.h"

#include <QDateTimeEdit>

#include <gtest/gtest.h>

namespace ui = platform::ui;
using namespace DBMANAGER;

TEST(CArchiveDlgTest, KeepsTheChosenCutoffAndTheRemovalSwitch) {
    const QDateTime chosen(QDate(1999, 12, 31), QTime(23, 30, 0));
    // The hook has to be in place before DoModal is called; the IDOK it returns is the result
    // asserted below.
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        auto* picker = request.window->GetDlgItemAs<ui::CDateTimeCtrl>(CArchiveDlg::kCutoffPicker);
        EXPECT_EQ(qobject_cast<QDateTimeEdit*>(picker->widget())->displayFormat(), QString("MMM d yyyy  h:mm AP"));
        EXPECT_EQ(request.window->GetDlgItemAs<ui::CButton>(CArchiveDlg::kRemoveBox)->GetCheck(), ui::BST_UNCHECKED);
        picker->SetDateTime(chosen);
        request.window->GetDlgItemAs<ui::CButton>(CArchiveDlg::kRemoveBox)->SetCheck(ui::BST_CHECKED);
        return ui::IDOK;
    });
    CArchiveDlg dialog;
    ASSERT_EQ(dialog.DoModal(), ui::IDOK);
    EXPECT_TRUE(dialog.removeFromWorking());
    // The picker shows a 12-hour clock, but the text is 24-hour: 11:30 PM gives 23:30:00.
    EXPECT_EQ(cutoffText(dialog.cutoff()), "1999-12-31 23:30:00");
}
