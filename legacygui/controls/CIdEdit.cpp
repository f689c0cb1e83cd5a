/*
 * Holds an edit to one character set, checking typed characters in OnChar and whole texts in
 * Sanitize through the same test.
 */
#include "legacygui/controls/CIdEdit.h"

#include "platform/ui/MessageBox.h"
#include "platform/ui/UiDefs.h"

#include <algorithm>

namespace LX_41 {

namespace ui = platform::ui;

bool IsIdCharacter(wchar_t ch) {
    return ch == L' ' || ch == L'(' || ch == L')' || ch == L'-' || (ch >= L'0' && ch <= L'9') ||
           (ch >= L'A' && ch <= L'Z') || (ch >= L'a' && ch <= L'z');
}

// Keeps the order of what remains: "AB_12/3" becomes "AB123".
std::wstring KeepIdCharacters(const std::wstring& text) {
    std::wstring kept;
    std::copy_if(text.begin(), text.end(), std::back_inserter(kept), IsIdCharacter);
    return kept;
}

void CIdEdit::OnChar(ui::UINT ch, ui::UINT repeat, ui::UINT flags) {
    // Control characters (editing keys) and DEL pass; anything else outside the set becomes a bell.
    if (ch < 32 || ch == 127 || IsIdCharacter(wchar_t(ch)))
        CEdit::OnChar(ch, repeat, flags);
    else
        ui::MessageBeep(ui::MB_OK);
}

void CIdEdit::Sanitize() {
    const std::wstring text = GetWindowText();
    const std::wstring kept = KeepIdCharacters(text);
    // Writing only on a difference ends the cycle if SetWindowText raises another change
    // notification, as the kept text passes unchanged.
    if (kept != text) {
        ui::MessageBeep(ui::MB_OK);
        SetWindowText(kept);
    }
}

} // namespace LX_41
