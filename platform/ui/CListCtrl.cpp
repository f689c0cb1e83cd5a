/*
 * Presents a QTreeWidget as a Win32-style report list: its top-level items are the rows, and Qt
 * signals become notifications to the parent window. OnAttach makes the signal connections and
 * installs the delegate that edits labels; OnDetach cuts the connections. A label edit is tracked
 * by m_editing: startEdit sets it, and the first of two handlers to run, for a changed text or for
 * a closed editor, clears it, so that one edit is reported once. Setters of texts, flags and row
 * data block the list's signals so that the program's own changes are not taken for the user's.
 * Selection changes go through the selection model and are still reported.
 */
#include "platform/ui/CListCtrl.h"

#include "platform/ui/DialogTemplate.h"
#include "platform/ui/QtText.h"

#include <algorithm>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QTreeWidget>

#include <set>
#include <vector>

namespace platform::ui {

namespace {

Qt::Alignment alignmentOf(int format) {
    // Just the two low bits pick the alignment, so further flags in format do no harm. 0 and 3
    // both end up left aligned.
    switch (format & 0x3) {
    case LVCFMT_RIGHT:
        return Qt::AlignRight | Qt::AlignVCenter;
    case LVCFMT_CENTER:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

// The list's cells. In a list that wraps its texts a cell is measured wrapped at its column's width
// (the list alone measures every text on one line), so that its row is as tall as the text needs.
class CellDelegate : public QStyledItemDelegate {
public:
    explicit CellDelegate(QTreeWidget* list) : QStyledItemDelegate(list), m_list(list) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (!m_list->wordWrap())
            return QStyledItemDelegate::sizeHint(option, index);
        // The style wraps only in a valid rectangle: any height will do, the text sets the row's.
        QStyleOptionViewItem inColumn(option);
        inColumn.rect.setSize(QSize(m_list->columnWidth(index.column()), 1 << 16));
        return QStyledItemDelegate::sizeHint(inColumn, index);
    }

private:
    // Not owned. The list is also this delegate's QObject parent, so Qt deletes the delegate along
    // with it.
    QTreeWidget* m_list;
};

// The in-place editor of a row's label, with the length limit, the refused characters and the
// starting text the owner asked for.
class LabelDelegate : public CellDelegate {
public:
    // The arguments are fields of the CListCtrl and are kept as references: a limit, refused set
    // or starting text changed later applies to the next editor without a new delegate. The
    // control must therefore still exist whenever an editor is opened.
    LabelDelegate(const int& limit, const std::wstring& refused, const std::wstring& refusedWhy,
                  const std::optional<std::wstring>& text, QTreeWidget* list)
        : CellDelegate(list), m_limit(limit), m_refused(refused), m_refusedWhy(refusedWhy), m_text(text) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        auto* line = qobject_cast<QLineEdit*>(editor);
        // With a limit of 0 the line edit keeps its own default maximum length.
        if (line && m_limit > 0)
            line->setMaxLength(m_limit);
        if (line && !m_refused.empty()) {
            // Taken out as they come, typed or pasted, before the editor is drawn again: what the
            // editor shows is what the owner will keep.
            const QString refused = QString::fromStdWString(m_refused);
            const QString why = QString::fromStdWString(m_refusedWhy);
            // textEdited is emitted for the user's edits but not for setText, so the correction
            // below does not call this handler again. The strings are captured by value: an editor
            // already open keeps the refused set it was opened with.
            QObject::connect(line, &QLineEdit::textEdited, line, [line, refused, why](const QString& text) {
                QString kept;
                // The cursor moves left once for each dropped character that stood before it.
                // Typing ':' between the letters of "ab" gives "a:b" with the cursor at 2; the ':'
                // at 1 is dropped, and the cursor goes to 1 in "ab".
                int cursor = line->cursorPosition();
                for (int i = 0; i < text.size(); ++i) {
                    if (!refused.contains(text[i]))
                        kept += text[i];
                    else if (i < line->cursorPosition())
                        --cursor;
                }
                // Leaving an unchanged text alone matters, because setText also clears the
                // editor's undo history.
                if (kept == text)
                    return;
                line->setText(kept);
                // setText has put the cursor at the end, so the computed place is set after it.
                line->setCursorPosition(cursor);
                // Said where the user types, so that nothing is dropped unnoticed.
                if (!why.isEmpty())
                    QToolTip::showText(line->mapToGlobal(QPoint(0, line->height())), why, line);
            });
        }
        return editor;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        auto* line = qobject_cast<QLineEdit*>(editor);
        // This starting text may differ from what the row shows. Return without any typing can
        // then still change the row, and the edit is reported through itemChanged rather than
        // closeEditor.
        if (line && m_text)
            line->setText(QString::fromStdWString(*m_text));
        else
            QStyledItemDelegate::setEditorData(editor, index);
    }
    // Return ends the edit before the next key is read, so that keys typed on act on the list in their
    // order. (Qt ends it only after every key already waiting has gone to the editor.)
    bool eventFilter(QObject* object, QEvent* event) override {
        auto* editor = qobject_cast<QWidget*>(object);
        if (editor && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // The commit must come before the close. It writes the text into the row while
                // m_editing still names that row; after the close handler has cleared m_editing,
                // the itemChanged handler would ignore the new text.
                emit commitData(editor);
                emit closeEditor(editor, NoHint);
                // The key is used up here, so the base filter does not end the same edit a second
                // time.
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    const int& m_limit;
    const std::wstring& m_refused;
    const std::wstring& m_refusedWhy;
    const std::optional<std::wstring>& m_text;
};

// A column shows its whole heading. The columns of a list in a dialog share the list's width: when
// the widths asked for add up to more (they are often computed from the dialog's size, or for another
// font), they shrink in proportion, not below their headings. A list view may scroll sideways instead.
void fitColumns(QTreeWidget* list) {
    const int count = list->columnCount();
    QHeaderView* header = list->header();
    std::vector<int> widths(static_cast<std::size_t>(count), 0);
    std::vector<int> least(static_cast<std::size_t>(count), 0);
    int total = 0;
    for (int c = 0; c < count; ++c) {
        // With the heading hidden the minimum stays 0, and such a column may shrink to nothing.
        if (!list->isHeaderHidden())
            least[c] = header->sectionSizeHint(c);
        widths[c] = std::max(list->columnWidth(c), least[c]);
        total += widths[c];
    }
    if (list->property(kFitColumnsProperty).toBool()) {
        // Room for a vertical scroll bar is always set aside, shown or not, so that one appearing
        // later does not cover the last column or force sideways scrolling.
        const int room = list->width() - 2 * list->frameWidth() -
                         list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
        int spare = 0;
        for (int c = 0; c < count; ++c)
            spare += widths[c] - least[c];
        // Worked example: widths 200, 100, 100 with minimums 50, 50, 40 in a room of 300 give an
        // excess of 100 and a spare of 260. The shares are 57, 19 and 24, which leaves 143, 81 and
        // 76, together 300.
        const int excess = total - std::max(room, 0);
        if (excess > 0 && spare > 0) {
            // When even the headings need more than the room, the cut stops at the spare width and
            // the columns stay wider than the list.
            const int cut = std::min(excess, spare);
            int done = 0;
            for (int c = 0; c < count; ++c) {
                // The last column takes whatever the rounded-down shares left over, so that the
                // shares add up to the cut exactly. The product is formed in 64 bits because two
                // int widths multiplied could overflow.
                const int share = c + 1 == count ? cut - done
                                                 : int(qint64(cut) * (widths[c] - least[c]) / spare);
                widths[c] -= share;
                done += share;
            }
        }
    }
    for (int c = 0; c < count; ++c) {
        if (list->columnWidth(c) != widths[c])
            list->setColumnWidth(c, widths[c]);
    }
}

} // namespace

bool CListCtrl::Create(DWORD style, const CRect& rect, CWnd* parent, int id) {
    // WS_CHILD and LVS_REPORT are added whatever the caller passes, as report view is what the
    // rest of this class works with.
    return CreateControl(ControlKind::ListCtrl, style | WS_CHILD | LVS_REPORT, {}, rect, parent, id);
}

void CListCtrl::OnAttach() {
    auto* list = qobject_cast<QTreeWidget*>(widget());
    if (!list)
        return;
    // setItemDelegateForColumn does not take ownership; the list given as parent is what deletes
    // the delegate. Column 0 alone gets it, since labels are edited there.
    auto* delegate = new LabelDelegate(m_labelLimit, m_labelRefused, m_labelRefusedWhy, m_editorText, list);
    list->setItemDelegateForColumn(0, delegate);
    // A changed text is reported by itemChanged below, which comes first; an edit that ends without a
    // change (or is cancelled) is reported here.
    m_connections.push_back(QObject::connect(
        delegate, &QAbstractItemDelegate::closeEditor, list,
        [this, list](QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
            // After an edit already reported by itemChanged, m_editing is -1, topLevelItem gives
            // null and nothing is sent twice.
            QTreeWidgetItem* item = list->topLevelItem(m_editing);
            if (!item)
                return;
            const int row = m_editing;
            // Cleared before the parent is told, so that IsEditingLabel is false in its handler
            // and a new edit started there is not wiped out afterwards.
            m_editing = -1;
            {
                QSignalBlocker block(list);
                // Rows are editable just for the length of an edit; otherwise Qt could open an
                // editor on its own, without startEdit having recorded the row.
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            }
            auto* line = qobject_cast<QLineEdit*>(editor);
            const std::wstring text = (line ? line->text() : item->text(0)).toStdWString();
            NMLABELEDIT edit;
            edit.iItem = row;
            // A null text tells the parent that the edit was cancelled. Otherwise the pointer is
            // to a local string, good until NotifyParent returns, so a handler that wants the text
            // later must copy it.
            edit.text = hint == QAbstractItemDelegate::RevertModelCache ? nullptr : &text;
            NotifyParent(edit.hdr, LVN_ENDLABELEDIT);
        }));
    m_connections.push_back(
        QObject::connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, list,
                         [this](const QItemSelection& selected, const QItemSelection& deselected) {
                             // Windows reports the row losing the selection before the row gaining it.
                             auto rowsOf = [](const QItemSelection& selection) {
                                 // A selection holds one index per column, so selecting row 4 of a
                                 // three-column list yields three indexes. The set reduces them to
                                 // one notification per row, sent in ascending row order.
                                 std::set<int> rows;
                                 for (const QModelIndex& index : selection.indexes())
                                     rows.insert(index.row());
                                 return rows;
                             };
                             for (int row : rowsOf(deselected)) {
                                 NMLISTVIEW change;
                                 change.iItem = row;
                                 change.uOldState = LVIS_SELECTED;
                                 change.uChanged = LVIF_STATE;
                                 change.lParam = LPARAM(GetItemData(row));
                                 NotifyParent(change.hdr, LVN_ITEMCHANGED);
                             }
                             for (int row : rowsOf(selected)) {
                                 NMLISTVIEW change;
                                 change.iItem = row;
                                 change.uNewState = LVIS_SELECTED;
                                 change.uChanged = LVIF_STATE;
                                 change.lParam = LPARAM(GetItemData(row));
                                 NotifyParent(change.hdr, LVN_ITEMCHANGED);
                             }
                         }));
    // Without clickable sections the header does not emit sectionClicked, and no LVN_COLUMNCLICK
    // would be sent.
    list->header()->setSectionsClickable(true);
    m_connections.push_back(QObject::connect(list->header(), &QHeaderView::sectionClicked, list, [this](int section) {
        NMLISTVIEW click;
        click.iSubItem = section;
        NotifyParent(click.hdr, LVN_COLUMNCLICK);
    }));
    m_connections.push_back(
        QObject::connect(list, &QTreeWidget::itemClicked, list, [this, list](QTreeWidgetItem* item, int column) {
            NMLISTVIEW click;
            click.iItem = list->indexOfTopLevelItem(item);
            click.iSubItem = column;
            NotifyParent(click.hdr, NM_CLICK);
        }));
    m_connections.push_back(
        QObject::connect(list, &QTreeWidget::itemDoubleClicked, list, [this, list](QTreeWidgetItem* item) {
            NMLISTVIEW click;
            click.iItem = list->indexOfTopLevelItem(item);
            NotifyParent(click.hdr, NM_DBLCLK);
        }));
    m_connections.push_back(QObject::connect(list, &QTreeWidget::itemChanged, list,
                                             [this, list](QTreeWidgetItem* item, int column) {
                                                 const int row = list->indexOfTopLevelItem(item);
                                                 // Changes in other columns, or in a row that is not
                                                 // being edited, are not label edits and are not
                                                 // reported.
                                                 if (column != 0 || row != m_editing)
                                                     return;
                                                 // Commit is followed by closeEditor; clearing the
                                                 // row here makes that handler return at once.
                                                 m_editing = -1;
                                                 // Copied before the old text is put back below, as
                                                 // the row is the place where the typed text now
                                                 // stands.
                                                 const std::wstring text = item->text(0).toStdWString();
                                                 {
                                                     // As in Windows the row keeps its old text while the
                                                     // parent decides: what the handler puts there stays.
                                                     QSignalBlocker block(list);
                                                     item->setFlags(item->flags() & ~Qt::ItemIsEditable);
                                                     item->setText(0, QString::fromStdWString(m_editOld));
                                                 }
                                                 NMLABELEDIT edit;
                                                 edit.iItem = row;
                                                 edit.text = &text;
                                                 if (NotifyParent(edit.hdr, LVN_ENDLABELEDIT) != 0) {
                                                     QSignalBlocker block(list);
                                                     // The row is looked up again by its index because
                                                     // the handler may have deleted the item that was
                                                     // edited.
                                                     if (QTreeWidgetItem* edited = list->topLevelItem(row))
                                                         edited->setText(0, QString::fromStdWString(text));
                                                 }
                                             }));
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    // A scroll area reports the point in its viewport's coordinates.
    m_connections.push_back(
        QObject::connect(list, &QWidget::customContextMenuRequested, list, [this, list](const QPoint& at) {
            const QPoint screen = list->viewport()->mapToGlobal(at);
            OnContextMenu(this, CPoint(screen.x(), screen.y()));
        }));
}

void CListCtrl::OnDetach() {
    // The lambdas capture this, but their context object is the list. Qt would not cut them when
    // the control goes away before the widget, so it is done here.
    for (auto& connection : m_connections)
        QObject::disconnect(connection);
    m_connections.clear();
}

void CListCtrl::OnContextMenu(CWnd*, CPoint) {}

int CListCtrl::HitTest(const CPoint& point, int* subItem) const {
    auto* list = qobject_cast<QTreeWidget*>(widget());
    if (subItem)
        *subItem = -1;
    if (!list)
        return -1;
    // The point counts from the list's outer corner, the viewport from below the frame and
    // heading. With a frame of 1 and a heading of 24, y = 30 becomes 5; a point on the heading
    // falls outside the viewport and gives -1.
    const QPoint inside = list->viewport()->mapFrom(list, QPoint(point.x, point.y));
    if (!list->viewport()->rect().contains(inside))
        return -1;
    QTreeWidgetItem* item = list->itemAt(inside);
    if (!item)
        return -1;
    if (subItem)
        *subItem = list->header()->logicalIndexAt(inside.x());
    return list->indexOfTopLevelItem(item);
}

bool CListCtrl::GetItemPosition(int item, CPoint* point) const {
    auto* list = qobject_cast<QTreeWidget*>(widget());
    QTreeWidgetItem* row = list && item >= 0 ? list->topLevelItem(item) : nullptr;
    if (!row || !point)
        return false;
    // The reverse of the mapping in HitTest, so a position from here can be handed to HitTest as
    // it is.
    const QPoint at = list->viewport()->mapTo(list, list->visualItemRect(row).topLeft());
    *point = CPoint(at.x(), at.y());
    return true;
}

void CListCtrl::OnKeyDown(UINT key, UINT repeat, UINT flags) {
    NMKEY notification;
    notification.wVKey = key;
    // The parent hears of the key before the control acts on it; its answer is not used and the
    // key is handled in either case.
    NotifyParent(notification.hdr, LVN_KEYDOWN);
    CWnd::OnKeyDown(key, repeat, flags);
}

int CListCtrl::InsertColumn(int column, std::wstring_view heading, int format, int width, int) {
    auto* list = qobject_cast<QTreeWidget*>(widget());
    if (!list || column < 0)
        return -1;
    QSignalBlocker block(list);
    const int count = list->columnCount();
    // A position past the end appends the column. The index returned is the one really used.
    column = std::min(column, count);
    QTreeWidgetItem* header = list->headerItem();
    list->setColumnCount(count + 1);
    // Move the columns right of the new one over by one.
    for (int c = count; c > column; --c) {
        header->setText(c, header->text(c - 1));
        header->setTextAlignment(c, Qt::Alignment(QFlag(header->textAlignment(c - 1))));
        list->setColumnWidth(c, list->columnWidth(c - 1));
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = list->topLevelItem(i);
            item->setText(c, item->text(c - 1));
            item->setTextAlignment(c, Qt::Alignment(QFlag(item->textAlignment(c - 1))));
        }
    }
    header->setText(column, toQ(heading));
    header->setTextAlignment(column, alignmentOf(format));
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        // Clears the text left over from the column that moved right. The row's data value is not
        // moved: it belongs to the row, though it is stored in column 0.
        list->topLevelItem(i)->setText(column, {});
        list->topLevelItem(i)->setTextAlignment(column, alignmentOf(format));
    }
    if (width >= 0)
        list->setColumnWidth(column, width);
    // May change the width just set, and those of other columns, so callers should read the result
    // with GetColumnWidth.
    fitColumns(list);
    return column;
}

void CListCtrl::WrapLongTexts() {
    auto* list = qobject_cast<QTreeWidget*>(widget());
    // A second call does nothing, which also keeps the resize connection below from being made
    // twice.
    if (!list || list->wordWrap())
        return;
    list->setWordWrap(true);
    // With uniform heights Qt measures one row and uses its height for all, which would cut off
    // wrapped texts.
    list->setUniformRowHeights(false);
    list->setItemDelegate(new CellDelegate(list)); // the first column keeps its label's editor
    // The rows take their heights anew for a column's new width.
    m_connections.push_back(
        QObject::connect(list->header(), &QHeaderView::sectionResized, list, [list] { list->doItemsLayout(); }));
}

bool CListCtrl::DeleteColumn(int column) {
    auto* list = qobject_cast<QTreeWidget*>(widget());
    if (!list || column < 0 || column >= list->columnCount())
        return false;
    QSignalBlocker block(list);
    const int count = list->columnCount();
    QTreeWidgetItem* header = list->headerItem();
    // Runs from left to right, the opposite of InsertColumn: deleting column 1 of 4 copies 2 to 1
    // and 3 to 2, and the last column, now a duplicate, is dropped.
    for (int c = column; c + 1 < count; ++c) {
        header->setText(c, header->text(c + 1));
        header->setTextAlignment(c, Qt::Alignment(QFlag(header->textAlignment(c + 1))));
        list->setColumnWidth(c, list->columnWidth(c + 1));
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = list->topLevelItem(i);
            item->setText(c, item->text(c + 1));
            item->setTextAlignment(c, Qt::Alignment(QFlag(item->textAlignment(c + 1))));
        }
    }
    list->setColumnCount(count - 1);
    return true;
}

int CListCtrl::GetColumnCount() const {
    auto* list = qobject_cast<QTreeWidget*>(widget());
    return list ? list->columnCount() : 0;
}

bool CListCtrl::SetColumnWidth(int column, int width) {
    auto* list = qobject_cast<QTreeWidget*>(widget());
    if (!list || column < 0 || column >= list->columnCount())
        return false;
    if (width < 0)
        list->resizeColumnToContents(column); // LVSCW_AUTOSIZE and LVSCW_AUTOSIZE_USEHEADER
    else
        list->setColumnWidth(column, width);
    // In a list that shares its width, widening one column can make the others narrower as well.
    fitColumns(list);
    return true;
}

int CListCtrl::GetColumnWidth(int column) const {
    auto* list = qobject_cast<QTreeWidget*>(widget());
    return list && column >= 0 && column < list->columnCount() ? list->columnWidth(column) : 0;
}

int CListCtrl::InsertItem(int index, std::wstring_view view) {
    auto* list = qobject_cast<QTreeWidget*>(widget());
    if (!list || index < 0)
        return -1;
    if (list->columnCount() == 0)
        list->setColumnCount(1);
    const QString text = toQ(view);
    const int count = list->topLevelItemCount();
    index = std::min(index, count);
    // A sorted list ignores the index asked for; ascending wins if both flags are set. The new row
    // goes before the first one that sorts strictly after it, so equal texts keep their order of
    // insertion: "b" into "a", "B", "c" lands at 2. Callers must use the returned index for later
    // calls.
    if (m_style & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) {
        const bool ascending = m_style & LVS_SORTASCENDING;
        index = count;
        for (int i = 0; i < count; ++i) {
            const int order = QString::compare(text, list->topLevelItem(i)->text(0), Qt::CaseInsensitive);
            if (ascending ? order < 0 : order > 0) {
                index = i;
                break;
            }
        }
    }
    auto* item = new QTreeWidgetItem();
    // Text and alignment are set before the item joins the list, so that they raise no
    // itemChanged. Qt keeps alignment per cell, hence the copy from the heading.
    item->setText(0, text);
    QTreeWidgetItem* header = list->headerItem();
    for (int c = 0; c < list->columnCount(); ++c)
        item->setTextAlignment(c, Qt::Alignment(QFlag(header->textAlignment(c))));
    list->insertTopLevelItem(index, item);
    return index;
}

bool CListCtrl::SetItemText(int row, int subItem, std::wstring_view text) {
    auto* list = qobject_cast<QTreeWidget*>(widget());
    QTreeWidgetItem* item = list ? list->topLevelItem(row) : nullptr;
    if (!item || subItem < 0 || subItem >= std::max(1, list->columnCount()))
        return false;
    // Without the block, setting column 0 of the row being edited would look like the user's
    // commit and end the edit in the itemChanged handler. The row is not moved either: a sorted
    // list places rows at insertion.
    QSignalBlocker block(list);
    item->setText(subItem, toQ(text));
    return true;
}

std::wstring CListCtrl::GetItemText(int row, int subItem) const {
    auto* list = qobject_cast<QTreeWidget*>(widget());
    QTreeWidgetItem* item = list ? list->topLevelItem(row) : nullptr;
    return item ? item->text(subItem).toStdWString() : std::wstring();
}

bool CListCtrl::DeleteItem(int row) {
    auto* list = qobject_cast<QTreeWidget*>(widget());
    if (!list || row < 0 || row >= list->topLevelItemCount())
        return false;
    // takeTopLevelItem hands the item over to the caller, so it has to be deleted here.
    delete list->takeTopLevelItem(row);
    return true;
}

bool CListCtrl::DeleteAllItems() {
    auto* list = qobject_cast<QTreeWidget*>(widget());
    if (!list)
        return false;
    // Keeps the parent from getting LVN_ITEMCHANGED for rows that are just being thrown away.
    QSignalBlocker block(list->selectionModel());
    list->clear();
    return true;
}

int CListCtrl::GetItemCount() const {
    auto* list = qobject_cast<QTreeWidget*>(widget());
    return list ? list->topLevelItemCount() : 0;
}

bool CListCtrl::SetItemData(int row, UINT_PTR data) {
    auto* list = qobject_cast<QTreeWidget*>(widget());
    QTreeWidgetItem* item = list ? list->topLevelItem(row) : nullptr;
    if (!item)
        return false;
    QSignalBlocker block(list);
    // Kept as a number under column 0. If it is a pointer, the caller still owns what it points
    // to; deleting the row frees nothing.
    item->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(data));
    return true;
}

UINT_PTR CListCtrl::GetItemData(int row) const {
    auto* list = qobject_cast<QTreeWidget*>(widget());
    QTreeWidgetItem* item = list ? list->topLevelItem(row) : nullptr;
    // 0 stands for a missing row as well as for a row that was given no data.
    return item ? UINT_PTR(item->data(0, Qt::UserRole).toULongLong()) : 0;
}

int CListCtrl::GetNextItem(int start, UINT flags) const {
    auto* list = qobject_cast<QTreeWidget*>(widget());
    if (!list)
        return -1;
    // The search begins after start, so passing back the last result walks through the matches.
    // With both flags a row must be selected and focused; with neither, the next row matches.
    for (int i = std::max(0, start + 1); i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list->topLevelItem(i);
        const bool selected = !(flags & LVNI_SELECTED) || item->isSelected();
        const bool focused = !(flags & LVNI_FOCUSED) || list->currentItem() == item;
        if (selected && focused)
            return i;
    }
    return -1;
}

UINT CListCtrl::GetSelectedCount() const {
    auto* list = qobject_cast<QTreeWidget*>(widget());
    return list ? UINT(list->selectedItems().size()) : 0;
}

POSITION CListCtrl::GetFirstSelectedItemPosition() const {
    const int first = GetNextItem(-1, LVNI_SELECTED);
    // A POSITION is the row plus one, so that row 0 can be told from the 0 that ends an iteration.
    return first < 0 ? 0 : POSITION(first + 1);
}

int CListCtrl::GetNextSelectedItem(POSITION& position) const {
    const int current = int(position) - 1;
    // The next row is found before the current one is returned. With rows 0 and 3 selected the
    // position goes from 1 to 4 to 0, while 0 and then 3 are returned. Deleting the returned row
    // in between shifts the later rows, but not the position. A position of 0 must not be passed:
    // it returns -1 and starts over.
    const int next = GetNextItem(current, LVNI_SELECTED);
    position = next < 0 ? 0 : POSITION(next + 1);
    return current;
}

bool CListCtrl::SetItemState(int row, UINT state, UINT mask) {
    auto* list = qobject_cast<QTreeWidget*>(widget());
    QTreeWidgetItem* item = list ? list->topLevelItem(row) : nullptr;
    if (!item)
        return false;
    // The mask says which states to touch, and state gives their new values; a state outside the
    // mask stays as it is.
    if (mask & LVIS_SELECTED) {
        const bool select = state & LVIS_SELECTED;
        const QModelIndex index = list->model()->index(row, 0);
        auto command = select ? QItemSelectionModel::Select : QItemSelectionModel::Deselect;
        // The selection model does not enforce the view's single selection mode by itself, so the
        // old row has to be cleared along with selecting the new one.
        if (select && list->selectionMode() == QAbstractItemView::SingleSelection)
            command = QItemSelectionModel::ClearAndSelect;
        list->selectionModel()->select(index, command | QItemSelectionModel::Rows);
    }
    // NoUpdate moves the focus without touching the selection, as the two are separate states in
    // Windows.
    if ((mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED))
        list->selectionModel()->setCurrentIndex(list->model()->index(row, 0), QItemSelectionModel::NoUpdate);
    else if ((mask & LVIS_FOCUSED) && list->currentItem() == item && !IsEditingLabel())
        // Qt closes an open label editor when its row stops being current; Windows keeps it.
        list->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    return true;
}

UINT CListCtrl::GetItemState(int row, UINT mask) const {
    auto* list = qobject_cast<QTreeWidget*>(widget());
    QTreeWidgetItem* item = list ? list->topLevelItem(row) : nullptr;
    if (!item)
        return 0;
    UINT state = 0;
    if (item->isSelected())
        state |= LVIS_SELECTED;
    if (list->currentItem() == item)
        state |= LVIS_FOCUSED;
    return state & mask;
}

bool CListCtrl::EnsureVisible(int row, bool) {
    auto* list = qobject_cast<QTreeWidget*>(widget());
    QTreeWidgetItem* item = list ? list->topLevelItem(row) : nullptr;
    if (!item)
        return false;
    list->scrollToItem(item);
    return true;
}

int CListCtrl::GetCountPerPage() const {
    auto* list = qobject_cast<QTreeWidget*>(widget());
    if (!list)
        return 1;
    // The first row's height stands for all rows, so the count is an estimate when wrapped texts
    // make heights differ. An empty list goes by the font. A viewport of 205 with rows of 20 gives
    // 10 whole rows.
    int rowHeight = list->topLevelItemCount() > 0 ? list->visualItemRect(list->topLevelItem(0)).height() : 0;
    if (rowHeight <= 0)
        rowHeight = list->fontMetrics().height() + 2;
    return std::max(1, list->viewport()->height() / rowHeight);
}

int CListCtrl::GetTopIndex() const {
    auto* list = qobject_cast<QTreeWidget*>(widget());
    if (!list)
        return 0;
    // Looks just inside the viewport's top left corner. An empty list has no item there, and the
    // -1 this gives becomes 0.
    const int row = list->indexOfTopLevelItem(list->itemAt(QPoint(1, 1)));
    return std::max(0, row);
}

DWORD CListCtrl::SetExtendedStyle(DWORD style) {
    const DWORD previous = m_extendedStyle;
    m_extendedStyle = style;
    return previous;
}

int CListCtrl::FindItemByText(std::wstring_view view) const {
    auto* list = qobject_cast<QTreeWidget*>(widget());
    if (!list)
        return -1;
    const QString text = toQ(view);
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        // This comparison is case-sensitive, unlike the one InsertItem sorts by.
        if (list->topLevelItem(i)->text(0) == text)
            return i;
    }
    return -1;
}

void CListCtrl::EndEditLabelNow(bool cancel) {
    auto* list = qobject_cast<QTreeWidget*>(widget());
    QTreeWidgetItem* item = list ? list->topLevelItem(m_editing) : nullptr;
    if (!item)
        return;
    QAbstractItemDelegate* delegate = list->itemDelegateForColumn(0);
    QWidget* editor = list->indexWidget(list->model()->index(m_editing, 0));
    if (!delegate || !editor)
        return;
    // Emits the same signals in the same order as Return in the editor, so the parent is notified
    // by the handlers made in OnAttach. Cancelling skips the commit, and the close hint makes the
    // reported text null.
    if (!cancel)
        emit delegate->commitData(editor);
    emit delegate->closeEditor(editor, cancel ? QAbstractItemDelegate::RevertModelCache
                                              : QAbstractItemDelegate::NoHint);
}

bool CListCtrl::EditLabel(int row) {
    // Drops the starting text of an earlier edit, which the delegate would otherwise show again.
    m_editorText.reset();
    return startEdit(row);
}

bool CListCtrl::EditLabel(int row, std::wstring_view editorText) {
    m_editorText = std::wstring(editorText);
    return startEdit(row);
}

bool CListCtrl::startEdit(int row) {
    auto* list = qobject_cast<QTreeWidget*>(widget());
    QTreeWidgetItem* item = list ? list->topLevelItem(row) : nullptr;
    if (!item)
        return false;
    // Everything the handlers and the delegate read must be in place before editItem, which
    // creates and fills the editor at once. The old text is kept for the itemChanged handler to
    // put back while the parent decides.
    m_editing = row;
    m_editOld = item->text(0).toStdWString();
    {
        QSignalBlocker block(list);
        // Qt opens no editor on an item without this flag. The handler that ends the edit takes it
        // away again.
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
    list->editItem(item, 0);
    return true;
}

} // namespace platform::ui
