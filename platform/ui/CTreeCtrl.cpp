/*
 * Presents a QTreeWidget through handles that are the addresses of its items, so a handle is good
 * only until its item is deleted. Signals connected in OnAttach become notifications to the
 * parent. m_selected remembers the selection last reported, which supplies the old item of the
 * next change; deletions clear it first when its item is about to go. Top-level items have no
 * parent item in Qt, so insertion, counting and sibling steps use the invisible root in its place.
 */
#include "platform/ui/CTreeCtrl.h"

#include "platform/ui/DialogTemplate.h"

#include <QTreeWidget>

namespace platform::ui {

namespace {

QTreeWidgetItem* itemOf(HTREEITEM handle) {
    return reinterpret_cast<QTreeWidgetItem*>(handle);
}
HTREEITEM handleOf(QTreeWidgetItem* item) {
    return reinterpret_cast<HTREEITEM>(item);
}

// These values mark places, not items: no QTreeWidgetItem lives at such an address, so they must
// be ruled out before a handle is dereferenced.
bool special(HTREEITEM handle) {
    return handle == TVI_ROOT || handle == TVI_FIRST || handle == TVI_LAST || handle == TVI_SORT;
}

// Counts all descendants but not the item passed in. An item with two children, one of which has
// three of its own, gives 2 + 3 = 5.
int countItems(QTreeWidgetItem* parent) {
    int count = parent->childCount();
    for (int i = 0; i < parent->childCount(); ++i)
        count += countItems(parent->child(i));
    return count;
}

} // namespace

bool CTreeCtrl::Create(DWORD style, const CRect& rect, CWnd* parent, int id) {
    return CreateControl(ControlKind::TreeCtrl, style | WS_CHILD, {}, rect, parent, id);
}

void CTreeCtrl::OnAttach() {
    auto* tree = qobject_cast<QTreeWidget*>(widget());
    if (!tree)
        return;
    // Raised once the selection has changed, not when the current item moves (Qt moves it first), so
    // that a handler reading GetSelectedItem sees the new item.
    m_selected = GetSelectedItem();
    m_connections.push_back(QObject::connect(tree, &QTreeWidget::itemSelectionChanged, tree, [this] {
        // Qt can signal without the selected item being a different one; comparing with the last
        // reported handle drops such repeats.
        const HTREEITEM selected = GetSelectedItem();
        if (selected == m_selected)
            return;
        NMTREEVIEW change;
        change.itemOld = m_selected;
        change.itemNew = selected;
        // Stored before the parent is told, so a handler that selects another item starts a nested
        // change with the right old item.
        m_selected = selected;
        NotifyParent(change.hdr, TVN_SELCHANGED);
    }));
    m_connections.push_back(QObject::connect(tree, &QTreeWidget::itemClicked, tree, [this] {
        NMHDR click;
        NotifyParent(click, NM_CLICK);
    }));
    m_connections.push_back(QObject::connect(tree, &QTreeWidget::itemDoubleClicked, tree, [this] {
        NMHDR click;
        NotifyParent(click, NM_DBLCLK);
    }));
}

// The handlers capture this but hang on the tree widget, so they are disconnected in case the
// widget lives on. Clearing the list lets a later OnAttach start afresh.
void CTreeCtrl::OnDetach() {
    for (auto& connection : m_connections)
        QObject::disconnect(connection);
    m_connections.clear();
}

// The parent hears of the key first; the base class then handles it whatever the parent did.
void CTreeCtrl::OnKeyDown(UINT key, UINT repeat, UINT flags) {
    NMKEY notification;
    notification.wVKey = key;
    NotifyParent(notification.hdr, TVN_KEYDOWN);
    CWnd::OnKeyDown(key, repeat, flags);
}

HTREEITEM CTreeCtrl::InsertItem(std::wstring_view view, HTREEITEM parent, HTREEITEM after) {
    auto* tree = qobject_cast<QTreeWidget*>(widget());
    if (!tree)
        return nullptr;
    const QString text = QString::fromWCharArray(view.data(), qsizetype(view.size()));
    QTreeWidgetItem* parentItem =
        (!parent || parent == TVI_ROOT) ? tree->invisibleRootItem() : itemOf(parent);
    // Appending is the default: it serves TVI_LAST, a null handle and an item that is not a child
    // of this parent.
    int index = parentItem->childCount();
    if (after == TVI_FIRST) {
        index = 0;
    } else if (after == TVI_SORT) {
        // Finds the first sibling that sorts after the text, so equal texts keep their order of
        // insertion. Adding "bob" to "Anna", "Bob", "carl" passes the first two and stops at index
        // 2. This relies on the siblings already being sorted.
        for (int i = 0; i < parentItem->childCount(); ++i) {
            if (QString::compare(text, parentItem->child(i)->text(0), Qt::CaseInsensitive) < 0) {
                index = i;
                break;
            }
        }
    } else if (after && !special(after)) {
        const int at = parentItem->indexOfChild(itemOf(after));
        if (at >= 0)
            index = at + 1;
    }
    auto* item = new QTreeWidgetItem(QStringList{text});
    parentItem->insertChild(index, item);
    return handleOf(item);
}

bool CTreeCtrl::DeleteItem(HTREEITEM handle) {
    if (handle == TVI_ROOT)
        return DeleteAllItems();
    if (!handle || special(handle))
        return false;
    // The selection goes with the item: no notification names a deleted item as the old one.
    for (QTreeWidgetItem* item = itemOf(m_selected); item; item = item->parent()) {
        if (item == itemOf(handle)) {
            m_selected = nullptr;
            break;
        }
    }
    delete itemOf(handle);
    return true;
}

bool CTreeCtrl::DeleteAllItems() {
    auto* tree = qobject_cast<QTreeWidget*>(widget());
    if (!tree)
        return false;
    // Forgotten before the items are destroyed, so the next selection change reports a null old
    // item instead of a dead handle.
    m_selected = nullptr;
    tree->clear();
    return true;
}

std::wstring CTreeCtrl::GetItemText(HTREEITEM handle) const {
    return handle && !special(handle) ? itemOf(handle)->text(0).toStdWString() : std::wstring();
}

bool CTreeCtrl::SetItemText(HTREEITEM handle, std::wstring_view text) {
    if (!handle || special(handle))
        return false;
    itemOf(handle)->setText(0, QString::fromWCharArray(text.data(), qsizetype(text.size())));
    return true;
}

HTREEITEM CTreeCtrl::GetRootItem() const {
    auto* tree = qobject_cast<QTreeWidget*>(widget());
    return tree ? handleOf(tree->topLevelItem(0)) : nullptr;
}

// A top-level item gives null, not TVI_ROOT.
HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM handle) const {
    return handle && !special(handle) ? handleOf(itemOf(handle)->parent()) : nullptr;
}

// Null and TVI_ROOT both mean the top level, so a walk over the whole tree can start from either.
// An item without children gives null.
HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM handle) const {
    if (!handle || handle == TVI_ROOT)
        return GetRootItem();
    if (special(handle))
        return nullptr;
    return handleOf(itemOf(handle)->child(0));
}

HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM handle) const {
    auto* tree = qobject_cast<QTreeWidget*>(widget());
    if (!tree || !handle || special(handle))
        return nullptr;
    QTreeWidgetItem* item = itemOf(handle);
    QTreeWidgetItem* parent = item->parent() ? item->parent() : tree->invisibleRootItem();
    // Past the last sibling, child() gets an index out of range and returns null, which ends a
    // sibling loop.
    return handleOf(parent->child(parent->indexOfChild(item) + 1));
}

bool CTreeCtrl::ItemHasChildren(HTREEITEM handle) const {
    return handle && !special(handle) && itemOf(handle)->childCount() > 0;
}

HTREEITEM CTreeCtrl::GetSelectedItem() const {
    auto* tree = qobject_cast<QTreeWidget*>(widget());
    if (!tree)
        return nullptr;
    const auto selected = tree->selectedItems();
    return selected.isEmpty() ? nullptr : handleOf(selected.first());
}

bool CTreeCtrl::SelectItem(HTREEITEM handle) {
    auto* tree = qobject_cast<QTreeWidget*>(widget());
    if (!tree)
        return false;
    // Clearing needs both calls, as Qt keeps the current item apart from the selection. A special
    // handle clears just as null does.
    if (!handle || special(handle)) {
        tree->clearSelection();
        tree->setCurrentItem(nullptr);
        return true;
    }
    tree->setCurrentItem(itemOf(handle));
    // Making an item current does not select it in every selection mode, so it is selected
    // explicitly.
    itemOf(handle)->setSelected(true);
    return true;
}

bool CTreeCtrl::Expand(HTREEITEM handle, UINT code) {
    if (!handle || special(handle))
        return false;
    QTreeWidgetItem* item = itemOf(handle);
    // Only the low two bits choose the action, so higher flag bits are ignored: 0x12 & 0x3 is 2,
    // which expands. A result of 0 names no action and returns false.
    switch (code & 0x3) {
    case TVE_EXPAND:
        item->setExpanded(true);
        break;
    case TVE_COLLAPSE:
        item->setExpanded(false);
        break;
    case TVE_TOGGLE:
        item->setExpanded(!item->isExpanded());
        break;
    default:
        return false;
    }
    return true;
}

bool CTreeCtrl::EnsureVisible(HTREEITEM handle) {
    auto* tree = qobject_cast<QTreeWidget*>(widget());
    if (!tree || !handle || special(handle))
        return false;
    tree->scrollToItem(itemOf(handle));
    return true;
}

bool CTreeCtrl::SetItemData(HTREEITEM handle, UINT_PTR data) {
    if (!handle || special(handle))
        return false;
    // Kept as an unsigned 64-bit number in the item's user role. An item that never had data set
    // reads back as 0, the same as a stored 0.
    itemOf(handle)->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(data));
    return true;
}

UINT_PTR CTreeCtrl::GetItemData(HTREEITEM handle) const {
    return handle && !special(handle) ? UINT_PTR(itemOf(handle)->data(0, Qt::UserRole).toULongLong()) : 0;
}

UINT CTreeCtrl::GetCount() const {
    auto* tree = qobject_cast<QTreeWidget*>(widget());
    return tree ? UINT(countItems(tree->invisibleRootItem())) : 0;
}

} // namespace platform::ui
