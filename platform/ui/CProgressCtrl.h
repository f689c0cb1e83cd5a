/*
 * Declares a control that keeps only its step; the range and position live in the widget.
 */
#pragma once

// A progress bar.

#include "platform/ui/CWnd.h"

namespace platform::ui {

class ORVANTA_EXPORT CProgressCtrl : public CWnd {
public:
    bool Create(DWORD style, const CRect& rect, CWnd* parent, int id);

    void SetRange(int lower, int upper) { SetRange32(lower, upper); }
    void SetRange32(int lower, int upper);
    int SetPos(int position); // the previous position
    int GetPos() const;
    int OffsetPos(int delta);
    int SetStep(int step);
    int StepIt();

private:
    // Added by each StepIt; SetStep returns the one it replaces.
    int m_step = 10;
};

} // namespace platform::ui
