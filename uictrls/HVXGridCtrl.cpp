/*
 * Builds and runs the grid editor window: a toolbar on top, the list of cells in the middle and a
 * help pane below, all fed from one data host. The host holds the rows; the list's lines are a
 * copy of their texts, rebuilt by LoadDataFromHost and patched when a cell is undone. Toolbar
 * buttons send WM_COMMAND to the grid, which calls the list for copy and paste and turns save,
 * undo and defaults into the same kGrid messages the list sends. After such an action
 * updateCommandState works out again which buttons are enabled.
 */
#include "uictrls/HVXGridCtrl.h"

#include "platform/ui/CWaitCursor.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/MessageBox.h"
#include "utilities/HVXException.h"

#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>

namespace HVXCMN {

using namespace platform::ui;

namespace {

constexpr unsigned kStringEmptyItem = 201;
constexpr unsigned kStringCopyHint = 204;
// Pixels left above and below the buttons, before the first one and between neighbours.
constexpr int kButtonGap = 2;

// "status text\nlabel": the label names the button, the status text becomes its tip.
std::pair<std::wstring, std::wstring> labelAndTip(UINT command) {
    // For example "Save the rows\nSave" gives the label "Save" and the tip "Save the rows"; a text
    // without a line break serves as both.
    const std::wstring text = uictrlsString(command);
    const auto cut = text.find(L'\n');
    if (cut == std::wstring::npos)
        return {text, text};
    return {text.substr(cut + 1), text.substr(0, cut)};
}

} // namespace

// --- Toolbar ---

bool HVXGridToolbar::Create(CWnd* owner, bool copyPaste, bool defaults) {
    m_owner = owner;
    if (!CreateControl(ControlKind::Custom, WS_CHILD | WS_VISIBLE, {}, CRect(0, 0, 10, 10), owner, kId))
        return false;
    // Save and Undo are on every toolbar, the others only if the host allowed them when the grid
    // was created. button() returns null for those left out.
    std::vector<UINT> wanted{kCmdSave, kCmdUndo};
    if (copyPaste) {
        wanted.push_back(kCmdCopy);
        wanted.push_back(kCmdPaste);
    }
    if (defaults)
        wanted.push_back(kCmdDefaults);
    int x = kButtonGap;
    for (UINT command : wanted) {
        auto button = std::make_unique<CButton>();
        const auto [label, tip] = labelAndTip(command);
        // The label's width plus 16 pixels of padding. A label 40 pixels wide gives a button of 56
        // at x = 2, so the next one starts at 2 + 56 + 2 = 60.
        const int width = QFontMetrics(widget()->font()).horizontalAdvance(QString::fromStdWString(label)) + 16;
        if (!button->Create(label, WS_CHILD | WS_VISIBLE, CRect(x, kButtonGap, x + width, kButtonGap + 24), this,
                            int(command)))
            return false;
        button->widget()->setToolTip(QString::fromStdWString(tip));
        // Clicking a button must not pull the focus out of the list or an open in-place editor.
        button->widget()->setFocusPolicy(Qt::NoFocus);
        x += width + kButtonGap;
        m_buttons.emplace_back(command, std::move(button));
    }
    return true;
}

int HVXGridToolbar::heightNeeded() const {
    // The fixed button height plus a gap above and below: 24 + 2 * 2 = 28.
    return 24 + 2 * kButtonGap;
}

CButton* HVXGridToolbar::button(UINT command) const {
    for (const auto& [id, button] : m_buttons)
        if (id == command)
            return button.get();
    return nullptr;
}

std::vector<UINT> HVXGridToolbar::commands() const {
    std::vector<UINT> ids;
    for (const auto& entry : m_buttons)
        ids.push_back(entry.first);
    return ids;
}

bool HVXGridToolbar::OnCommand(WPARAM wParam, LPARAM lParam) {
    // The buttons are children of the toolbar, so their commands arrive here first and are passed
    // unchanged to the grid, whose OnCommand carries them out.
    if (m_owner)
        m_owner->SendMessage(WM_COMMAND, wParam, lParam);
    return true;
}

// --- Help pane ---

bool HVXGridCtrlHelp::Create(const CRect& rect, CWnd* parent) {
    return CEdit::Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_MULTILINE | ES_READONLY, rect, parent, kId);
}

void HVXGridCtrlHelp::show(const std::wstring& title, const std::wstring& rest) {
    // Bold text needs the Qt text widget; with any other widget the title and the rest are set as
    // plain text on separate lines.
    auto* pane = qobject_cast<QPlainTextEdit*>(widget());
    if (!pane) {
        SetWindowText(title.empty() ? rest : title + L"\r\n" + rest);
        return;
    }
    pane->clear();
    QTextCursor cursor(pane->document());
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    QTextCharFormat normal;
    normal.setFontWeight(QFont::Normal);
    if (!title.empty()) {
        cursor.insertText(QString::fromStdWString(title), bold);
        // The line break is inserted in the normal format, so the bold ends with the title.
        cursor.insertText(QStringLiteral("\n"), normal);
    }
    cursor.insertText(QString::fromStdWString(rest), normal);
    // Brings the pane back to the top, so a long text is read from its title on.
    pane->moveCursor(QTextCursor::Start);
}

// --- Grid ---

const std::wstring HVXGridCtrl::HVXGRIDCTRL_CLASSNAME = L"HVXGridCtrl";

// The list and the help pane are built from m_host, not from the parameter, which is already empty
// after the move.
HVXGridCtrl::HVXGridCtrl(std::shared_ptr<IGridDataHost> host, std::shared_ptr<IGridDataDialog> saveDialog,
                         std::shared_ptr<IGridDataDialog> loadDialog)
    : m_host(std::move(host)), m_saveDialog(std::move(saveDialog)), m_loadDialog(std::move(loadDialog)),
      m_list(m_host), m_help(m_host) {
    // Moving the current cell changes both the help text and whether Undo applies, so both are
    // refreshed. The handlers below likewise update the buttons after their action, so the methods
    // they call need not do it themselves.
    onMessage(kGridHelpUpdate, [this](WPARAM, LPARAM) -> LRESULT {
        UpdateGridCtrlHelp();
        updateCommandState();
        return 0;
    });
    onMessage(kGridSave, [this](WPARAM, LPARAM) -> LRESULT {
        OnSaveGridData();
        updateCommandState();
        return 0;
    });
    onMessage(kGridUndo, [this](WPARAM, LPARAM) -> LRESULT {
        OnUndoGridItemData();
        updateCommandState();
        return 0;
    });
    onMessage(kGridDefaults, [this](WPARAM, LPARAM) -> LRESULT {
        OnRestoreDefaultData();
        updateCommandState();
        return 0;
    });
}

HVXGridCtrl::~HVXGridCtrl() = default;

unsigned HVXGridCtrl::columnCount() const {
    return unsigned(m_host->columnHeaders().size());
}

bool HVXGridCtrl::create(DWORD style, const CRect& rect, CWnd* parent, unsigned id) {
    // Asked before any window exists, so declining leaves nothing to take down. InsertData reads
    // the chosen name later.
    if (m_loadDialog && !m_loadDialog->show())
        return false;
    if (!CreateControl(ControlKind::Custom, style | WS_CHILD, {}, rect, parent, int(id)))
        return false;
    widget()->setObjectName(QString::fromStdWString(HVXGRIDCTRL_CLASSNAME));
    CRect client;
    GetClientRect(&client);
    if (!m_toolbar.Create(this, m_host->allowCopyPaste(), m_host->allowDefaults()))
        return false;
    const int toolbarHeight = m_toolbar.heightNeeded();
    m_toolbar.MoveWindow(client.left, client.top, client.Width(), toolbarHeight);
    if (!m_help.Create(CRect(client.left, client.bottom - kHelpHeight, client.right, client.bottom - 2), this))
        return false;
    if (!m_list.Create(CRect(client.left, toolbarHeight, client.right, client.bottom - kHelpHeight), this, kListId))
        return false;
    const std::vector<std::wstring>& headers = m_host->columnHeaders();
    // A host without columns gets an empty list rather than a division by zero.
    const int width = headers.empty() ? 0 : client.Width() / int(headers.size());
    for (std::size_t c = 0; c < headers.size(); ++c)
        m_list.InsertColumn(int(c), headers[c], LVCFMT_LEFT, width);
    // Comes after the columns, because filling a line sets the text of cells beyond the first
    // column. The button states follow last, since they are judged from the loaded items.
    InsertData(true);
    updateCommandState();
    return true;
}

void HVXGridCtrl::refresh(bool newDataSet) {
    InsertData(newDataSet);
    Invalidate(true);
    updateCommandState();
}

void HVXGridCtrl::InsertData(bool newDataSet) {
    CWaitCursor wait;
    // Without dialogs the flag decides whether the host first creates a new data set; false keeps
    // the host's rows and only reads them again.
    if (!m_saveDialog && !m_loadDialog) {
        if (newDataSet)
            m_host->createDataSet(std::wstring());
        LoadDataFromHost();
    } else if (m_loadDialog) {
        m_host->createDataSet(m_loadDialog->dataSetName());
        LoadDataFromHost();
    }
    // Scrolls to the end, where the placeholder line stands if there is one. An empty list has no
    // last line to show.
    if (m_list.GetItemCount() > 0)
        m_list.EnsureVisible(m_list.GetItemCount() - 1, false);
}

// Rebuilds all lines so that line r shows host row r. A null packet still gets its line, with
// empty text, because skipping it would shift the rows after it. The first column's text goes in
// with InsertItem, the others with SetItemText, hence the inner loop from 1.
void HVXGridCtrl::LoadDataFromHost() {
    m_list.DeleteAllItems();
    const unsigned rows = m_host->getNumPackets();
    for (unsigned r = 0; r < rows; ++r) {
        const std::shared_ptr<GridPacket> packet = m_host->getGridPacket(r);
        const std::wstring first = packet && !packet->items.empty() && packet->items[0]
                                       ? packet->items[0]->data().text()
                                       : std::wstring();
        const int line = m_list.InsertItem(int(r), first);
        if (!packet || line < 0)
            continue;
        for (std::size_t c = 1; c < packet->items.size(); ++c)
            if (packet->items[c])
                m_list.SetItemText(line, int(c), packet->items[c]->data().text());
    }
    if (rows < m_host->maxPackets() && !m_host->immutableNumPackets())
        m_list.InsertItem(int(rows), uictrlsString(kStringNewItem));
    // The new data may have fewer lines: a current row of 4 in a list of 3 lines becomes 2, and an
    // empty list resets it to 0.
    if (m_list.currentRow >= unsigned(m_list.GetItemCount()))
        m_list.currentRow = m_list.GetItemCount() > 0 ? unsigned(m_list.GetItemCount() - 1) : 0;
}

void HVXGridCtrl::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    // Sizing can happen while create is still at work. The list is the last of the three children
    // to be made, so once its window exists the toolbar and the help pane do too.
    if (!m_list.IsWindow())
        return;
    const int toolbarHeight = m_toolbar.heightNeeded();
    m_toolbar.MoveWindow(0, 0, cx, toolbarHeight);
    // A window lower than the toolbar and help pane together would give a negative height, so the
    // list shrinks to 0 instead.
    m_list.MoveWindow(0, toolbarHeight, cx, std::max(0, cy - toolbarHeight - kHelpHeight));
    m_help.MoveWindow(0, cy - kHelpHeight, cx, kHelpHeight);
    const unsigned columns = columnCount();
    if (columns > 0) {
        // One pixel is held back before dividing: 401 with 4 columns gives 100 each. A cx of 0
        // with one column would give -1, which is raised to 0.
        const int width = std::max(0, (cx - 1) / int(columns));
        for (unsigned c = 0; c < columns; ++c)
            m_list.SetColumnWidth(int(c), width);
    }
    Invalidate(true);
}

void HVXGridCtrl::OnSetFocus(CWnd* previous) {
    CWnd::OnSetFocus(previous);
    // The grid itself handles no keys, so the focus goes straight on to the list.
    if (m_list.IsWindow())
        m_list.SetFocus();
}

bool HVXGridCtrl::OnCommand(WPARAM wParam, LPARAM lParam) {
    // The command number is in the low word. Save and Undo take the message route, whose handlers
    // refresh the buttons; Copy and Paste call the list directly and must refresh them here.
    switch (LOWORD(UINT_PTR(wParam))) {
    case kCmdSave:
        SendMessage(kGridSave, 0, 0);
        return true;
    case kCmdUndo:
        SendMessage(kGridUndo, 0, 0);
        return true;
    case kCmdCopy:
        m_list.CopyMarkedRows();
        updateCommandState();
        return true;
    case kCmdPaste:
        m_list.PasteRows();
        updateCommandState();
        return true;
    case kCmdDefaults:
        // Posted, not sent, so the list is reloaded only after the button's command has returned.
        PostMessage(kGridDefaults, 0, 0);
        return true;
    default:
        return CWnd::OnCommand(wParam, lParam);
    }
}

// True at the first modified item; the host's own flag covers changes that no item reports.
bool HVXGridCtrl::computeDirty() const {
    const unsigned rows = m_host->getNumPackets();
    const unsigned columns = columnCount();
    for (unsigned r = 0; r < rows; ++r)
        for (unsigned c = 0; c < columns; ++c)
            if (const std::shared_ptr<IGridItem> item = gridItem(*m_host, r, c); item && item->isModified())
                return true;
    return m_host->isDirty();
}

void HVXGridCtrl::updateCommandState() {
    dirty = computeDirty();
    auto enable = [this](UINT command, bool on) {
        if (CButton* button = m_toolbar.button(command))
            button->EnableWindow(on);
    };
    enable(kCmdSave, dirty);
    // Uses the same choice of cell as OnUndoGridItemData, so the button is enabled for exactly the
    // cell that Undo would change. The placeholder line has no host row and thus nothing to undo.
    const auto [undoRow, undoColumn] = undoCell();
    const std::shared_ptr<IGridItem> undoable =
        undoRow < m_host->getNumPackets() ? gridItem(*m_host, undoRow, undoColumn) : nullptr;
    enable(kCmdUndo, m_host->allowUndo() && undoable && undoable->isModified());
    enable(kCmdCopy, m_list.anyMarked());
    enable(kCmdPaste, !m_list.copyListEmpty());
    enable(kCmdDefaults, m_host->allowDefaults() && m_host->defaultsEnabled());
}

void HVXGridCtrl::OnSaveGridData() {
    // Judged now rather than at the last toolbar refresh, so a save never misses a fresh edit.
    dirty = computeDirty();
    if (!dirty)
        return;
    CWaitCursor wait;
    const unsigned rows = m_host->getNumPackets();
    const unsigned columns = columnCount();
    for (unsigned r = 0; r < rows; ++r) {
        for (unsigned c = 0; c < columns; ++c) {
            // A missing item counts as empty. The first such cell, searched row by row, stops the
            // save before the host is touched and becomes the current cell, so the user can fill
            // it in.
            const std::shared_ptr<IGridItem> item = gridItem(*m_host, r, c);
            if (item && !item->data().empty())
                continue;
            MessageBeep(MB_ICONHAND);
            MessageBox(uictrlsString(kStringEmptyItem), {}, MB_OK | MB_ICONERROR);
            m_list.currentRow = r;
            m_list.currentColumn = c;
            m_list.SetFocus();
            return;
        }
    }
    std::wstring name;
    if (m_saveDialog && m_saveDialog->show())
        name = m_saveDialog->dataSetName();
    SaveDataToHost(name);
}

void HVXGridCtrl::SaveDataToHost(const std::wstring& name) {
    CWaitCursor wait;
    // A failure the host reports as HVXException ends in a message; other exceptions go on to the
    // caller.
    try {
        m_host->saveData(name);
    } catch (const HVXException& failure) {
        MessageBeep(MB_ICONHAND);
        MessageBox(failure.getUserMessage(), {}, MB_OK | MB_ICONERROR);
    }
}

// Picks the cell Undo acts on: the current one while an editor is open or if it is modified, else
// the last edited one if that is modified. If Enter moved the current cell from (2, 1) to an
// unmodified (2, 2), the result is (2, 1). With nothing to undo it returns the current cell.
std::pair<unsigned, unsigned> HVXGridCtrl::undoCell() {
    const unsigned row = m_list.currentRow;
    const unsigned column = m_list.currentColumn;
    // An open editor ends its edit on the current cell, which must therefore stay where it is.
    if (m_list.editor())
        return {row, column};
    if (const std::shared_ptr<IGridItem> current = gridItem(*m_host, row, column); current && current->isModified())
        return {row, column};
    unsigned editedRow = 0;
    unsigned editedColumn = 0;
    if (m_list.lastEditedCell(editedRow, editedColumn)) {
        const std::shared_ptr<IGridItem> edited = gridItem(*m_host, editedRow, editedColumn);
        if (edited && edited->isModified())
            return {editedRow, editedColumn};
    }
    return {row, column};
}

void HVXGridCtrl::OnUndoGridItemData() {
    CWaitCursor wait;
    // The current cell, or the one edited last when the edit's end moved the current cell on.
    const auto [row, column] = undoCell();
    // Row indices from getNumPackets() up belong to the placeholder or to an empty grid, which
    // have no item.
    if (!m_host->allowUndo() || row >= m_host->getNumPackets())
        return;
    if (row != m_list.currentRow || column != m_list.currentColumn) {
        // The undone cell becomes current, so the user sees what was undone and its dependents follow it.
        m_list.MoveCurrentLine(int(row), int(m_list.currentRow));
        m_list.currentColumn = column;
        UpdateGridCtrlHelp();
    }
    const std::shared_ptr<IGridItem> item = gridItem(*m_host, row, column);
    if (!item)
        return;
    if (!item->isModified()) {
        MessageBeep(MB_ICONEXCLAMATION);
        return;
    }
    item->undo();
    m_list.SetItemText(int(row), int(column), item->data().text());
    // UpdateDependentCells takes no cell, which is why the undone one had to be made current
    // above. The item is undone first, so the list shows its restored text.
    m_list.UpdateDependentCells(true);
}

void HVXGridCtrl::OnRestoreDefaultData() {
    // The host must restore its data first, as the reload copies whatever texts the items hold at
    // that moment.
    m_host->restoreDefaultData();
    InsertData(false);
    Invalidate(true);
}

// On a host row the title is the host's own or, if that is empty, the column header, followed by
// the item's description and range text. On the placeholder line the pane shows the copy hint if
// copying is allowed, and is otherwise cleared.
void HVXGridCtrl::UpdateGridCtrlHelp() {
    const unsigned row = m_list.currentRow;
    const unsigned column = m_list.currentColumn;
    if (row < m_host->getNumPackets()) {
        std::wstring title = m_host->gridItemHelpTitle(row, column);
        const std::vector<std::wstring>& headers = m_host->columnHeaders();
        if (title.empty() && column < headers.size())
            title = headers[column];
        const std::shared_ptr<IGridItem> item = gridItem(*m_host, row, column);
        m_help.show(title, item ? item->description() + L"\n" + item->rangeText() : std::wstring());
    } else if (m_host->allowCopyPaste()) {
        m_help.show({}, uictrlsString(kStringCopyHint));
    } else {
        m_help.show({}, {});
    }
}

} // namespace HVXCMN
