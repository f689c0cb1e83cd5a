/*
 * An editable list of temperatures in which the last row normally invites the user to add another.
 * The list opens a CTemperatureEdit over a cell; when that loses the focus it sends its text back
 * as an end-of-edit notification, and only OnEndEdit decides whether the row changes. Text stays
 * in the unit the user types, while lookups and the result of Temperatures are in Celsius. At most
 * kMaxRows rows exist, and a list full of temperatures has no add row. The list keeps its own
 * focused row in m_focused, so every move has to go through SetFocusedRow.
 */
#include "minilxgui/service/CTemperatureList.h"

#include "minilx/driver/C_Viscometer.h"
#include "minilxgui/ModuleResources.h"
#include "platform/system/UserNumbers.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/MessageBox.h"
#include "utilities/ConvertToCelsius.h"
#include "viscocommon/InvalidException.h"

#include <QHeaderView>
#include <QTreeWidget>

#include <algorithm>
#include <mutex>

namespace MINI_LX {

namespace ui = platform::ui;

namespace {

// Item data that marks the add row. Rows are told apart by this and not by their text, which
// depends on the language.
constexpr ui::UINT_PTR kAddRowData = 1;

bool ctrlDown() {
    // GetKeyState sets the high bit while the key is down, which makes the short negative.
    return ui::GetKeyState(ui::VK_CONTROL) < 0;
}

} // namespace

// ---- CTemperatureEdit ----

CTemperatureEdit::CTemperatureEdit(int row, int column, std::wstring initialText, bool celsius)
    : CNumEdit(2, 2, -40.001, celsius ? 20.001 : 68.001), m_row(row), m_column(column), m_celsius(celsius),
      m_initialText(std::move(initialText)) {}

CTemperatureEdit::~CTemperatureEdit() = default;

// The constructor's limits lie 0.001 outside these, so that the end values themselves can be
// typed. The lower end is the same number in both units, and 68 °F is 20 °C.
std::wstring CTemperatureEdit::HintText() const {
    return std::to_wstring(-40) + L" ... " + std::to_wstring(m_celsius ? 20 : 68);
}

bool CTemperatureEdit::Create(const ui::CRect& cell, ui::CWnd* list) {
    if (!CNumEdit::Create(ui::WS_CHILD | ui::WS_VISIBLE | ui::WS_BORDER | ui::ES_AUTOHSCROLL, cell, list, kId))
        return false;
    // The hint is a box of the cell's height, 17 pixels below it. It is a child of the list and
    // not of the editor, so the editor has to destroy it when it ends. If it cannot be made,
    // editing goes on without it.
    const ui::CRect hintRect(cell.left + 7, cell.top + 17, cell.right - 1, cell.bottom + 17);
    m_hint = std::make_unique<ui::CStatic>();
    if (m_hint->Create(HintText(), ui::WS_CHILD | ui::WS_VISIBLE | ui::WS_BORDER | ui::SS_CENTER, hintRect, list,
                       kHintId) &&
        list->widget() && m_hint->widget())
        m_hint->widget()->setFont(list->widget()->font());
    if (list->widget() && widget())
        widget()->setFont(list->widget()->font());
    SetWindowText(m_initialText);
    SetFocus();
    // With everything selected, the first key typed replaces the old temperature.
    SetSel(0, -1);
    return true;
}

void CTemperatureEdit::OnChar(ui::UINT ch, ui::UINT repeat, ui::UINT flags) {
    if (ch == ui::VK_ESCAPE) {
        // Must be set before the focus moves: losing the focus is what ends the edit, and
        // OnKillFocus reads this flag. By the time SetFocus returns the editor may already be
        // deleted, so nothing here may use a member afterwards.
        m_cancelled = true;
        if (ui::CWnd* list = GetParent())
            list->SetFocus();
        return;
    }
    if (ch == ui::VK_RETURN) {
        // Empty text is not accepted on Return; the editor beeps and stays open. Otherwise Return,
        // like a click elsewhere, ends the edit by moving the focus.
        if (GetWindowText().empty())
            ui::MessageBeep(ui::MB_ICONEXCLAMATION);
        else if (ui::CWnd* list = GetParent())
            list->SetFocus();
        return;
    }
    CNumEdit::OnChar(ch, repeat, flags);
}

void CTemperatureEdit::OnKillFocus(ui::CWnd* next) {
    CNumEdit::OnKillFocus(next);
    // The notification can open a message box and DestroyWindow can move the focus, so this may be
    // entered again. The flag makes sure that the list is told once and the window destroyed once.
    if (m_ended)
        return;
    m_ended = true;
    const std::wstring text = GetWindowText();
    const bool cancelled = m_cancelled || text.empty();
    if (ui::CWnd* list = GetParent()) {
        TemperatureEditEnd end;
        end.hdr.from = list;
        end.hdr.idFrom = CTemperatureList::kId;
        end.hdr.code = ui::LVN_ENDLABELEDIT;
        end.row = m_row;
        end.column = 0;
        // A null text means that the edit was cancelled or left empty. The pointer refers to a
        // local string, which is enough because SendMessage returns only after the list has
        // handled it.
        end.text = cancelled ? nullptr : &text;
        end.textLength = cancelled ? 0 : int(text.size());
        list->SendMessage(ui::WM_NOTIFY, ui::WPARAM(CTemperatureList::kId), reinterpret_cast<ui::LPARAM>(&end));
    }
    if (m_hint)
        m_hint->DestroyWindow();
    // The list forgets the editor before it is gone (its parent link goes with the window).
    if (auto* list = dynamic_cast<CTemperatureList*>(GetParent()); list && list->m_editor == this)
        list->m_editor = nullptr;
    // Leads to PostNcDestroy, which deletes this object, so it has to stay the last statement.
    DestroyWindow();
}

// The editor owns itself once its window exists, so it must be made with new, as EditRow does.
void CTemperatureEdit::PostNcDestroy() {
    delete this;
}

// ---- CTemperatureList ----

CTemperatureList::CTemperatureList(C_Viscometer& instrument) : m_instrument(instrument) {
    {
        // The data lock is taken before the tube's. The unit is read once and holds for the life
        // of the list, so rows never mix units.
        std::lock_guard lock(instrument.Data());
        std::lock_guard tube(instrument.Data().tube);
        m_celsius = instrument.Data().tube.celsius;
    }
    onNotify(kId, ui::LVN_ENDLABELEDIT, [this](ui::NMHDR& header, ui::LRESULT& result) {
        OnEndEdit(reinterpret_cast<const TemperatureEditEnd&>(header));
        result = 0; // only OnEndEdit changes the row
    });
}

CTemperatureList::~CTemperatureList() {
    if (m_editor) {
        // Its window goes with ours; nobody else would delete it.
        CTemperatureEdit* editor = m_editor;
        m_editor = nullptr;
        delete editor;
    }
}

bool CTemperatureList::Create(const ui::CRect& rect, ui::CWnd* parent, int id) {
    return ui::CListCtrl::Create(ui::WS_CHILD | ui::WS_VISIBLE | ui::WS_BORDER | ui::WS_TABSTOP | ui::LVS_REPORT |
                                     ui::LVS_SINGLESEL,
                                 rect, parent, id);
}

bool CTemperatureList::IsAddRow(int row) const {
    return row >= 0 && row < GetItemCount() && GetItemData(row) == kAddRowData;
}

void CTemperatureList::AppendAddRow() {
    const int row = InsertItem(GetItemCount(), ModuleString(kStrAdd));
    if (row >= 0)
        SetItemData(row, kAddRowData);
}

double CTemperatureList::ToCelsius(double typed) const {
    return m_celsius ? typed : HVXCMN::ConvertToCelsius()(typed);
}

// Rows whose text is not a number, such as an inserted row left blank, are skipped. Order and
// duplicates are kept.
std::vector<double> CTemperatureList::Temperatures() const {
    // A full list has no add row: its last temperature is shown, so it is trained too.
    std::vector<double> temperatures;
    for (int row = 0; row < GetItemCount(); ++row) {
        double typed = 0;
        if (!IsAddRow(row) && platform::numbers::fromUserText(GetItemText(row, 0), typed))
            temperatures.push_back(ToCelsius(typed));
    }
    return temperatures;
}

void CTemperatureList::SetFocusedRow(int row) {
    if (GetItemCount() == 0)
        return;
    // Callers may pass any row: Up on row 0 asks for -1 and stays at 0, and with 5 rows a page
    // down from row 3 to 13 ends at 4. The old row is checked separately, since a deletion may
    // have left it past the end.
    row = std::clamp(row, 0, GetItemCount() - 1);
    if (m_focused >= 0 && m_focused < GetItemCount())
        SetItemState(m_focused, 0, ui::LVIS_FOCUSED);
    m_focused = row;
    SetItemState(row, ui::LVIS_FOCUSED, ui::LVIS_FOCUSED);
    EnsureVisible(row, false);
}

void CTemperatureList::EditRow(int row) {
    auto* tree = qobject_cast<QTreeWidget*>(widget());
    if (!tree || row < 0 || row >= GetItemCount() || !EnsureVisible(row, false))
        return;
    QTreeWidgetItem* item = tree->topLevelItem(row);
    tree->scrollToItem(item);
    QRect cell = tree->visualItemRect(item);
    cell.setLeft(tree->header()->sectionViewportPosition(0));
    cell.setWidth(tree->columnWidth(0));
    if (cell.right() > tree->viewport()->width())
        cell.setRight(tree->viewport()->width());
    // The item's rectangle is relative to the viewport, but the editor is a child of the tree
    // itself. Mapping it adds the offset of the header; without that the editor would sit too
    // high.
    const QPoint topLeft = tree->viewport()->mapTo(tree, cell.topLeft());
    const ui::CRect rect(topLeft.x(), topLeft.y(), topLeft.x() + cell.width(), topLeft.y() + cell.height());
    // The last row starts blank, so that the add row's prompt is not offered as a temperature.
    const std::wstring initial = row == GetItemCount() - 1 ? std::wstring() : GetItemText(row, 0);
    try {
        auto* editor = new CTemperatureEdit(row, 0, initial, m_celsius);
        // Set before Create, which already gives the editor the focus: from then on it can end,
        // and it clears this pointer only if it finds itself there.
        m_editor = editor;
        if (!editor->Create(rect, this)) {
            m_editor = nullptr;
            delete editor;
        }
    } catch (const InvalidException&) {
        m_editor = nullptr;
    }
}

// Each early return leaves the row as it was: on a cancelled edit, a row that no longer exists,
// text that is no number, or a temperature for which the instrument has no offset.
void CTemperatureList::OnEndEdit(const TemperatureEditEnd& end) {
    if (!end.text || end.row < 0 || end.row >= GetItemCount())
        return;
    double typed = 0;
    if (!platform::numbers::fromUserText(*end.text, typed))
        return;
    // The instrument's offsets and training records are kept in degrees Celsius.
    const double celsius = ToCelsius(typed);
    if (m_instrument.GetTemperatureOffset(m_instrument.TemperatureToOffsetIndex(celsius)) == ViscometerData::kNoOffset) {
        ui::AfxMessageBox(ModuleString(kStrNotCalibrated));
        return;
    }
    // Taken before the row changes. When the add row of a 4-row list is filled in, row 3 becomes a
    // temperature, a new add row follows as row 4 and gets the focus. With kMaxRows rows the add
    // row just turns into the last temperature.
    const int rows = GetItemCount();
    const bool wasLast = end.row == rows - 1;
    SetItemText(end.row, 0, *end.text);
    SetItemData(end.row, 0);
    SetItemText(end.row, 1, ModuleString(m_instrument.IsSensorLearnedAt(celsius) ? kStrYes : kStrNo));
    SetItemText(end.row, 2, ModuleString(m_instrument.IsSensorAdjustedAt(celsius) ? kStrYes : kStrNo));
    if (rows < kMaxRows && wasLast && !end.text->empty()) {
        AppendAddRow();
        SetFocusedRow(GetItemCount() - 1);
    }
}

void CTemperatureList::InsertRow() {
    // Inserted rows count against the same ten as typed ones.
    const int last = GetItemCount() - 1;
    // The add row does not count as a temperature: ten rows ending in the add row hold nine, so
    // one more may go in, whereas ten temperatures refuse it. Nothing is inserted at the last row
    // either, since typing there already adds.
    const int temperatures = IsAddRow(last) ? last : last + 1;
    if (m_focused >= last || temperatures >= kMaxRows) {
        ui::MessageBeep(ui::MB_ICONEXCLAMATION);
        return;
    }
    const int row = InsertItem(m_focused, L"");
    if (row < 0)
        return;
    if (temperatures + 1 == kMaxRows)
        DeleteItem(GetItemCount() - 1); // the tenth takes the add row's place
    SetFocusedRow(row);
    EditRow(row);
}

void CTemperatureList::DeleteRow() {
    const int last = GetItemCount() - 1;
    if (m_focused < last) {
        DeleteItem(m_focused);
        // Only a list that was full of temperatures lacks an add row here. Ten rows that ended in
        // one also shrink to nine but still have it, hence the second test.
        if (GetItemCount() == kMaxRows - 1 && !IsAddRow(GetItemCount() - 1)) {
            AppendAddRow();
            EnsureVisible(GetItemCount() - 1, false);
        }
        // The index stays, so the focus lands on the row that moved up into the gap.
        SetFocusedRow(m_focused);
    } else if (m_focused == kMaxRows - 1) {
        SetItemText(m_focused, 0, ModuleString(kStrAdd));
        SetItemText(m_focused, 1, L"");
        SetItemText(m_focused, 2, L"");
        SetItemData(m_focused, kAddRowData);
    } else {
        ui::MessageBeep(ui::MB_ICONEXCLAMATION);
    }
}

bool CTemperatureList::HandleKey(ui::UINT key) {
    const int last = GetItemCount() - 1;
    // At least one, so that the page keys still move when not even one row fits.
    const int page = std::max(1, GetCountPerPage());
    switch (key) {
    case ui::VK_UP:
    case ui::VK_LEFT: SetFocusedRow(m_focused - 1); return true;
    case ui::VK_DOWN:
    case ui::VK_RIGHT: SetFocusedRow(m_focused + 1); return true;
    case ui::VK_PRIOR: SetFocusedRow(m_focused - page); return true;
    case ui::VK_NEXT: SetFocusedRow(m_focused + page); return true;
    case ui::VK_HOME: SetFocusedRow(0); return true;
    case ui::VK_END: SetFocusedRow(last); return true;
    case ui::VK_RETURN: EditRow(m_focused); return true;
    case ui::VK_INSERT: InsertRow(); return true;
    case ui::VK_DELETE: DeleteRow(); return true;
    default: return false;
    }
}

bool CTemperatureList::PreTranslateMessage(ui::MSG& msg) {
    const bool own = msg.hwnd == GetSafeHwnd();
    if (msg.message == ui::WM_LBUTTONDOWN && own) {
        // The casts to short keep the sign of coordinates left of or above the list.
        const ui::CPoint point(short(ui::LOWORD(ui::UINT_PTR(msg.lParam))), short(ui::HIWORD(ui::UINT_PTR(msg.lParam))));
        const int row = HitTest(point);
        if (row < 0)
            return false;
        // Worked out before SetFocusedRow changes m_focused. The first click on a row only selects
        // it and a second one edits it, while the last row opens at once.
        const bool edit = row == m_focused || row == GetItemCount() - 1;
        SetFocusedRow(row);
        if (!edit)
            return false;
        // Takes the focus from an editor that is still open, which ends that edit before EditRow
        // opens the next.
        SetFocus();
        EditRow(row);
        return true;
    }
    if (msg.message != ui::WM_KEYDOWN)
        return ListControl::PreTranslateMessage(msg);
    const ui::UINT key = ui::UINT(msg.wParam);
    ui::CWnd* target = ui::CWnd::FromHandle(msg.hwnd);
    const bool toEditor = m_editor && target == m_editor;
    if ((key == ui::VK_RETURN && own) || ((key == ui::VK_RETURN || key == ui::VK_ESCAPE) && toEditor)) {
        // Straight to the editor or the list, never to dialog navigation. The list's own Escape
        // (no edit to end) goes on to the window, which closes on it as on Cancel.
        if (own)
            return HandleKey(key);
        // Goes to the editor's OnChar, which may end the edit and delete the editor, so target is
        // not used after this.
        target->SendMessage(ui::WM_CHAR, key, 1);
        return true;
    }
    // Without this, Delete typed in the editor could be taken for a command to the list or the
    // dialog.
    if (toEditor && (key == ui::VK_DELETE || ctrlDown()))
        return false; // the editor's own
    if (!own)
        return ListControl::PreTranslateMessage(msg);
    return HandleKey(key);
}

void CTemperatureList::OnSetFocus(ui::CWnd* previous) {
    ListControl::OnSetFocus(previous);
    if (m_focused >= 0 && m_focused < GetItemCount()) {
        SetItemState(m_focused, ui::LVIS_FOCUSED, ui::LVIS_FOCUSED);
        // Shows the row after the focused one as well, as far as there is one.
        EnsureVisible(std::min(m_focused + 1, GetItemCount() - 1), false);
    }
}

void CTemperatureList::OnKillFocus(ui::CWnd* next) {
    ListControl::OnKillFocus(next);
    // Only the mark is removed. m_focused keeps the row, and OnSetFocus marks it again.
    if (m_focused >= 0 && m_focused < GetItemCount())
        SetItemState(m_focused, 0, ui::LVIS_FOCUSED);
}

} // namespace MINI_LX
