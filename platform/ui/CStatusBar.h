#pragma once

// A status bar of panes: pane 0 shows messages (ID_SEPARATOR), the others the strings of their ids.

#include "platform/ui/CControlBar.h"

#include <vector>

class QLabel;

namespace platform::ui {

constexpr UINT ID_SEPARATOR = 0;

class ORVANTA_EXPORT CStatusBar : public CControlBar {
public:
    bool Create(CWnd* parentFrame, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM,
                int id = AFX_IDW_STATUS_BAR);
    bool SetIndicators(const UINT* ids, int count);
    // Makes the panes only when the bar does not already have these ids, in this order: panes made
    // anew lose their texts, and each one made is a relayout and repaint of the frame's bottom.
    // True when they were made.
    bool SetIndicatorsIfChanged(const UINT* ids, int count);
    bool SetPaneText(int index, std::wstring_view text);
    std::wstring GetPaneText(int index) const;
    int GetCount() const { return int(m_panes.size()); }

private:
    std::vector<QLabel*> m_panes;
    std::vector<UINT> m_ids;
};

} // namespace platform::ui
