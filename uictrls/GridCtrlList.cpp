/*
 * Runs an editable grid on top of a list control, with the rows held by an IGridDataHost and the
 * list showing their texts. While the host can grow, one extra placeholder line follows the last
 * packet, and editing its first cell adds a packet. Keys and clicks arrive through
 * PreTranslateMessage and move currentRow and currentColumn, or open an in-place editor with
 * EditSubItem. The editor reports back by a notification that onEndLabelEdit handles: it stores
 * the value, refreshes the texts and moves on. Code that adds or removes packets must change the
 * lines in step.
 */
#include "uictrls/GridCtrlList.h"

#include "platform/system/Resources.h"
#include "platform/ui/CWaitCursor.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ResourceModuleScope.h"
#include "platform/ui/TextFit.h"
#include "uictrls/HVXInPlaceEdit.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QWheelEvent>

#include <algorithm>
#include <limits>
#include <sstream>

namespace HVXCMN {

using namespace platform::ui;

namespace {

constexpr UINT kOpenNextCell = WM_USER + 0x9700; // deferred until the focus has settled
// Item data of a line marked for copying; any other value counts as unmarked.
constexpr UINT_PTR kMarked = 1;
constexpr int kMinEditableWidth = 5;
constexpr int kDropDownLines = 11;
// Room above and below a cell's text: the in-place editors (which have a frame of their own) fit a
// line, and no text touches the cell's border.
constexpr int kLinePadding = 4;

// Null when there is no widget or it is not a tree, so callers check before use.
QTreeWidget* treeOf(const CWnd& wnd) {
    return qobject_cast<QTreeWidget*>(wnd.widget());
}

bool ctrlDown() {
    return GetKeyState(VK_CONTROL) < 0;
}

// Draws every line as the grid wants it: marked lines highlighted, the placeholder line and the
// cells the host calls disabled in grey, cell borders, texts cut with "...", the current cell framed.
class GridLineDelegate : public QStyledItemDelegate {
public:
    GridLineDelegate(GridCtrlList& list, QObject* parent) : QStyledItemDelegate(parent), m_list(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int line = index.row();
        const int column = index.column();
        const QPalette& palette = option.palette;
        IGridDataHost& host = *m_list.host();
        // The last line is the placeholder only while the host has room and lets its packet count
        // change; otherwise it is an ordinary row.
        const bool placeholder = line + 1 == m_list.GetItemCount() && host.getNumPackets() < host.maxPackets() &&
                                 !host.immutableNumPackets();
        const bool marked = m_list.isMarked(line);
        QColor text = palette.color(QPalette::WindowText);
        QColor back = palette.color(QPalette::Base);
        if (placeholder) {
            text = palette.color(QPalette::Disabled, QPalette::Text);
        } else if (marked) {
            text = palette.color(QPalette::HighlightedText);
            back = palette.color(QPalette::Highlight);
        }
        // The host is asked about the placeholder line too, so it has to cope with an index past
        // its packets.
        if (!marked && host.drawItemDisabled(unsigned(line), unsigned(column)))
            text = palette.color(QPalette::Disabled, QPalette::Text);
        painter->save();
        const QRect cell = option.rect;
        painter->fillRect(cell, back);
        painter->setPen(QPen(palette.color(QPalette::Disabled, QPalette::Text), 1));
        painter->setBrush(Qt::NoBrush);
        // A one-pixel pen draws a rectangle one pixel wider and higher than its size, so it is
        // shrunk by one to stay inside the cell.
        painter->drawRect(cell.adjusted(0, 0, -1, -1));
        const int inset = column == 0 ? 2 : 6;
        const QRect textRect = cell.adjusted(inset, 0, -inset, 0);
        painter->setPen(text);
        const std::wstring shown = fitTextToWidth(
            option.font, index.data().toString().toStdWString(), cell.width() - 4);
        painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextDontClip,
                          QString::fromStdWString(shown));
        if (unsigned(line) == m_list.currentRow && unsigned(column) == m_list.currentColumn) {
            QPen focus(palette.color(QPalette::WindowText), 1, Qt::DotLine);
            painter->setPen(focus);
            painter->drawRect(cell.adjusted(1, 1, -2, -2));
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // With a font 16 pixels high the line is at least 16 + 2 * 4 = 24 pixels high.
        size.setHeight(std::max(size.height(), option.fontMetrics.height() + 2 * kLinePadding));
        return size;
    }

private:
    GridCtrlList& m_list;
};

// One wheel notch is one vertical scroll message: a line up or down, or a page with Shift held. Like
// any scroll it gives the list the focus first, which ends an open edit.
class WheelScroller : public QObject {
public:
    explicit WheelScroller(QTreeWidget* tree) : QObject(tree), m_tree(tree) {}

    // Installed on the viewport, and swallows each wheel event there, even one without movement,
    // so that the view does not scroll a second time by its own rules.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Wheel)
            return false;
        const auto* wheel = static_cast<QWheelEvent*>(event);
        // Qt may turn a wheel with Shift into a horizontal one.
        const int delta = wheel->angleDelta().y() != 0 ? wheel->angleDelta().y() : wheel->angleDelta().x();
        if (delta == 0)
            return true;
        if (!m_tree->hasFocus())
            m_tree->setFocus(Qt::MouseFocusReason);
        const bool page = wheel->modifiers() & Qt::ShiftModifier;
        using Slider = QAbstractSlider;
        // A positive delta scrolls up. When the bar's value changes, the handlers connected in
        // OnAttach run as they do for any other scrolling.
        m_tree->verticalScrollBar()->triggerAction(delta > 0 ? (page ? Slider::SliderPageStepSub : Slider::SliderSingleStepSub)
                                                             : (page ? Slider::SliderPageStepAdd : Slider::SliderSingleStepAdd));
        return true;
    }

private:
    QTreeWidget* m_tree;
};

} // namespace

// The host must not be null, as it is used everywhere without a check. The handlers registered
// here are the editors' way back into the grid, matched by kInPlaceEditorId.
GridCtrlList::GridCtrlList(std::shared_ptr<IGridDataHost> host) : m_host(std::move(host)) {
    onNotify(kInPlaceEditorId, LVN_ENDLABELEDIT, [this](NMHDR& header, LRESULT& result) {
        // The cast holds only if the sender passes a GridEditEnd that begins with its NMHDR.
        onEndLabelEdit(reinterpret_cast<const GridEditEnd&>(header));
        result = 0;
    });
    onControl(kInPlaceEditorId, EN_CHANGE, [this] {
        if (auto* edit = dynamic_cast<HVXInPlaceEdit*>(m_editor))
            edit->CheckChangedText();
    });
    onMessage(kOpenNextCell, [this](WPARAM, LPARAM) -> LRESULT {
        // By the time the message arrives the row may be gone, or be the placeholder, so it is
        // checked again. Only an empty cell opens by itself; a filled one just stays current.
        if (currentRow < m_host->getNumPackets()) {
            const std::shared_ptr<IGridItem> item = gridItem(*m_host, currentRow, currentColumn);
            if (item && item->data().empty())
                EditSubItem(currentColumn, currentRow);
        }
        return 0;
    });
}

GridCtrlList::~GridCtrlList() {
    if (m_editor) {
        // Its window goes with ours; nobody else would delete it.
        CWnd* editor = m_editor;
        // The pointer and the onGone callbacks are cleared before the delete, so that the dying
        // editor cannot call back into a grid that is itself being destroyed.
        m_editor = nullptr;
        if (auto* edit = dynamic_cast<HVXInPlaceEdit*>(editor))
            edit->onGone = nullptr;
        if (auto* combo = dynamic_cast<HVXInPlaceComboBox*>(editor))
            combo->onGone = nullptr;
        delete editor;
    }
}

bool GridCtrlList::Create(const CRect& rect, CWnd* parent, int id) {
    return CListCtrl::Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL, rect,
                             parent, id);
}

void GridCtrlList::OnAttach() {
    CListCtrl::OnAttach();
    if (QTreeWidget* tree = treeOf(*this)) {
        // setItemDelegate does not take ownership; the tree as parent deletes the delegate.
        auto* delegate = new GridLineDelegate(*this, tree);
        tree->setItemDelegate(delegate);
        tree->setItemDelegateForColumn(0, delegate); // instead of the platform's label editor
        // The tree's own selection is off because the highlight stands for copy marks, which the
        // delegate paints from the item data.
        tree->setSelectionMode(QAbstractItemView::NoSelection);
        tree->header()->setSectionsClickable(false);
        tree->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
        tree->viewport()->installEventFilter(new WheelScroller(tree));
        // Scrolling ends an open edit: the editor would stay where the cell was.
        auto endEdit = [this] {
            // Taking the focus away from the editor is what ends the edit.
            if (m_editor)
                SetFocus();
        };
        QObject::connect(tree->verticalScrollBar(), &QScrollBar::valueChanged, tree, endEdit);
        QObject::connect(tree->horizontalScrollBar(), &QScrollBar::valueChanged, tree, endEdit);
    }
}

unsigned GridCtrlList::columnCount() const {
    return unsigned(m_host->columnHeaders().size());
}

bool GridCtrlList::isPlaceholder(int line) const {
    return line >= 0 && unsigned(line) == m_host->getNumPackets() && m_host->getNumPackets() < m_host->maxPackets() &&
           !m_host->immutableNumPackets() && line + 1 == GetItemCount();
}

// Takes the first line's height for all lines and counts whole lines: a view of 205 pixels with
// lines of 20 gives 10. The result is at least 1, so that the page keys always have a step.
int GridCtrlList::linesPerPage() const {
    QTreeWidget* tree = treeOf(*this);
    if (!tree || tree->topLevelItemCount() == 0)
        return 1;
    const int height = tree->visualItemRect(tree->topLevelItem(0)).height();
    return height > 0 ? std::max(1, tree->viewport()->height() / height) : 1;
}

bool GridCtrlList::isMarked(int line) const {
    return line >= 0 && line < GetItemCount() && GetItemData(line) == kMarked;
}

bool GridCtrlList::anyMarked() const {
    for (int line = 0; line < GetItemCount(); ++line)
        if (isMarked(line))
            return true;
    return false;
}

// The item data goes from 0 to 1 on the first toggle, then to ~1, then back to 1. Lines that were
// never marked hold 0 and unmarked ones ~1; both read as unmarked in isMarked.
void GridCtrlList::ToggleCopyMark(int line) {
    if (line < 0 || line >= GetItemCount())
        return;
    const UINT_PTR value = GetItemData(line);
    SetItemData(line, value == 0 ? kMarked : ~value);
    Invalidate();
}

void GridCtrlList::ClearCopyMarks() {
    for (int line = 0; line < GetItemCount(); ++line)
        if (isMarked(line))
            SetItemData(line, ~kMarked);
    Invalidate();
}

void GridCtrlList::notifyParent(UINT message) {
    if (CWnd* parent = GetParent())
        parent->SendMessage(message, 0, 0);
}

// A line outside the list changes nothing, so callers may pass GetItemCount() - 1 for an empty
// list. The column is left alone; callers that need an editable cell call SkipToEditableColumn
// themselves.
void GridCtrlList::MoveCurrentLine(int newLine, int oldLine) {
    (void)oldLine;
    if (newLine < 0 || newLine >= GetItemCount())
        return;
    EnsureVisible(newLine, false);
    SetItemState(newLine, LVIS_FOCUSED, LVIS_FOCUSED);
    currentRow = unsigned(newLine);
    Invalidate();
}

// Stays put if the current cell is editable, otherwise walks on in the given direction and wraps
// round. After as many steps as there are columns it is back where it began, so a row with no
// editable cell keeps its column. On the placeholder line it does nothing, as there is no packet
// to ask.
void GridCtrlList::SkipToEditableColumn(bool forward) {
    const unsigned columns = columnCount();
    if (columns == 0)
        return;
    for (unsigned steps = 0; currentRow < m_host->getNumPackets() && steps < columns; ++steps) {
        const std::shared_ptr<IGridItem> item = gridItem(*m_host, currentRow, currentColumn);
        if (item && item->editType() != NotEditable)
            break;
        // The column count is added before 1 is subtracted because the values are unsigned: from
        // column 0 of 4, going back gives (0 + 4 - 1) % 4 = 3.
        currentColumn = forward ? (currentColumn + 1) % columns : (currentColumn + columns - 1) % columns;
    }
}

// The point is in viewport coordinates, as itemAt expects. A miss is reported as line -1, and the
// column then means nothing.
std::pair<int, int> GridCtrlList::HitTestEx(const CPoint& point) const {
    QTreeWidget* tree = treeOf(*this);
    if (!tree)
        return {-1, 0};
    const QPoint p(point.x, point.y);
    QTreeWidgetItem* item = tree->itemAt(p);
    if (!item)
        return {-1, 0};
    const int column = tree->header()->logicalIndexAt(p.x());
    if (column < 0)
        return {-1, 0};
    return {tree->indexOfTopLevelItem(item), column};
}

// MoveToNextCell and the Left key ask this for row 0, which stands in for all rows and also gives
// an answer while the current line is the placeholder.
bool GridCtrlList::rowIsEditable(unsigned row, unsigned column) const {
    const std::shared_ptr<IGridItem> item = gridItem(*m_host, row, column);
    return item && item->editType() != NotEditable;
}

// A missing item leaves the text that the line already shows in that column.
void GridCtrlList::showRow(int line, const GridPacket& packet) {
    for (std::size_t c = 0; c < packet.items.size(); ++c)
        if (packet.items[c])
            SetItemText(line, int(c), packet.items[c]->data().text());
}

// Opens an editor over the cell and returns true once it exists. The order is: add a packet if the
// line is the placeholder, check the cell, scroll it into view, ask the host's consent, then
// create the editor.
bool GridCtrlList::EditSubItem(unsigned column, unsigned line) {
    QTreeWidget* tree = treeOf(*this);
    if (!tree || int(line) >= GetItemCount() || !EnsureVisible(int(line), false))
        return false;
    const unsigned rows = m_host->getNumPackets();
    m_newRow = false;
    if (line == rows && !m_host->immutableNumPackets()) {
        // addPacket is reached only from the first column, so a new row cannot be started from any
        // other cell.
        if (column != 0 || !m_host->addPacket()) {
            MessageBeep(MB_ICONEXCLAMATION);
            return false;
        }
        // No line is inserted: the placeholder line itself becomes the line of the new packet.
        // onEndLabelEdit adds the next placeholder.
        m_newRow = true;
    }
    const std::shared_ptr<IGridItem> item = gridItem(*m_host, line, column);
    if (!item)
        return false;
    const GridItemEditType kind = item->editType();
    if (kind == NotEditable) {
        // Only the row just added goes again; an existing row stays.
        if (column == 0 && !m_host->immutableNumPackets() && m_newRow)
            m_host->deletePacket(line);
        MessageBeep(MB_ICONEXCLAMATION);
        return false;
    }
    if (column >= columnCount() || int(column) >= tree->columnCount() ||
        tree->columnWidth(int(column)) < kMinEditableWidth)
        return false;
    // All scrolling comes before the cell is measured, because its rectangle depends on the scroll
    // position. It also has to come before m_editor is set to the new editor, since a scroll with
    // an editor open takes the focus back and ends the edit.
    tree->scrollToItem(tree->topLevelItem(int(line)));
    const int scrollX = tree->horizontalScrollBar()->value();
    const int offset = tree->header()->sectionPosition(int(column));
    const int viewWidth = tree->viewport()->width();
    // A column whose left edge is out of view is scrolled to the left border: at position 300 in
    // an unscrolled view 250 wide, the bar is set to 300.
    if (offset - scrollX < 0 || offset - scrollX > viewWidth)
        tree->horizontalScrollBar()->setValue(offset);
    QRect cell = tree->visualItemRect(tree->topLevelItem(int(line)));
    // The left edge is set before the width, because setLeft keeps the right edge and so changes
    // the width.
    cell.setLeft(tree->header()->sectionViewportPosition(int(column)));
    cell.setWidth(tree->columnWidth(int(column)));
    if (cell.right() > viewWidth)
        cell.setRight(viewWidth);
    // The editor is a child of the list, not of its viewport. Without the mapping it would sit too
    // high by the height of the header.
    const QPoint topLeft = tree->viewport()->mapTo(tree, cell.topLeft());
    const CRect rect(topLeft.x(), topLeft.y(), topLeft.x() + cell.width(), topLeft.y() + cell.height());
    // The host can refuse an edit of an existing row here; a row just added is not asked about.
    if (!m_newRow && !m_host->preEditData(line, column)) {
        MessageBeep(MB_ICONEXCLAMATION);
        return false;
    }
    const GridItemData& data = item->data();
    const std::wstring text = data.text();
    // Clears the pointer only if it still names the editor that went, so that an old editor going
    // late cannot wipe out a newer one.
    auto forget = [this](CWnd* gone) {
        if (m_editor == gone)
            m_editor = nullptr;
    };
    if (kind == EditBox) {
        auto* edit = new HVXInPlaceEdit(m_host, line, column, text);
        edit->onGone = forget;
        m_editor = edit;
        if (!edit->Create(rect, this)) {
            m_editor = nullptr;
            delete edit;
            return false;
        }
    } else {
        auto* combo = new HVXInPlaceComboBox(line, column, lastDropDownIndex + 1, text);
        combo->onGone = forget;
        m_editor = combo;
        if (!combo->Create(rect, this)) {
            m_editor = nullptr;
            delete combo;
            return false;
        }
        // Stays -1, no selection, if the cell's text is not among the values. If the text occurs
        // twice the later entry is selected, as the search does not stop at the first.
        int selected = -1;
        for (std::size_t i = 0; i < data.values.size(); ++i) {
            combo->AddString(data.values[i]);
            if (data.values[i] == text)
                selected = int(i);
        }
        combo->SetCurSel(selected);
        (void)kDropDownLines; // the platform's drop-down sizes its own list
    }
    // The pointer is tested again because forget may have cleared it since the editor was created.
    if (m_editor)
        OnEditorOpened(*m_editor, line, column, rect);
    return true;
}

// A null text means the edit was cancelled: nothing is stored, but the host still gets
// postEditData, with an empty text. Data is written to the current cell and the text to the cell
// named in the notification, so the current cell must not move while an editor is open.
void GridCtrlList::onEndLabelEdit(const GridEditEnd& end) {
    m_editEnded = true;
    const unsigned row = currentRow;
    const unsigned column = currentColumn;
    std::shared_ptr<IGridItem> item = gridItem(*m_host, row, column);
    bool applied = false;
    if (end.text && item) {
        GridItemData value;
        if (item->editType() == DropDownList) {
            // The whole data is copied and only the index changed, so that the list of choices is
            // kept.
            value = item->data();
            // No entry chosen keeps the value the cell had.
            if (end.position >= 0 && std::size_t(end.position) < value.values.size())
                value.index = std::uint32_t(end.position);
        } else {
            value.values = {*end.text};
            value.index = 0;
        }
        item->setData(value, true);
        applied = true;
    }
    m_host->postEditData(row, column, end.text ? *end.text : std::wstring());
    // Fetched again because the host may have changed its rows in postEditData.
    item = gridItem(*m_host, row, column);
    // A row whose first cell is left empty is removed. The test reads the stored data, not the
    // text of the edit, so it applies to a cancelled edit as well.
    if (row < m_host->getNumPackets() && end.column == 0 && item && item->data().empty()) {
        // A full host has no placeholder line, and the deletion makes room for one. With a limit
        // of 8, the 8 lines become 9 and then 8 again: 7 packets and the placeholder. The count
        // has to be compared before the packet goes.
        if (m_host->getNumPackets() == m_host->maxPackets())
            AppendPlaceholderRow();
        m_host->deletePacket(row);
        DeleteItem(int(row));
        m_newRow = false;
        return;
    }
    if (!applied)
        return;
    m_editedRow = row;
    m_editedColumn = column;
    m_editedItem = item;
    const bool moveOn = !m_endedByLineKey; // Up or Down choose the next line themselves
    // A drop-down closed without a choice keeps the cell's value, and shows it.
    SetItemText(end.row, end.column, item && item->editType() == DropDownList ? item->data().text() : *end.text);
    if (m_newRow) {
        // The other cells of a row just added show what the host gave them.
        if (const std::shared_ptr<GridPacket> packet = m_host->getGridPacket(row))
            showRow(end.row, *packet);
        m_newRow = false;
    }
    // Works on the current cell, so it has to run before MoveToNextCell changes that.
    UpdateDependentCells(false);
    if (item && item->editType() == DropDownList)
        lastDropDownIndex = end.position;
    // Text entered in the last line has used up the placeholder, so a new one follows as long as
    // the host has room.
    if (end.row + 1 == GetItemCount() && !end.text->empty() && m_host->getNumPackets() < m_host->maxPackets())
        AppendPlaceholderRow();
    if (moveOn)
        MoveToNextCell();
    notifyParent(kGridHelpUpdate);
}

// The row and column alone may be out of date, so the item now at that place must be the very one
// that was edited. After an edit in row 2 and an insertion above it, row 2 holds another item and
// the result is false, with the arguments untouched.
bool GridCtrlList::lastEditedCell(unsigned& row, unsigned& column) const {
    const std::shared_ptr<IGridItem> edited = m_editedItem.lock();
    if (!edited || m_editedRow >= m_host->getNumPackets() || gridItem(*m_host, m_editedRow, m_editedColumn) != edited)
        return false;
    row = m_editedRow;
    column = m_editedColumn;
    return true;
}

// Goes right, then on to the first column of the next row, passing over columns that are not
// editable in row 0. With columns 0 and 2 of 3 editable, it goes from 0 to 2 and from 2 to column
// 0 of the next row. It also stops on reaching the placeholder line.
void GridCtrlList::MoveToNextCell() {
    const unsigned columns = columnCount();
    if (columns == 0)
        return;
    const unsigned startColumn = currentColumn;
    do {
        if (currentColumn + 1 >= columns) {
            const unsigned maxRows = m_host->maxPackets();
            // The end of the grid is the host's limit, or the last line if the number of rows is
            // fixed. A limit of 0 is tested first, since 0 - 1 would wrap to a huge number.
            if ((maxRows == 0 || currentRow >= maxRows - 1) ||
                (m_host->immutableNumPackets() && int(currentRow) + 1 >= GetItemCount())) {
                currentColumn = startColumn;
                break;
            }
            ++currentRow;
            currentColumn = 0;
        } else {
            ++currentColumn;
        }
    } while (currentRow < m_host->getNumPackets() && !rowIsEditable(0, currentColumn));
    Invalidate();
    PostMessage(kOpenNextCell, 0, 0);
}

void GridCtrlList::UpdateDependentCells(bool undone) {
    const std::shared_ptr<GridPacket> packet =
        currentRow < m_host->getNumPackets() ? m_host->getGridPacket(currentRow) : nullptr;
    if (!packet || currentColumn >= packet->items.size() || !packet->items[currentColumn])
        return;
    // The item is told first, so that the texts read below include whatever it changes in the
    // other cells.
    packet->items[currentColumn]->cellUpdated(undone);
    const auto linked = packet->dependents.find(currentColumn);
    if (linked == packet->dependents.end())
        return;
    for (unsigned i = 0; i < packet->items.size(); ++i) {
        if (i == currentColumn || !packet->items[i])
            continue;
        // The map gives, for an edited column, the columns that depend on it: with {1: [2, 3]}, an
        // edit in column 1 rewrites the texts of columns 2 and 3.
        if (std::find(linked->second.begin(), linked->second.end(), i) != linked->second.end())
            SetItemText(int(currentRow), int(i), packet->items[i]->data().text());
    }
}

void GridCtrlList::AppendPlaceholderRow() {
    if (m_host->immutableNumPackets())
        return;
    const int line = InsertItem(GetItemCount(), placeholderText());
    if (line >= 0)
        EnsureVisible(line, false);
}

std::wstring GridCtrlList::placeholderText() const {
    return uictrlsString(kStringNewItem);
}

// The list holds shared pointers, so the copied packets stay alive for PasteRows even if the host
// drops them in the meantime.
void GridCtrlList::CopyMarkedRows() {
    if (!m_host->allowCopyPaste())
        return;
    CWaitCursor wait;
    copyList.clear();
    const unsigned rows = m_host->getNumPackets();
    for (int line = 0; line + 1 < GetItemCount(); ++line) {
        if (isMarked(line) && unsigned(line) < rows)
            copyList.push_back(m_host->getGridPacket(unsigned(line)));
    }
    // Refuses a copy that could not be pasted even once: with a limit of 10, 8 rows and 3 marked,
    // 10 < 11. The sum is taken in 64 bits so that it cannot wrap. The marks stay in this case, so
    // the user can take some away.
    if (std::uint64_t(m_host->maxPackets()) < std::uint64_t(rows) + copyList.size()) {
        MessageBeep(MB_ICONHAND);
        copyList.clear();
        MessageBox(uictrlsString(kStringCopyTooMany), {}, MB_OK | MB_ICONERROR);
        return;
    }
    ClearCopyMarks();
    MoveCurrentLine(GetItemCount() - 1, int(currentRow));
}

void GridCtrlList::PasteRows() {
    if (copyList.empty())
        return;
    unsigned count = 1;
    if (m_host->displayPasteDialog()) {
        ResourceModuleScope resources(platform::resources::findModule("hvxuictrls"));
        PasteDlg dialog(this);
        // A cancelled dialog pastes nothing.
        if (dialog.DoModal() != IDOK)
            return;
        count = dialog.times;
    }
    {
        CWaitCursor wait;
        for (unsigned n = 0; n < count; ++n) {
            for (const std::shared_ptr<GridPacket>& source : copyList) {
                // Each packet goes in at the current row, which then moves down by one, so the
                // order is kept: A and B pasted at row 3 land in rows 3 and 4, and row 5 becomes
                // current.
                const std::shared_ptr<GridPacket> added = m_host->insertPacket(currentRow);
                if (!added) {
                    // The host has no room after all: the paste stops here.
                    MessageBeep(MB_ICONEXCLAMATION);
                    // The break leaves only the inner loop; setting n ends the outer one too.
                    n = count;
                    break;
                }
                // Cells are matched by position, up to the shorter of the two rows.
                for (std::size_t i = 0; i < source->items.size() && i < added->items.size(); ++i)
                    if (source->items[i] && added->items[i])
                        added->items[i]->setData(source->items[i]->data(), true);
                const int line = InsertItem(int(currentRow), std::wstring());
                if (line >= 0)
                    showRow(line, *added);
                ++currentRow;
            }
        }
    }
    // If the same rows would not fit once more, the list is emptied, and Ctrl+V then has nothing
    // to act on.
    if (std::uint64_t(m_host->maxPackets()) < std::uint64_t(m_host->getNumPackets()) + copyList.size())
        copyList.clear();
    // The host is now full, so the placeholder line goes, and the current row steps back with it.
    if (m_host->getNumPackets() == m_host->maxPackets() && GetItemCount() > int(m_host->getNumPackets())) {
        DeleteItem(GetItemCount() - 1);
        if (currentRow > 0)
            --currentRow;
    }
    MoveCurrentLine(GetItemCount() - 1, int(currentRow));
}

// True means the message is dealt with and goes no further.
bool GridCtrlList::PreTranslateMessage(MSG& msg) {
    if (msg.message == WM_LBUTTONDOWN && msg.hwnd == GetSafeHwnd()) {
        // Each coordinate is a signed 16-bit half of lParam; the cast to short turns 0xFFFF into
        // -1 rather than 65535.
        const CPoint point(short(LOWORD(UINT_PTR(msg.lParam))), short(HIWORD(UINT_PTR(msg.lParam))));
        // The view keeps its hands off a press that opened an editor (it would take the focus back).
        return click(point);
    }
    if (msg.message != WM_KEYDOWN)
        return CListCtrl::PreTranslateMessage(msg);
    const UINT key = UINT(msg.wParam);
    CWnd* target = CWnd::FromHandle(msg.hwnd);
    const bool own = msg.hwnd == GetSafeHwnd();
    if (target && ((key == VK_RETURN && own) || ((key == VK_RETURN || key == VK_ESCAPE) && target == m_editor))) {
        // Straight to the editor or the list, never to dialog navigation. The list's own Escape
        // (no edit to end) goes on to the window, which closes on it as on Cancel.
        target->SendMessage(WM_CHAR, key, 1);
        return true;
    }
    if ((key == VK_UP || key == VK_DOWN) && target && target == m_editor && dynamic_cast<HVXInPlaceEdit*>(target) &&
        !ctrlDown()) {
        // An edit box has no use for them: the edit ends on its own cell (as the focus leaving it
        // ends it) and the line above or below becomes current, rather than the keys moving
        // nothing while what is typed next runs on in the same box.
        m_endedByLineKey = true;
        SetFocus();
        m_endedByLineKey = false;
        // The line changes only if the edit has really ended; an editor still open keeps its cell.
        if (!m_editor)
            handleKey(key);
        return true;
    }
    if (!own)
        return CListCtrl::PreTranslateMessage(msg);
    return handleKey(key);
}

// False hands the key on to others. Cases that break out of the switch, refused ones included,
// count as handled and have the parent refresh its help.
bool GridCtrlList::handleKey(UINT key) {
    const bool ctrl = ctrlDown();
    const int lines = GetItemCount();
    const unsigned columns = columnCount();
    const int line = int(currentRow);
    if (lines == 0 || columns == 0)
        return false;
    switch (key) {
    case 'C':
        if (!ctrl || !anyMarked())
            return false;
        CopyMarkedRows();
        break;
    case 'V':
        if (!ctrl || copyList.empty())
            return false;
        PasteRows();
        break;
    case 'S':
        if (!ctrl)
            return false;
        notifyParent(kGridSave);
        break;
    case 'Z':
        if (!ctrl)
            return false;
        notifyParent(kGridUndo);
        break;
    case VK_UP:
        // The mark goes to the line being left, so repeated Ctrl+Up or Ctrl+Down marks a run of
        // lines. Past either end the move wraps round to the other.
        if (ctrl && m_host->allowCopyPaste())
            ToggleCopyMark(line);
        MoveCurrentLine(line <= 0 ? lines - 1 : line - 1, line);
        break;
    case VK_DOWN:
        if (ctrl && m_host->allowCopyPaste())
            ToggleCopyMark(line);
        MoveCurrentLine(line + 1 >= lines ? 0 : line + 1, line);
        break;
    case VK_LEFT: {
        // The minimum brings a column beyond the last back into range: column 9 of 4 becomes 3.
        currentColumn = currentColumn == 0 ? columns - 1 : std::min(currentColumn, columns) - 1;
        SkipToEditableColumn(false);
        // On the placeholder line SkipToEditableColumn does nothing, so here row 0 decides which
        // columns to pass over. The step count ends the search if row 0 has no editable cell.
        for (unsigned steps = 0; m_host->getNumPackets() > 0 && steps < columns && !rowIsEditable(0, currentColumn);
             ++steps)
            currentColumn = currentColumn == 0 ? columns - 1 : currentColumn - 1;
        Invalidate();
        break;
    }
    case VK_RIGHT:
        currentColumn = currentColumn + 1 >= columns ? 0 : currentColumn + 1;
        SkipToEditableColumn(true);
        Invalidate();
        break;
    case VK_PRIOR: {
        const unsigned page = unsigned(linesPerPage());
        const unsigned target = currentRow - page; // below 0 wraps to a large value
        // From row 3 with a page of 10, the wrapped target is far above the packet count, so the
        // first line is chosen.
        MoveCurrentLine(target > m_host->getNumPackets() ? 0 : int(target), line);
        break;
    }
    case VK_NEXT:
        MoveCurrentLine(std::min(line + linesPerPage(), lines - 1), line);
        break;
    case VK_HOME:
        MoveCurrentLine(0, line);
        break;
    case VK_END:
        MoveCurrentLine(lines - 1, line);
        break;
    case VK_INSERT: {
        // insertPacket stands last in the condition, so the host's data changes only when each of
        // the other tests allows it.
        if (line + 1 >= lines || currentColumn != 0 || m_host->getNumPackets() >= m_host->maxPackets() ||
            m_host->immutableNumPackets() || !m_host->insertPacket(currentRow)) {
            MessageBeep(MB_ICONEXCLAMATION);
            break;
        }
        // If the new packet has filled the host, the placeholder line makes way: with a limit of
        // 8, the 8 lines drop to 7 and the insertion below makes them 8 again.
        if (m_host->getNumPackets() >= m_host->maxPackets())
            DeleteItem(GetItemCount() - 1);
        InsertItem(line, std::wstring());
        if (const std::shared_ptr<GridPacket> packet = m_host->getGridPacket(currentRow))
            showRow(line, *packet);
        // If this edit ends with the first cell still empty, onEndLabelEdit removes the row again.
        EditSubItem(0, currentRow);
        break;
    }
    case VK_DELETE: {
        if (isPlaceholder(line) || currentColumn != 0 || m_host->immutableNumPackets() ||
            currentRow >= m_host->getNumPackets()) {
            MessageBeep(MB_ICONEXCLAMATION);
            break;
        }
        // Has to be tested before the packet goes, as the count is below the limit afterwards. The
        // deletion gives a full host room again, and with it a placeholder line.
        if (m_host->getNumPackets() >= m_host->maxPackets())
            AppendPlaceholderRow();
        m_host->deletePacket(currentRow);
        DeleteItem(line);
        if (int(currentRow) >= GetItemCount() && currentRow > 0)
            --currentRow;
        Invalidate();
        break;
    }
    default:
        return false;
    }
    notifyParent(kGridHelpUpdate);
    return true;
}

bool GridCtrlList::click(const CPoint& point) {
    bool opened = false;
    const auto [line, column] = HitTestEx(point);
    if (line >= 0) {
        const bool ctrl = ctrlDown();
        // The first click makes a cell current and the second opens its editor. With Ctrl a click
        // only selects and marks. A click on a locked cell makes the next editable one in the row
        // current, so clicking the locked cell again still only selects.
        if (ctrl || unsigned(line) != currentRow || unsigned(column) != currentColumn) {
            const int old = int(currentRow);
            currentRow = unsigned(line);
            currentColumn = unsigned(column);
            SkipToEditableColumn(true);
            if (!ctrl)
                ClearCopyMarks();
            else if (m_host->allowCopyPaste())
                ToggleCopyMark(line);
            MoveCurrentLine(line, old);
        } else if (EditSubItem(unsigned(column), unsigned(line))) {
            opened = true;
            currentColumn = unsigned(column);
            SkipToEditableColumn(true);
        }
    }
    notifyParent(kGridHelpUpdate);
    return opened;
}

void GridCtrlList::OnChar(UINT ch, UINT repeat, UINT flags) {
    // PreTranslateMessage sends Return here as a character when the list has the focus, and it
    // opens the current cell.
    if (ch == VK_RETURN) {
        EditSubItem(currentColumn, currentRow);
        return;
    }
    CListCtrl::OnChar(ch, repeat, flags);
}

void GridCtrlList::OnSetFocus(CWnd* previous) {
    CListCtrl::OnSetFocus(previous);
    // The flag is used up by one focus change, so the next time the focus arrives from elsewhere
    // the line is chosen afresh.
    if (m_editEnded) {
        // Back from an in-place editor: the current cell stays where the edit left it.
        m_editEnded = false;
    } else if (GetItemCount() > 0) {
        // A grid that can grow starts at its last line, ready for a new entry. One with fixed rows
        // keeps its line, limited to the last: row 7 of 5 lines becomes 4.
        const int line = m_host->immutableNumPackets() ? int(currentRow) : GetItemCount() - 1;
        MoveCurrentLine(std::min(line, GetItemCount() - 1), int(currentRow));
    }
    SkipToEditableColumn(true);
    notifyParent(kGridHelpUpdate);
}

void GridCtrlList::OnKillFocus(CWnd* next) {
    CListCtrl::OnKillFocus(next);
    Invalidate();
}

// --- Paste dialog ---

GridCtrlList::PasteDlg::PasteDlg(GridCtrlList* list) : CDialog(IDD, list), m_list(list) {}

// How many times the copied rows fit into the free space, at most 100. With a limit of 50, 20 rows
// and 7 copied, 30 / 7 gives 4. The test above prevents a division by zero and a difference that
// wraps below 0.
unsigned GridCtrlList::PasteDlg::maxCount() const {
    IGridDataHost& host = *m_list->host();
    const std::size_t copied = m_list->copyListSize();
    if (copied == 0 || host.maxPackets() < host.getNumPackets())
        return 0;
    return unsigned(std::min<std::uint64_t>((host.maxPackets() - host.getNumPackets()) / copied, 100));
}

bool GridCtrlList::PasteDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    if (m_count.SubclassDlgItem(kCountId, this)) {
        // A tenth above the largest count: the edit's maximum is exclusive.
        m_count.maxValue(maxCount() + 0.1);
        m_count.LimitText(5);
        m_count.SetWindowText(L"1");
        m_count.SetFocus();
        m_count.SetSel(0, -1);
    }
    // False because the focus has been set here; true would let the dialog choose the control
    // itself.
    return false;
}

void GridCtrlList::PasteDlg::OnOK() {
    std::wstring text = GetDlgItemText(kCountId);
    const auto first = text.find_first_not_of(L" \t\r\n");
    const auto last = text.find_last_not_of(L" \t\r\n");
    text = first == std::wstring::npos ? std::wstring() : text.substr(first, last - first + 1);
    CWnd* count = GetDlgItem(kCountId);
    if (text.empty()) {
        MessageBeep(MB_ICONHAND);
        if (count)
            count->SetFocus();
        return;
    }
    // Always decimal: "010" is ten.
    std::wistringstream in(text);
    in.flags(std::ios_base::dec | std::ios_base::skipws);
    unsigned long long value = 0;
    if (in >> value) {
        // This also catches a negative entry: read into an unsigned type, "-1" becomes the largest
        // value. The dialog stays open for another try.
        if (value > maxCount()) {
            MessageBeep(MB_ICONHAND);
            if (count)
                count->SetFocus();
            return;
        }
        times = unsigned(value);
    }
    CDialog::OnOK();
}

} // namespace HVXCMN
