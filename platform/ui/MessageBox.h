#pragma once

// Message boxes with the Windows flags (MB_OK ... MB_YESNOCANCEL, MB_ICON*, MB_DEFBUTTON*) and results
// (IDOK, IDCANCEL, IDYES, IDNO, ...). The test hook answers them when installed (ModalHook.h).
// GUI thread.

#include "platform/system/Export.h"
#include "platform/ui/UiDefs.h"

#include <string>
#include <string_view>

namespace platform::ui {

class CWnd;

// An empty caption shows the application's name.
ORVANTA_EXPORT int messageBox(CWnd* owner, std::wstring_view text, std::wstring_view caption, UINT type);
ORVANTA_EXPORT int AfxMessageBox(std::wstring_view text, UINT type = MB_OK, UINT helpId = 0);
// The text is a string of the current resource module (ResourceLoader.h).
ORVANTA_EXPORT int AfxMessageBox(UINT stringId, UINT type = MB_OK, UINT helpId = UINT(-1));
// A box's button for a result (IDOK, IDYES, ...) in the user's language, with its mnemonic.
ORVANTA_EXPORT std::wstring messageBoxButtonText(int result);
ORVANTA_EXPORT void MessageBeep(UINT type = 0xFFFFFFFF);
// The beeps sounded so far in this process (a refusal that only beeps is heard by tests through it).
ORVANTA_EXPORT unsigned beepCount();

} // namespace platform::ui
