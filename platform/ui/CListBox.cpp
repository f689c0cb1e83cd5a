/*
 * Gives a QListWidget the calls and return codes of a list box, with rows counted from 0. The list
 * operations fetch the widget anew and answer with an error or an empty result when no list is
 * attached. Code that changes rows or the selection raises m_quiet around the Qt call, and the
 * handler connected in OnAttach stays silent while it is above zero, so the parent hears of
 * selection changes made elsewhere, such as by the user.
 */
#include "platform/ui/CListBox.h"

#include "platform/ui/DialogTemplate.h"
#include "platform/ui/QtText.h"

#include <QListWidget>

namespace platform::ui {

namespace {

// Looks at the rows after start, wraps at the end and tries start itself last: with 5 rows and
// start 3 the order is 4, 0, 1, 2, 3. A start outside the list, such as -1, begins at row 0.
template <class Match> int search(const QListWidget* list, int start, Match match) {
    const int count = list ? list->count() : 0;
    if (count == 0)
        return LB_ERR;
    const int first = (start < 0 || start >= count) ? 0 : start + 1;
    for (int k = 0; k < count; ++k) {
        // When start is the last row, first equals count, and the remainder brings it back to 0.
        const int i = (first + k) % count;
        if (match(list->item(i)->text()))
            return i;
    }
    return LB_ERR;
}

} // namespace

bool CListBox::Create(DWORD style, const CRect& rect, CWnd* parent, int id) {
    return CreateControl(ControlKind::ListBox, style | WS_CHILD, {}, rect, parent, id);
}

void CListBox::OnAttach() {
    auto* list = qobject_cast<QListWidget*>(widget());
    if (!list)
        return;
    // The handlers capture this while their context is the list, so the connections are kept for
    // OnDetach to cut; otherwise a list that outlives the attachment would call into this object.
    m_connections.push_back(QObject::connect(list, &QListWidget::itemSelectionChanged, list, [this] {
        if (m_quiet == 0)
            NotifyParent(LBN_SELCHANGE);
    }));
    m_connections.push_back(
        QObject::connect(list, &QListWidget::itemDoubleClicked, list, [this] { NotifyParent(LBN_DBLCLK); }));
}

void CListBox::OnDetach() {
    for (auto& connection : m_connections)
        QObject::disconnect(connection);
    m_connections.clear();
}

int CListBox::AddString(std::wstring_view view) {
    auto* list = qobject_cast<QListWidget*>(widget());
    if (!list)
        return LB_ERR;
    const QString text = toQ(view);
    int index = list->count();
    // The new text goes before the first row that sorts after it, ignoring case, so equal texts
    // keep their order of arrival: "b" added to "a", "B", "c" lands at 2. This relies on the rows
    // being in order already, which InsertString does not check.
    if (m_style & LBS_SORT) {
        for (int i = 0; i < list->count(); ++i) {
            if (QString::compare(text, list->item(i)->text(), Qt::CaseInsensitive) < 0) {
                index = i;
                break;
            }
        }
    }
    return InsertString(index, view);
}

int CListBox::InsertString(int index, std::wstring_view text) {
    auto* list = qobject_cast<QListWidget*>(widget());
    if (!list || index > list->count())
        return LB_ERR;
    // A negative index appends, as does an index equal to the count, which the test above lets
    // through.
    if (index < 0)
        index = list->count();
    ++m_quiet;
    list->insertItem(index, toQ(text));
    --m_quiet;
    return index;
}

int CListBox::DeleteString(int index) {
    auto* list = qobject_cast<QListWidget*>(widget());
    if (!list || index < 0 || index >= list->count())
        return LB_ERR;
    // Removing a selected row changes the selection, which must not reach the parent as
    // LBN_SELCHANGE.
    ++m_quiet;
    // takeItem hands the item over to the caller, so it has to be deleted here.
    delete list->takeItem(index);
    --m_quiet;
    return list->count();
}

void CListBox::ResetContent() {
    auto* list = qobject_cast<QListWidget*>(widget());
    if (!list)
        return;
    ++m_quiet;
    list->clear();
    --m_quiet;
}

int CListBox::GetCount() const {
    auto* list = qobject_cast<QListWidget*>(widget());
    return list ? list->count() : 0;
}

int CListBox::GetCurSel() const {
    auto* list = qobject_cast<QListWidget*>(widget());
    if (!list)
        return LB_ERR;
    // The current row can remain set after the selection is cleared, so a single-selection list is
    // asked for its selected item instead.
    if (list->selectionMode() == QAbstractItemView::SingleSelection) {
        const auto selected = list->selectedItems();
        return selected.isEmpty() ? LB_ERR : list->row(selected.first());
    }
    return list->currentRow() >= 0 ? list->currentRow() : LB_ERR; // the caret of a multiple selection
}

int CListBox::SetCurSel(int index) {
    auto* list = qobject_cast<QListWidget*>(widget());
    if (!list)
        return LB_ERR;
    ++m_quiet;
    // An index outside the list, such as -1, clears the selection and returns LB_ERR, even when
    // clearing was the aim.
    const bool valid = index >= 0 && index < list->count();
    if (valid)
        list->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
    else
        list->clearSelection();
    --m_quiet;
    return valid ? index : LB_ERR;
}

int CListBox::GetText(int index, std::wstring& text) const {
    auto* list = qobject_cast<QListWidget*>(widget());
    if (!list || index < 0 || index >= list->count())
        return LB_ERR;
    text = list->item(index)->text().toStdWString();
    return int(text.size());
}

std::wstring CListBox::GetText(int index) const {
    std::wstring text;
    // On a bad index text stays empty, so the result looks the same as that of an empty row.
    GetText(index, text);
    return text;
}

int CListBox::GetTextLen(int index) const {
    std::wstring text;
    return GetText(index, text);
}

int CListBox::FindString(int start, std::wstring_view prefix) const {
    const QString wanted = toQ(prefix);
    return search(qobject_cast<QListWidget*>(widget()), start,
                  [&](const QString& item) { return item.startsWith(wanted, Qt::CaseInsensitive); });
}

int CListBox::FindStringExact(int start, std::wstring_view text) const {
    const QString wanted = toQ(text);
    return search(qobject_cast<QListWidget*>(widget()), start,
                  [&](const QString& item) { return item.compare(wanted, Qt::CaseInsensitive) == 0; });
}

int CListBox::SelectString(int start, std::wstring_view prefix) {
    const int index = FindString(start, prefix);
    // Without a match the present selection is left alone.
    if (index != LB_ERR)
        SetCurSel(index);
    return index;
}

int CListBox::SetItemData(int index, UINT_PTR data) {
    auto* list = qobject_cast<QListWidget*>(widget());
    if (!list || index < 0 || index >= list->count())
        return LB_ERR;
    list->item(index)->setData(Qt::UserRole, QVariant::fromValue<qulonglong>(data));
    return 0;
}

UINT_PTR CListBox::GetItemData(int index) const {
    auto* list = qobject_cast<QListWidget*>(widget());
    if (!list || index < 0 || index >= list->count())
        return UINT_PTR(LB_ERR);
    // A row without data gives 0. The error value above is LB_ERR cast to UINT_PTR, which stored
    // data could equal.
    return UINT_PTR(list->item(index)->data(Qt::UserRole).toULongLong());
}

int CListBox::GetSel(int index) const {
    auto* list = qobject_cast<QListWidget*>(widget());
    if (!list || index < 0 || index >= list->count())
        return LB_ERR;
    return list->item(index)->isSelected() ? 1 : 0;
}

int CListBox::SetSel(int index, bool select) {
    auto* list = qobject_cast<QListWidget*>(widget());
    if (!list || index >= list->count())
        return LB_ERR;
    ++m_quiet;
    for (int i = 0; i < list->count(); ++i) {
        // A negative index applies select to the whole list, so -1 with false deselects every row.
        if (index < 0 || i == index)
            list->item(i)->setSelected(select);
    }
    --m_quiet;
    return 0;
}

int CListBox::GetSelCount() const {
    auto* list = qobject_cast<QListWidget*>(widget());
    return list ? int(list->selectedItems().size()) : LB_ERR;
}

std::vector<int> CListBox::GetSelItems() const {
    std::vector<int> rows;
    if (auto* list = qobject_cast<QListWidget*>(widget())) {
        // Walking the rows gives the indices in ascending order, whatever order they were selected
        // in.
        for (int i = 0; i < list->count(); ++i) {
            if (list->item(i)->isSelected())
                rows.push_back(i);
        }
    }
    return rows;
}

} // namespace platform::ui
