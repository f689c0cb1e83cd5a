#pragma once

// Edits of identifiers (instrument ID, tube serial number): letters, digits, blanks, "(", ")" and "-".
// A typed character outside them is refused with a beep; pasted text is held to the same characters
// when it arrives, so typed and pasted text are checked alike.

#include "appcore/dialogs/CNumEdit.h"
#include "platform/system/Export.h"
#include "platform/ui/CEdit.h"

#include <string>

namespace LX_41 {

ORVANTA_EXPORT bool IsIdCharacter(wchar_t ch);
// The text without the characters an identifier edit refuses.
ORVANTA_EXPORT std::wstring KeepIdCharacters(const std::wstring& text);

class ORVANTA_EXPORT CIdEdit : public platform::ui::CEdit {
protected:
    void OnChar(platform::ui::UINT ch, platform::ui::UINT repeat, platform::ui::UINT flags) override;

public:
    // The owner calls it on the edit's change notification: pasted text loses what typing refuses.
    void Sanitize();
};
using CTubeEdit = CIdEdit;

// A number edit whose limits its owner changes as the unit shown changes.
class ORVANTA_EXPORT CLimitEdit : public CNumEdit {
public:
    using CNumEdit::CNumEdit;
    void SetMaximum(double maximum) { m_maximum = maximum; }
    void SetMinimum(double minimum) { m_minimum = minimum; }
};

} // namespace LX_41
