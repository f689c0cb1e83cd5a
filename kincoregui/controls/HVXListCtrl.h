#pragma once

#include "platform/system/Export.h"
#include "viscocommon/ListControl.h"

#include <string>

namespace KV_COMMONGUI {

// A report list that draws its own cells: each text shortened with "..." to its column (the first
// column left aligned, the others right aligned), selected rows in the selection colours, a focus
// rectangle around the focused row. It gives the focused row back when it regains the keyboard focus.
class ORVANTA_EXPORT HVXListCtrl : public HVXCMN::ListControl {
public:
    HVXListCtrl();
    ~HVXListCtrl() override;

    // The text of a cell as it is drawn: fitted to its column's width less 4 pixels.
    std::wstring ShownText(int row, int column) const;
    int focusedIndex() const { return m_focusedIndex; }

protected:
    void OnAttach() override;
    void OnKillFocus(platform::ui::CWnd* next) override;
    void OnSetFocus(platform::ui::CWnd* previous) override;

private:
    int m_focusedIndex = -1;
};

} // namespace KV_COMMONGUI
