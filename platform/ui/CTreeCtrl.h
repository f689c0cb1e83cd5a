#pragma once

// A tree control. Items are reached by handle (HTREEITEM); TVI_SORT inserts in order without regard to
// case. Sends TVN_SELCHANGED when the selection has changed (also when the program changes it; the
// handler's GetSelectedItem is the new item), NM_CLICK, NM_DBLCLK and TVN_KEYDOWN.

#include "platform/ui/CWnd.h"

namespace platform::ui {

struct TreeItem; // never defined
using HTREEITEM = TreeItem*;

inline const HTREEITEM TVI_ROOT = reinterpret_cast<HTREEITEM>(std::intptr_t(-0x10000));
inline const HTREEITEM TVI_FIRST = reinterpret_cast<HTREEITEM>(std::intptr_t(-0x0FFFF));
inline const HTREEITEM TVI_LAST = reinterpret_cast<HTREEITEM>(std::intptr_t(-0x0FFFE));
inline const HTREEITEM TVI_SORT = reinterpret_cast<HTREEITEM>(std::intptr_t(-0x0FFFD));

constexpr UINT TVE_COLLAPSE = 0x1;
constexpr UINT TVE_EXPAND = 0x2;
constexpr UINT TVE_TOGGLE = 0x3;

class ORVANTA_EXPORT CTreeCtrl : public CWnd {
public:
    bool Create(DWORD style, const CRect& rect, CWnd* parent, int id);

    HTREEITEM InsertItem(std::wstring_view text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST);
    bool DeleteItem(HTREEITEM item);
    bool DeleteAllItems();
    std::wstring GetItemText(HTREEITEM item) const;
    bool SetItemText(HTREEITEM item, std::wstring_view text);
    HTREEITEM GetRootItem() const;
    HTREEITEM GetParentItem(HTREEITEM item) const;
    HTREEITEM GetChildItem(HTREEITEM item) const;
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const;
    bool ItemHasChildren(HTREEITEM item) const;
    HTREEITEM GetSelectedItem() const;
    bool SelectItem(HTREEITEM item); // null clears
    bool Expand(HTREEITEM item, UINT code);
    bool EnsureVisible(HTREEITEM item);
    bool SetItemData(HTREEITEM item, UINT_PTR data);
    UINT_PTR GetItemData(HTREEITEM item) const;
    UINT GetCount() const;

protected:
    void OnAttach() override;
    void OnDetach() override;
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;

private:
    std::vector<QMetaObject::Connection> m_connections;
    HTREEITEM m_selected = nullptr; // as the last TVN_SELCHANGED reported it
};

} // namespace platform::ui
