#include "kincoregui/controls/HVXListCtrl.h"

#include <QFontMetrics>
#include <QWidget>

namespace KV_COMMONGUI {

using namespace platform::ui;

HVXListCtrl::HVXListCtrl() = default;
HVXListCtrl::~HVXListCtrl() = default;

std::wstring HVXListCtrl::FitTextToWidth(const std::function<int(const std::wstring&)>& extent,
                                         const std::wstring& text, int width) {
    static const std::wstring dots = L"...";
    if (extent(text) <= width)
        return text;
    for (std::size_t length = text.size(); length-- > 0;) {
        std::wstring shortened = text.substr(0, length) + dots;
        if (length == 0 || extent(shortened) <= width)
            return length == 0 ? dots : shortened;
    }
    return dots;
}

std::wstring HVXListCtrl::FitTextToWidth(const std::wstring& text, int width) const {
    const QFontMetrics metrics(widget() ? widget()->font() : QFont());
    return FitTextToWidth(
        [&](const std::wstring& t) { return metrics.horizontalAdvance(QString::fromStdWString(t)); }, text, width);
}

void HVXListCtrl::OnKillFocus(CWnd* next) {
    for (int row = GetNextItem(-1, LVNI_FOCUSED); row >= 0; row = GetNextItem(row, LVNI_FOCUSED)) {
        SetItemState(row, 0, LVIS_FOCUSED);
        m_focusedIndex = row;
    }
    ListControl::OnKillFocus(next);
}

void HVXListCtrl::OnSetFocus(CWnd* previous) {
    // Before any row lost the focus there is nothing to give back (never every row).
    if (m_focusedIndex >= 0 && m_focusedIndex < GetItemCount())
        SetItemState(m_focusedIndex, LVIS_FOCUSED, LVIS_FOCUSED);
    ListControl::OnSetFocus(previous);
}

} // namespace KV_COMMONGUI
