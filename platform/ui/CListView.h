#pragma once

// A view that is a list control (report view). The list's notifications reach the view as from a
// control whose id is the view's own.

#include "platform/ui/CListCtrl.h"
#include "platform/ui/CView.h"

namespace platform::ui {

class ORVANTA_EXPORT CListView : public CView {
public:
    bool Create(CWnd* parentFrame, int id = AFX_IDW_PANE_FIRST,
                DWORD style = WS_CHILD | WS_VISIBLE | LVS_REPORT, const CRect& rect = {}) override;
    CListCtrl& GetListCtrl() { return m_list; }

protected:
    QWidget* createViewWidget(QWidget* parent) override;

private:
    CListCtrl m_list;
    DWORD m_listStyle = 0;
};

} // namespace platform::ui
