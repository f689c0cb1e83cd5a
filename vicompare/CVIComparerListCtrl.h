#pragma once

// The list of VI domains: cells drawn fitted to their columns; the row with the focus is always the
// selected one; the row that had the focus gets it back when the list regains the keyboard focus
// with no row holding it. GUI thread.

#include "viscocommon/FittedListControl.h"

namespace VICOMPARE {

class CVIComparerListCtrl : public HVXCMN::FittedListControl {
public:
    // The row the list gives the focus back to (the view's selected row).
    void rememberFocus(int row) { m_focusedRow = row; }
    int rememberedFocus() const { return m_focusedRow; }

protected:
    void OnAttach() override;
    void OnKillFocus(platform::ui::CWnd* next) override;
    void OnSetFocus(platform::ui::CWnd* previous) override;

private:
    int m_focusedRow = 0;
};

} // namespace VICOMPARE
