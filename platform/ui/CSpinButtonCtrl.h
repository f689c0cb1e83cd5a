#pragma once

// An up-down control: a position within a range, changed by its arrows (the parent may refuse a step
// with a non-zero answer to UDN_DELTAPOS); UDS_SETBUDDYINT writes the position into the buddy window
// and reads a number typed there as the position. Range, position and buddy belong to the window, so
// a class that subclasses a dialog's control finds the buddy the template gave it; without a window
// there is nothing to set and the position reads 0.

#include "platform/ui/CWnd.h"

namespace platform::ui {

class SpinWidget;

class ORVANTA_EXPORT CSpinButtonCtrl : public CWnd {
public:
    bool Create(DWORD style, const CRect& rect, CWnd* parent, int id);

    void SetRange(int lower, int upper) { SetRange32(lower, upper); }
    void SetRange32(int lower, int upper);
    void GetRange(int& lower, int& upper) const;
    int SetPos(int position); // the previous position
    int GetPos() const;
    CWnd* SetBuddy(CWnd* buddy);
    CWnd* GetBuddy() const;
    // One step up (delta 1) or down (-1), as a click on an arrow.
    void Step(int delta);

protected:
    void OnAttach() override;

private:
    SpinWidget* spinWidget() const;
};

} // namespace platform::ui
