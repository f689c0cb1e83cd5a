#pragma once

// The short-lived editors the grid list opens over a cell: an edit box that judges every keystroke
// by the cell's item, and a drop-down list of the item's values. Each ends on Enter, Esc, a chosen
// entry or the loss of the focus, reports to the list (GridEditEnd, code LVN_ENDLABELEDIT) and
// destroys and deletes itself.

#include "platform/ui/CComboBox.h"
#include "platform/ui/CEdit.h"
#include "platform/ui/CListCtrl.h"
#include "uictrls/GridData.h"

#include <functional>
#include <memory>

namespace HVXCMN {

// The end-of-edit record; text is null when the edit was cancelled.
struct GridEditEnd {
    platform::ui::NMHDR hdr;
    int row = 0;
    int column = 0;
    unsigned state = 0; // 1 from a drop-down
    const std::wstring* text = nullptr;
    int textLength = 0;
    int position = 0; // the drop-down's chosen position, -1 when none; 0 from an edit box
};

inline constexpr int kInPlaceEditorId = 10;

class ORVANTA_EXPORT HVXInPlaceEdit : public platform::ui::CEdit {
public:
    HVXInPlaceEdit(std::shared_ptr<IGridDataHost> host, unsigned row, unsigned column, std::wstring initialText);
    bool Create(const platform::ui::CRect& rect, platform::ui::CWnd* list);
    // Called with the editor when it is gone (the list forgets it).
    std::function<void(platform::ui::CWnd*)> onGone;
    // The list calls it on the editor's change notification: text that arrived other than by a
    // keystroke (pasted) is held to the rule typing is, and refused whole with a beep.
    void CheckChangedText();
    // A window shown beside the editor (a hint) that the editor owns: it goes when the editor goes.
    void adoptCompanion(std::unique_ptr<platform::ui::CWnd> window) { m_companion = std::move(window); }

protected:
    void OnChar(platform::ui::UINT ch, platform::ui::UINT repeat, platform::ui::UINT flags) override;
    void OnKillFocus(platform::ui::CWnd* next) override;
    void PostNcDestroy() override;

private:
    std::shared_ptr<IGridItem> item() const;

    unsigned m_row;
    unsigned m_column;
    std::wstring m_initialText;
    std::wstring m_accepted; // the text last let through
    bool m_restoring = false;
    bool cancelled = false;
    bool m_ended = false;
    std::shared_ptr<IGridDataHost> m_host;
    std::unique_ptr<platform::ui::CWnd> m_companion;
};

class ORVANTA_EXPORT HVXInPlaceComboBox : public platform::ui::CComboBox {
public:
    HVXInPlaceComboBox(unsigned row, unsigned column, int initialIndex, std::wstring initialText);
    bool Create(const platform::ui::CRect& rect, platform::ui::CWnd* list);
    // The list drops down: with an empty initial text the entry at initialIndex (else 0) is selected.
    void OnDropDown() override;
    std::function<void(platform::ui::CWnd*)> onGone;

protected:
    void OnChar(platform::ui::UINT ch, platform::ui::UINT repeat, platform::ui::UINT flags) override;
    void OnKillFocus(platform::ui::CWnd* next) override;
    void PostNcDestroy() override;
    void OnAttach() override;

private:
    unsigned m_row;
    unsigned m_column;
    int initialIndex;
    std::wstring m_initialText;
    bool cancelled = false;
    bool m_ended = false;
    QMetaObject::Connection m_activated;
};

} // namespace HVXCMN
