#pragma once

#include "platform/system/Export.h"
#include "viscocommon/FittedListControl.h"

namespace KV_COMMONGUI {

// The list of calibration records: cells drawn fitted to their columns, and the focused row given
// back when the list regains the keyboard focus.
class ORVANTA_EXPORT HVXListCtrl : public HVXCMN::FittedListControl {
public:
    HVXListCtrl();
    ~HVXListCtrl() override;

    int focusedIndex() const { return m_focusedIndex; }

protected:
    void OnKillFocus(platform::ui::CWnd* next) override;
    void OnSetFocus(platform::ui::CWnd* previous) override;

private:
    int m_focusedIndex = -1;
};

} // namespace KV_COMMONGUI
