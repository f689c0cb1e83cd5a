/*
 * Copies the control's current font, changes only its character set and sets the copy; without a
 * readable font nothing changes.
 */
#include "viscocommon/ListControl.h"

namespace HVXCMN {

void ListControl::OnAttach() {
    CListCtrl::OnAttach();
    platform::ui::CFont* current = GetFont();
    platform::ui::LOGFONT description;
    if (!current || !current->GetLogFont(&description))
        return;
    description.lfCharSet = kOemCharSet;
    m_font.DeleteObject();
    if (m_font.CreateFontIndirect(&description))
        SetFont(&m_font, true);
}

} // namespace HVXCMN
