/*
 * Replaces a list's cell drawing with a delegate that asks the list itself for the text and the
 * focus state. OnAttach installs the delegate on the control's tree widget. From then on paint
 * takes its text from ShownText, so what is drawn and what ShownText reports are the same.
 */
#include "viscocommon/FittedListControl.h"

#include "platform/ui/TextFit.h"

#include <QPainter>
#include <QStyledItemDelegate>
#include <QTreeWidget>

namespace HVXCMN {

using namespace platform::ui;

namespace {

QTreeWidget* treeOf(const CWnd& wnd) {
    return qobject_cast<QTreeWidget*>(wnd.widget());
}

class FittedCellDelegate : public QStyledItemDelegate {
public:
    FittedCellDelegate(FittedListControl& list, QObject* parent) : QStyledItemDelegate(parent), m_list(list) {}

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
        // In a column of 100 pixels ShownText allows 96, but insets of 6 leave a rectangle of 88;
        // without TextDontClip the ends of such a text would be cut off.
        painter->drawText(cell.adjusted(inset, 0, -inset, 0), int(align) | Qt::TextDontClip,
                          QString::fromStdWString(m_list.ShownText(index.row(), column)));
        if (m_list.GetItemState(index.row(), LVIS_FOCUSED)) {
            // The row's focus rectangle, drawn cell by cell: its ends on the first and last columns.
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
    FittedListControl& m_list;
};

} // namespace

void FittedListControl::OnAttach() {
    ListControl::OnAttach();
    if (QTreeWidget* tree = treeOf(*this)) {
        // A view does not take ownership of its delegate, so the tree, as parent, deletes it. The
        // delegate refers to the list, which therefore has to live as long as the tree is painted.
        auto* delegate = new FittedCellDelegate(*this, tree);
        tree->setItemDelegate(delegate);
        // A column's own delegate takes precedence over the general one, so column 0 is set
        // explicitly as well.
        tree->setItemDelegateForColumn(0, delegate); // its rows are never edited in place
    }
}

std::wstring FittedListControl::ShownText(int row, int column) const {
    const QTreeWidget* tree = treeOf(*this);
    if (!tree)
        return {};
    return fitTextToWidth(tree->font(), GetItemText(row, column), tree->columnWidth(column) - 4);
}

} // namespace HVXCMN
