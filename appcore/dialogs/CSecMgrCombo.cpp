#include "appcore/dialogs/CSecMgrCombo.h"

namespace ui = platform::ui;

namespace {

// The bell: a character the box refuses.
constexpr ui::UINT kRefused = 7;

} // namespace

void CSecMgrCombo::OnChar(ui::UINT ch, ui::UINT repeat, ui::UINT flags) {
    if (ch == L'"' || ch == L'\'' || ch == L',')
        ch = kRefused;
    CComboBox::OnChar(ch, repeat, flags);
}
