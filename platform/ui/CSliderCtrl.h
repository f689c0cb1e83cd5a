#pragma once

// A trackbar: a position within a range, moved by the mouse, the arrow keys (line size) and
// Page Up/Down (page size). Each move the user makes is sent to the parent as WM_HSCROLL
// (WM_VSCROLL for TBS_VERT) with the scroll code and position in wParam and the slider's handle in
// lParam; SetPos changes the position without telling the parent.

#include "platform/ui/CWnd.h"

#include <QMetaObject>

#include <vector>

namespace platform::ui {

class ORVANTA_EXPORT CSliderCtrl : public CWnd {
public:
    bool Create(DWORD style, const CRect& rect, CWnd* parent, int id);

    void SetRange(int minimum, int maximum, bool redraw = false);
    void SetRangeMin(int minimum, bool redraw = false);
    void SetRangeMax(int maximum, bool redraw = false);
    int GetRangeMin() const;
    int GetRangeMax() const;
    void SetPos(int position); // held to the range
    int GetPos() const;
    int SetLineSize(int size); // the previous size
    int SetPageSize(int size); // the previous size
    int GetLineSize() const;
    int GetPageSize() const;
    // A tick mark at that position; false outside the range.
    bool SetTic(int position);
    void ClearTics(bool redraw = false);
    const std::vector<int>& GetTics() const { return m_tics; }

protected:
    void OnAttach() override;

private:
    void Notify(UINT code);

    std::vector<int> m_tics;
    bool m_setting = false;   // SetPos and SetRange tell nobody
    int m_pendingCode = -1;   // the scroll code of the action under way
    std::vector<QMetaObject::Connection> m_connections;
};

} // namespace platform::ui
