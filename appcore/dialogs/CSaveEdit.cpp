/*
 * Swaps each refused typed character for the bell before the base edit handles it.
 */
#include "appcore/dialogs/CSaveEdit.h"

namespace ui = platform::ui;

namespace {

// The bell: a character the edit refuses.
constexpr ui::UINT kRefused = 7;

bool refused(ui::UINT ch) {
    // Passes 0 to 32, digits, letters and 127.
    return (ch >= 33 && ch <= 47) || (ch >= 58 && ch <= 64) || (ch >= 91 && ch <= 96) || (ch >= 123 && ch <= 126) ||
           ch >= 128;
}

} // namespace

void CSaveEdit::OnChar(ui::UINT ch, ui::UINT repeat, ui::UINT flags) {
    CEdit::OnChar(refused(ch) ? kRefused : ch, repeat, flags);
}
