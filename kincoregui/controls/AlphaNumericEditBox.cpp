/*
 * Filters keyboard input one character at a time and hands a refused one to the base edit control
 * as BEL, so each keystroke still takes the control's normal path.
 */
#include "kincoregui/controls/AlphaNumericEditBox.h"

namespace KV_COMMONGUI {

AlphaNumericEditBox::AlphaNumericEditBox() = default;
AlphaNumericEditBox::~AlphaNumericEditBox() = default;

bool AlphaNumericEditBox::accepts(unsigned ch) {
    // Codes up to 32 include Backspace (8), Enter (13) and Ctrl+V (22); letters are ASCII only, so
    // 233 is refused.
    if (ch <= 32 || ch == 127 || ch == '(' || ch == ')' || ch == '-')
        return true;
    return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
}

void AlphaNumericEditBox::OnChar(platform::ui::UINT ch, platform::ui::UINT repeat, platform::ui::UINT flags) {
    // BEL is what the edit control never inserts.
    CEdit::OnChar(accepts(ch) ? ch : 7u, repeat, flags);
}

} // namespace KV_COMMONGUI
