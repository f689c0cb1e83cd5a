#include "kincoregui/controls/HVXListCtrl.h"

#include "uictrls/GridCtrlList.h"

#include <QPainter>
#include <QStyledItemDelegate>
#include <QTreeWidget>

namespace KV_COMMONGUI {

using namespace platform::ui;

namespace {

QTreeWidget* treeOf(const CWnd& wnd) {
    return qobject_cast<QTreeWidget*>(wnd.widget());
}

class ListCellDelegate : public QStyledItemDelegate {
public:
    ListCellDelegate(HVXListCtrl& list, QObject* parent) : QStyledItemDelegate(parent), m_list(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QPalette& palette = option.palette;
        const bool selected = option.state & QStyle::State_Selected;
        const int column = index.column();
        const QRect cell = option.rect;
        painter->save();
        painter->fillRect(cell, palette.color(selected ? QPalette::Highlight : QPalette::Base));
        painter->setPen(palette.color(selected ? QPalette::HighlightedText : QPalette::WindowText));
        const int inset = column == 0 ? 2 : 6;
        const Qt::Alignment align = Qt::AlignVCenter | (column == 0 ? Qt::AlignLeft : Qt::AlignRight);
        painter->drawText(cell.adjusted(inset, 0, -inset, 0), int(align) | Qt::TextDontClip,
                          QString::fromStdWString(m_list.ShownText(index.row(), column)));
        if (m_list.GetItemState(index.row(), LVIS_FOCUSED)) {
            // The row's focus rectangle, drawn cell by cell: the ends on the first and last columns.
            const int last = index.model()->columnCount() - 1;
            const QRect row = cell.adjusted(0, 0, -1, -1);
            painter->setPen(QPen(palette.color(QPalette::WindowText), 1, Qt::DotLine));
            painter->drawLine(row.topLeft(), row.topRight());
            painter->drawLine(row.bottomLeft(), row.bottomRight());
            if (column == 0)
                painter->drawLine(row.topLeft(), row.bottomLeft());
            if (column == last)
                painter->drawLine(row.topRight(), row.bottomRight());
        }
        painter->restore();
    }

private:
    HVXListCtrl& m_list;
};

} // namespace

HVXListCtrl::HVXListCtrl() = default;
HVXListCtrl::~HVXListCtrl() = default;

void HVXListCtrl::OnAttach() {
    ListControl::OnAttach();
    if (QTreeWidget* tree = treeOf(*this)) {
        auto* delegate = new ListCellDelegate(*this, tree);
        tree->setItemDelegate(delegate);
        tree->setItemDelegateForColumn(0, delegate); // its rows are never edited in place
    }
}

std::wstring HVXListCtrl::ShownText(int row, int column) const {
    const QTreeWidget* tree = treeOf(*this);
    if (!tree)
        return {};
    return HVXCMN::GridCtrlList::FitTextToWidth(tree->font(), GetItemText(row, column), tree->columnWidth(column) - 4);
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
