/*
 * Implements the two cell editors so that every ending takes one path. Enter, Esc and a chosen
 * entry merely give the focus to the parent list; the focus handler then reports the result
 * through sendEnd and destroys the window, and PostNcDestroy deletes the object. A cancelled edit
 * only sets a flag before the focus moves, which the focus handler turns into a null text. m_ended
 * keeps that handler from reporting twice. The edit box also looks its item up afresh for each
 * check, since the row may have gone in the meantime.
 */
#include "uictrls/HVXInPlaceEdit.h"

#include "platform/ui/MessageBox.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QWidget>

#include <algorithm>

namespace HVXCMN {

using namespace platform::ui;

namespace {

// The record lives on this stack frame and its text points at the caller's local string. That
// works because SendMessage returns only after the list has handled it; a handler that needs the
// text later must copy it. Without a parent nothing is reported.
void sendEnd(CWnd& editor, unsigned row, unsigned column, bool dropDown, const std::wstring* text, int length,
             int position) {
    CWnd* list = editor.GetParent();
    if (!list)
        return;
    GridEditEnd end;
    end.hdr.from = list;
    end.hdr.idFrom = kInPlaceEditorId;
    end.hdr.code = LVN_ENDLABELEDIT;
    end.row = int(row);
    end.column = int(column);
    end.state = dropDown ? 1 : 0;
    end.text = text;
    end.textLength = length;
    end.position = position;
    list->SendMessage(WM_NOTIFY, WPARAM(kInPlaceEditorId), reinterpret_cast<LPARAM>(&end));
}

void takeListFont(CWnd& editor, CWnd* list) {
    if (list && list->widget() && editor.widget())
        editor.widget()->setFont(list->widget()->font());
}

GridItemData candidateOf(const std::wstring& text) {
    return GridItemData{{text}, 0};
}

} // namespace

HVXInPlaceEdit::HVXInPlaceEdit(std::shared_ptr<IGridDataHost> host, unsigned row, unsigned column,
                               std::wstring initialText)
    : m_row(row), m_column(column), m_initialText(std::move(initialText)), m_host(std::move(host)) {}

bool HVXInPlaceEdit::Create(const CRect& rect, CWnd* list) {
    if (!CEdit::Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, rect, list, kInPlaceEditorId))
        return false;
    takeListFont(*this, list);
    // Set before SetWindowText, so that a change notification raised by the initial text finds it
    // already accepted and leaves it alone.
    m_accepted = m_initialText;
    SetWindowText(m_initialText);
    SetFocus();
    SetSel(0, -1);
    return true;
}

std::shared_ptr<IGridItem> HVXInPlaceEdit::item() const {
    return m_host ? gridItem(*m_host, m_row, m_column) : nullptr;
}

void HVXInPlaceEdit::OnChar(UINT ch, UINT repeat, UINT flags) {
    const std::wstring text = GetWindowText();
    // Enter ends the edit only if the text is not empty and passes validate with true, the same
    // check OnKillFocus makes. Otherwise it beeps and the editor stays open for correction,
    // whereas losing the focus some other way reverts the text.
    if (ch == VK_RETURN) {
        const std::shared_ptr<IGridItem> cell = item();
        if (!text.empty() && cell && cell->validate(candidateOf(text), true)) {
            if (CWnd* list = GetParent())
                list->SetFocus();
        } else {
            MessageBeep(MB_ICONEXCLAMATION);
        }
        return;
    }
    if (ch == VK_ESCAPE) {
        cancelled = true;
        // A row just added from the placeholder line goes again while its first cell is still empty.
        CWnd* list = GetParent();
        auto* lines = dynamic_cast<CListCtrl*>(list);
        // Rows count from 0, so in a list of five lines only row 4 passes this test. The row is
        // removed before the focus moves; OnKillFocus then asks for the item again and copes with
        // null.
        if (m_host && lines && lines->GetItemCount() == int(m_row) + 1 &&
            m_host->getNumPackets() <= m_host->maxPackets()) {
            const std::shared_ptr<IGridItem> first = gridItem(*m_host, m_row, 0);
            if (first && !first->isModified() && first->data().empty())
                m_host->deletePacket(m_row);
        }
        if (list)
            list->SetFocus();
        return;
    }
    // The text as it will read once the key has done its work.
    int start = 0;
    int end = 0;
    GetSel(start, end);
    // The clamps keep both substr calls below in range and the end from falling before the start.
    start = std::clamp(start, 0, int(text.size()));
    end = std::clamp(end, start, int(text.size()));
    // Backspace without a selection removes the character before the caret: with "125" and the
    // caret at 3, start becomes 2 and the candidate is "12". Typing 7 over the selected 2 gives
    // "175" instead.
    if (ch == VK_BACK && start == end && start > 0)
        --start;
    std::wstring candidate = text.substr(0, std::size_t(start));
    if (ch != VK_BACK)
        candidate.push_back(wchar_t(ch));
    candidate += text.substr(std::size_t(end));
    const std::shared_ptr<IGridItem> cell = item();
    // An empty candidate is let through so that the user can clear the box and start again;
    // leaving it empty counts as a cancel in OnKillFocus. Typing passes false to validate, the end
    // of the edit true.
    if (candidate.empty() || (cell && cell->validate(candidateOf(candidate), false))) {
        CEdit::OnChar(ch, repeat, flags);
        CWnd* list = GetParent();
        if (widget() && list && list->widget()) {
            const int wanted = QFontMetrics(widget()->font()).horizontalAdvance(
                                   QString::fromStdWString(candidate)) + 5;
            CRect box;
            GetWindowRect(&box);
            list->ScreenToClient(&box);
            CRect client;
            list->GetClientRect(&client);
            // The box only ever grows, and not past the list's right edge. With the box at 40, 60
            // wide, and a client width of 200, a wanted width of 75 is used as it is, while 190 is
            // cut to 160.
            if (wanted > box.Width()) {
                const int width = std::min(wanted, client.right - box.left);
                if (width > box.Width())
                    MoveWindow(box.left, box.top, width, box.Height());
            }
        }
        return;
    }
    MessageBeep(MB_ICONEXCLAMATION);
}

void HVXInPlaceEdit::CheckChangedText() {
    if (m_restoring || m_ended)
        return;
    const std::wstring text = GetWindowText();
    if (text == m_accepted)
        return;
    const std::shared_ptr<IGridItem> cell = item();
    if (text.empty() || !cell || cell->validate(candidateOf(text), false)) {
        m_accepted = text;
        return;
    }
    MessageBeep(MB_ICONEXCLAMATION);
    // Keeps a change notification raised by putting the old text back from starting this check
    // again.
    m_restoring = true;
    SetWindowText(m_accepted);
    SetSel(int(m_accepted.size()), int(m_accepted.size()));
    m_restoring = false;
}

void HVXInPlaceEdit::OnKillFocus(CWnd* next) {
    CEdit::OnKillFocus(next);
    if (m_ended)
        return;
    // Set before anything is sent, because the list's handler or DestroyWindow may cause another
    // loss of focus.
    m_ended = true;
    std::wstring text = GetWindowText();
    if (text.empty())
        cancelled = true;
    bool reverted = false;
    const std::shared_ptr<IGridItem> cell = item();
    // Text that fails the final check is replaced by the item's own first value, so the list is
    // told what the item already holds. The item's undo follows only after the list has had the
    // record.
    if (cell && !cell->validate(candidateOf(text), true)) {
        const GridItemData& current = cell->data();
        text = current.values.empty() ? std::wstring() : current.values.front();
        reverted = true;
    }
    sendEnd(*this, m_row, m_column, false, cancelled ? nullptr : &text, int(text.size()), 0);
    if (reverted && cell)
        cell->undo();
    DestroyWindow();
}

void HVXInPlaceEdit::PostNcDestroy() {
    if (m_companion) {
        m_companion->DestroyWindow();
        m_companion.reset();
    }
    // The callback runs while the object still exists, so the list can compare the pointer. The
    // deletion must stay last, and the editor must have been created with new.
    if (onGone)
        onGone(this);
    delete this;
}

HVXInPlaceComboBox::HVXInPlaceComboBox(unsigned row, unsigned column, int initialIndex, std::wstring initialText)
    : m_row(row), m_column(column), initialIndex(initialIndex), m_initialText(std::move(initialText)) {}

bool HVXInPlaceComboBox::Create(const CRect& rect, CWnd* list) {
    if (!CComboBox::Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | CBS_DROPDOWNLIST, rect, list,
                           kInPlaceEditorId))
        return false;
    takeListFont(*this, list);
    SetWindowText(m_initialText);
    SetFocus();
    return true;
}

void HVXInPlaceComboBox::OnAttach() {
    CComboBox::OnAttach();
    if (auto* combo = qobject_cast<QComboBox*>(widget())) {
        // Choosing an entry ends the edit with it.
        m_activated = QObject::connect(combo, &QComboBox::activated, combo, [this] {
            if (CWnd* list = GetParent())
                list->SetFocus();
        });
    }
}

void HVXInPlaceComboBox::OnDropDown() {
    // Index 4 in a list of four entries is out of range and selects entry 0. A non-empty initial
    // text leaves the selection as it is.
    if (m_initialText.empty())
        SetCurSel(initialIndex >= 0 && initialIndex < GetCount() ? initialIndex : 0);
}

void HVXInPlaceComboBox::OnChar(UINT ch, UINT repeat, UINT flags) {
    if (ch == VK_TAB) {
        MessageBeep(MB_ICONEXCLAMATION);
        return;
    }
    if (ch == VK_RETURN || ch == VK_ESCAPE) {
        // Must precede SetFocus, since OnKillFocus reads the flag.
        if (ch == VK_ESCAPE)
            cancelled = true;
        if (CWnd* list = GetParent())
            list->SetFocus();
        return;
    }
    CComboBox::OnChar(ch, repeat, flags);
}

void HVXInPlaceComboBox::OnKillFocus(CWnd* next) {
    CComboBox::OnKillFocus(next);
    if (m_ended)
        return;
    // The popup of the list takes the focus while it is open; the edit goes on.
    if (auto* combo = qobject_cast<QComboBox*>(widget()); combo && combo->view() && combo->view()->isVisible())
        return;
    m_ended = true;
    const std::wstring text = GetWindowText();
    sendEnd(*this, m_row, m_column, true, cancelled ? nullptr : &text, int(text.size()), GetCurSel());
    // The connected lambda captures this, so the connection is cut before the editor is deleted.
    QObject::disconnect(m_activated);
    DestroyWindow();
}

void HVXInPlaceComboBox::PostNcDestroy() {
    if (onGone)
        onGone(this);
    delete this;
}

} // namespace HVXCMN
