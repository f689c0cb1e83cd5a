#pragma once

// An up-down control: a position within a range, changed by its arrows (the parent may refuse a step
// with a non-zero answer to UDN_DELTAPOS); UDS_SETBUDDYINT writes the position into the buddy window.

#include "platform/ui/CWnd.h"

namespace platform::ui {

class ORVANTA_EXPORT CSpinButtonCtrl : public CWnd {
public:
    bool Create(DWORD style, const CRect& rect, CWnd* parent, int id);

    void SetRange(int lower, int upper) { SetRange32(lower, upper); }
    void SetRange32(int lower, int upper);
    void GetRange(int& lower, int& upper) const;
    int SetPos(int position); // the previous position
    int GetPos() const;
    CWnd* SetBuddy(CWnd* buddy);
    CWnd* GetBuddy() const { return m_buddy; }
    // One step up (delta 1) or down (-1), as a click on an arrow.
    void Step(int delta);

protected:
    void OnAttach() override;

private:
    int m_lower = 0;
    int m_upper = 100;
    int m_position = 0;
    CWnd* m_buddy = nullptr;
};

} // namespace platform::ui
