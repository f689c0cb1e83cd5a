#pragma once

// A control bar built from a dialog template (controls reached by id), docked at the top or bottom of
// its frame, as wide as the frame and as high as the template.

#include "platform/ui/CControlBar.h"
#include "platform/ui/DialogTemplate.h"

namespace platform::ui {

class ORVANTA_EXPORT CDialogBar : public CControlBar {
public:
    bool Create(CWnd* parentFrame, UINT templateId, DWORD style, int id);
    // Height in pixels of the template's height in its dialog units.
    int TemplateHeight() const { return m_height; }

private:
    int m_height = 0;
};

} // namespace platform::ui
