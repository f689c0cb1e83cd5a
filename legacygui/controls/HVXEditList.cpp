/*
 * Puts an editable grid on top of the generic grid list by giving it a host that stores rows as
 * shared packets of cell items. The host asks the owner's data source for choices, ranges and
 * editability, and takes an InvalidException as "none". Columns must be inserted before rows,
 * because a row gets its cells from the headings and types recorded by then. Typed number text
 * goes through a cell's accept function down to readNumber, while a first cell's update callback
 * refreshes the rest of its row. Opening a number editor asks the source for the range again to
 * show it as a hint.
 */
#include "legacygui/controls/HVXEditList.h"

#include "legacygui/ModuleResources.h"
#include "platform/system/Format.h"
#include "platform/ui/CMenu.h"
#include "platform/ui/CStatic.h"
#include "platform/ui/Keyboard.h"
#include "uictrls/HVXInPlaceEdit.h"
#include "viscocommon/InvalidException.h"

#include <QFontMetrics>
#include <QLabel>
#include <QTreeWidget>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>

namespace LX_41 {

using namespace HVXCMN;
namespace ui = platform::ui;

namespace {

constexpr unsigned kStrPlaceholder = 386;
// The decimal hint's room around its text: its border and a little air on either side.
constexpr int kHintMargin = 8;

// The value of a text of the form [-]digits[.digits] (either digit run may be empty when the other
// is not; no separator for whole numbers), read without the process locale; the part that reads as
// a number leads, so "-" and "" read 0. False when the text has any other form.
bool readNumber(const std::wstring& text, bool decimals, double& value, bool& hasDigits) {
    std::string narrow;
    hasDigits = false;
    bool separator = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t ch = text[i];
        // A minus counts only as the first character, so "1-2" falls through to the refusal below.
        if (ch == L'-' && i == 0) {
        } else if (ch >= L'0' && ch <= L'9') {
            hasDigits = true;
        } else if (ch == L'.' && decimals && !separator) {
            separator = true;
        } else {
            return false;
        }
        // Narrowing to char loses nothing, since only ASCII digits, a minus or a point get this
        // far.
        narrow.push_back(char(ch));
    }
    // Texts without digits, such as "-" or ".", must leave here with 0, because from_chars would
    // report them as invalid. The caller tells them from a real 0 by hasDigits.
    value = 0;
    if (!hasDigits)
        return true;
    const char* first = narrow.data() + (narrow[0] == '-' ? 1 : 0);
    const auto [end, error] = std::from_chars(first, narrow.data() + narrow.size(), value);
    // from_chars leaves value untouched when the number does not fit, so infinity stands in for
    // it. A text of 400 nines thus fails the finiteness check for finished text.
    if (error == std::errc::result_out_of_range)
        value = std::numeric_limits<double>::infinity();
    else if (error != std::errc() || end != narrow.data() + narrow.size())
        return false;
    if (narrow[0] == '-')
        value = -value;
    return true;
}

// Judges a text in two stages. While typing, it passes whatever may still grow into a permitted
// number; when finished, the text must be one. With a range of -20 to 50, "-" passes as typed text
// but not as the finished value, and "-25" fails at both stages.
template <class T> bool acceptsNumberText(const std::wstring& text, const HVXDataPoint<T>& range, bool decimals,
                                          bool final) {
    double value = 0;
    bool hasDigits = false;
    if (!readNumber(text, decimals, value, hasDigits))
        return false;
    // Equal bounds, (0, 0) or any other, are no range.
    const bool ranged = range.low != range.high;
    if (!final) {
        if (!ranged)
            return std::isfinite(value) || !hasDigits;
        // A lone "-" reads as 0 and would pass the comparison below, so a range without negative
        // values has to refuse the sign itself.
        if (!text.empty() && text[0] == L'-' && range.low >= 0)
            return false;
        // Characters added at the end never bring a number nearer to zero, so -25 against a low
        // bound of -20, or 60 against a high bound of 50, is refused at once.
        return !((value < 0 && value < double(range.low)) || value > double(range.high));
    }
    // Here the unfinished forms let through during typing, "", "-" and ".", are turned down.
    if (!hasDigits || !std::isfinite(value))
        return false;
    // The comparison is made in double, which holds each 32-bit int exactly, so nothing overflows:
    // 2147483647 passes and 2147483648 is refused even when the cell has no range.
    if (!decimals && (value < double(std::numeric_limits<int>::min()) || value > double(std::numeric_limits<int>::max())))
        return false;
    return !ranged || (value >= double(range.low) && value <= double(range.high));
}

// One cell: a drop-down's choices with the current one, or an edit box's text.
class EditListItem : public IGridItem {
public:
    EditListItem(int type, GridItemData value, std::function<bool(const std::wstring&, bool)> accept,
                 std::function<void()> updated)
        : m_type(type), m_data(std::move(value)), m_previous(m_data), m_accept(std::move(accept)),
          m_updated(std::move(updated)) {}
    void reserved(std::shared_ptr<void>, std::shared_ptr<void>) override {}
    void setDataTest(std::shared_ptr<IDataTest>) override {}
    // Makes the current value the new baseline: isModified turns false, and undo has nothing to
    // take back until the next setData.
    std::wstring commitData() override {
        m_previous = m_data;
        return m_data.text();
    }
    const GridItemData& data() const override { return m_data; }
    const std::wstring& name() const override { return m_none; }
    const std::wstring& description() const override { return m_none; }
    GridItemEditType editType() const override {
        switch (m_type) {
        case HVXEL_COMBO:
            return DropDownList;
        case HVXEL_STRING:
        case HVXEL_INT:
        case HVXEL_DOUBLE:
            return EditBox;
        default:
            return NotEditable;
        }
    }
    const GridItemData& previousData() const override { return m_previous; }
    // Compares texts rather than indexes, so choosing another entry with the same text is no
    // modification.
    bool isModified() const override { return m_data.text() != m_previous.text(); }
    // The list keeps no undo history: undo takes back the last value set, as a refused edit needs.
    void setData(const GridItemData& value, bool) override {
        m_previous = m_data;
        m_data = value;
    }
    void setRangeText(const std::wstring&) override {}
    const std::wstring& rangeText() const override { return m_none; }
    // Drop-down and string cells get no accept function from makeItem, so they take any value.
    bool validate(const GridItemData& value, bool final) override {
        return !m_accept || m_accept(value.text(), final);
    }
    // Goes back one step only. After A, B and C are set in turn, undo gives B, and a second undo
    // still gives B.
    void undo() override { m_data = m_previous; }
    void cellUpdated(bool) override {
        if (m_updated)
            m_updated();
    }
    // Shows a text the data source gives: a drop-down's choice, or its own entry when none.
    void show(const std::wstring& text) {
        // Unlike setData, this leaves m_previous alone, so undo returns to the value held before
        // the source's text was shown.
        if (editType() != DropDownList) {
            m_data = GridItemData{{text}, 0};
            return;
        }
        std::size_t index = 0;
        // The first match wins. If there is none, index ends at the old size, which is exactly
        // where the text is then appended.
        while (index < m_data.values.size() && m_data.values[index] != text)
            ++index;
        if (index == m_data.values.size())
            m_data.values.push_back(text);
        m_data.index = std::uint32_t(index);
    }

private:
    int m_type;
    // Must stay declared before m_previous: members are initialised in declaration order, and the
    // constructor copies m_previous from this one.
    GridItemData m_data;
    GridItemData m_previous;
    std::function<bool(const std::wstring&, bool)> m_accept;
    std::function<void()> m_updated;
    const std::wstring m_none;
};

// The rows as the grid list's host: fixed, or open to the user's additions with the placeholder.
// Choices, editability, dependent texts and ranges come from the owner's data source, its
// InvalidException meaning "none".
class EditListHost : public IGridDataHost {
public:
    EditListHost(HVXAvailableData& data, bool growing) : m_data(data), m_growing(growing) {}

    // A column never recorded reads as 0, which is no editor type, so its cells come out as not
    // editable.
    int columnType(int column) const {
        const auto found = m_types.find(column);
        return found == m_types.end() ? 0 : found->second;
    }
    void addColumn(int column, int type, const std::wstring& heading) {
        m_types[column] = type;
        // Headings are stored by index, and a gap is filled with empty ones: recording column 2
        // first gives three headings, the first two empty.
        if (std::size_t(column) >= m_headers.size())
            m_headers.resize(std::size_t(column) + 1);
        m_headers[std::size_t(column)] = heading;
    }
    // A row equal to the row count appends, and a larger one returns null. Each recorded column
    // gets a cell: missing texts become empty and surplus ones are ignored. It does not look at
    // m_growing, so callers acting for the user must check that first.
    std::shared_ptr<GridPacket> insertRow(unsigned row, const std::vector<std::wstring>& texts) {
        if (row > m_rows.size())
            return nullptr;
        auto packet = std::make_shared<GridPacket>();
        // The first cell's callback is stored inside the packet it refers to. A shared pointer
        // there would form a cycle and the row would never be freed; the weak one simply locks to
        // null once the row is gone. The callback also holds this host, so it must not run after
        // the host is destroyed.
        std::weak_ptr<GridPacket> self = packet;
        for (std::size_t c = 0; c < m_headers.size(); ++c) {
            packet->items.push_back(makeItem(int(row), int(c), c < texts.size() ? texts[c] : std::wstring(),
                                             c == 0 ? [this, self] { fillDependents(self.lock()); }
                                                    : std::function<void()>()));
            // Lists every later column as depending on column 0, the same cells that
            // fillDependents rewrites.
            if (c > 0)
                packet->dependents[0].push_back(unsigned(c));
        }
        m_rows.insert(m_rows.begin() + row, packet);
        return packet;
    }

    std::shared_ptr<GridPacket> addPacket() override {
        return m_growing ? insertRow(unsigned(m_rows.size()), {}) : nullptr;
    }
    bool allowCopyPaste() const override { return false; }
    bool allowDefaults() const override { return false; }
    bool allowUndo() const override { return false; }
    const std::vector<std::wstring>& columnHeaders() const override { return m_headers; }
    bool createDataSet(const std::wstring&) override { return false; }
    bool defaultsEnabled() const override { return false; }
    bool deletePacket(unsigned row) override {
        if (!m_growing || row >= m_rows.size())
            return false;
        m_rows.erase(m_rows.begin() + row);
        return true;
    }
    bool displayPasteDialog() const override { return false; }
    bool drawItemDisabled(unsigned, unsigned) const override { return false; }
    std::shared_ptr<GridPacket> getGridPacket(unsigned row) override {
        return row < m_rows.size() ? m_rows[row] : nullptr;
    }
    unsigned getNumPackets() const override { return unsigned(m_rows.size()); }
    std::wstring gridItemHelpTitle(unsigned, unsigned) override { return {}; }
    bool immutableNumPackets() const override { return !m_growing; }
    std::shared_ptr<GridPacket> insertPacket(unsigned row) override {
        return m_growing ? insertRow(row, {}) : nullptr;
    }
    bool isDirty() const override { return false; }
    unsigned maxPackets() const override {
        // With fixed rows the maximum equals the present count, which leaves no room for another
        // row.
        return m_growing ? unsigned(std::numeric_limits<int>::max()) : unsigned(m_rows.size());
    }
    // A cell beyond the first column may be edited only when its row has a dependent text there.
    bool preEditData(unsigned row, unsigned column) override {
        if (column == 0)
            return true;
        try {
            // The text itself is dropped; only whether the call throws decides the answer.
            m_data.GetDependentText(int(row), int(column));
            return true;
        } catch (const InvalidException&) {
            return false;
        }
    }
    void postEditData(unsigned, unsigned, std::wstring) override {}
    void restoreDefaultData() override {}
    void saveData(const std::wstring&) override {}

private:
    // A new first-cell text gives the row's other cells the data source's dependent texts.
    void fillDependents(const std::shared_ptr<GridPacket>& packet) {
        // Rows may have been inserted or deleted since this packet was made, so its present index
        // is looked up by identity instead of being remembered from insertRow.
        const auto at = std::find(m_rows.begin(), m_rows.end(), packet);
        if (!packet || at == m_rows.end())
            return;
        const int row = int(at - m_rows.begin());
        for (std::size_t c = 1; c < packet->items.size(); ++c) {
            // The try stands inside the loop so that a column without a dependent text keeps what
            // it has and the columns after it are still filled.
            try {
                const std::wstring text = m_data.GetDependentText(row, int(c));
                // The cast holds because insertRow fills packets with makeItem's EditListItem
                // objects only.
                static_cast<EditListItem&>(*packet->items[c]).show(text);
            } catch (const InvalidException&) {
            }
        }
    }

    // Builds one cell from its column's type. Choices and ranges are fetched once, here, and stay
    // with the cell even if its row later moves.
    std::shared_ptr<IGridItem> makeItem(int row, int column, const std::wstring& text, std::function<void()> updated) {
        const int type = columnType(column);
        GridItemData value{{text}, 0};
        std::function<bool(const std::wstring&, bool)> accept;
        if (type == HVXEL_COMBO) {
            value.values.clear();
            try {
                // The loop has no other end than the exception, so a data source must throw after
                // its last choice.
                for (int i = 0;; ++i)
                    value.values.push_back(m_data.GetChoice(row, column, i));
            } catch (const InvalidException&) {
            }
            // A text that is no choice still shows until one is chosen.
            std::size_t index = 0;
            while (index < value.values.size() && value.values[index] != text)
                ++index;
            // With choices A and B and the text C, the loop stops at 2, C becomes the third entry
            // and index 2 selects it.
            if (index == value.values.size())
                value.values.push_back(text);
            value.index = std::uint32_t(index);
        } else if (type == HVXEL_INT) {
            // Starts as (0, 0), which counts as no range, so a source that throws without writing
            // to it leaves the cell open to any int.
            HVXDataPoint<int> range;
            try {
                m_data.GetIntRange(row, column, range);
            } catch (const InvalidException&) {
            }
            // The range is captured by value because the local ends with this call while the cell
            // keeps the function.
            accept = [range](const std::wstring& typed, bool final) { return AcceptsIntText(typed, range, final); };
        } else if (type == HVXEL_DOUBLE) {
            HVXDataPoint<double> range;
            int precision = 0;
            try {
                m_data.GetDoubleRange(row, column, range, precision);
            } catch (const InvalidException&) {
            }
            accept = [range](const std::wstring& typed, bool final) {
                return AcceptsDoubleText(typed, range, final);
            };
        }
        return std::make_shared<EditListItem>(type, std::move(value), std::move(accept), std::move(updated));
    }

    HVXAvailableData& m_data;
    bool m_growing;
    std::map<int, int> m_types;
    std::vector<std::wstring> m_headers;
    std::vector<std::shared_ptr<GridPacket>> m_rows;
};

} // namespace

bool AcceptsIntText(const std::wstring& text, const HVXDataPoint<int>& range, bool final) {
    return acceptsNumberText(text, range, false, final);
}

bool AcceptsDoubleText(const std::wstring& text, const HVXDataPoint<double>& range, bool final) {
    return acceptsNumberText(text, range, true, final);
}

// The base receives an EditListHost, which is what makes the static_casts of host() in this class
// valid. The placeholder flag also decides whether the host lets the user add and delete rows.
HVXEditList::HVXEditList(HVXAvailableData& data, bool placeholder)
    : GridCtrlList(std::make_shared<EditListHost>(data, placeholder)), m_data(data), m_placeholder(placeholder) {}

bool HVXEditList::PreTranslateMessage(ui::MSG& msg) {
    const bool lineKey = msg.message == ui::WM_KEYDOWN && (msg.wParam == ui::VK_UP || msg.wParam == ui::VK_DOWN);
    // Has a meaning for Up and Down only, since any other key gets the last-row test; both uses
    // therefore check the key as well. With three lines, Down on row 2 gives 3 >= 3 and is at the
    // edge.
    const bool atEdge = msg.wParam == ui::VK_UP ? currentRow == 0 : int(currentRow) + 1 >= GetItemCount();
    // GetKeyState is negative while a key is held, so this branch needs Ctrl to be up. The class
    // test leaves the keys of a drop-down editor to the base.
    if (lineKey && atEdge && editor() && msg.hwnd == editor()->GetSafeHwnd() &&
        dynamic_cast<HVXInPlaceEdit*>(editor()) && ui::GetKeyState(ui::VK_CONTROL) >= 0) {
        // An edit box's line key ends the edit; past the list's edge no other line becomes current.
        SetFocus();
        return true;
    }
    if (msg.message == ui::WM_KEYDOWN && msg.hwnd == GetSafeHwnd() && GetItemCount() > 0) {
        const int columns = int(host()->columnHeaders().size());
        switch (msg.wParam) {
        case ui::VK_UP:
        case ui::VK_DOWN:
            // At the list's edges the list control has the key as it is: the current row stays.
            if (atEdge)
                return CListCtrl::PreTranslateMessage(msg);
            break;
        case ui::VK_HOME:
        case ui::VK_END:
            // Without columns, columns - 1 would wrap to a huge unsigned value, so the key then
            // goes to the base class. Only currentColumn changes here, hence the explicit repaint.
            if (columns > 0) {
                currentColumn = msg.wParam == ui::VK_HOME ? 0 : unsigned(columns - 1);
                Invalidate();
                return true;
            }
            break;
        default:
            break;
        }
    }
    return GridCtrlList::PreTranslateMessage(msg);
}

void HVXEditList::OnContextMenu(ui::CWnd*, ui::CPoint screen) {
    if (ui::CWnd::GetFocus() != this)
        return;
    auto* tree = qobject_cast<QTreeWidget*>(widget());
    if (!tree)
        return;
    // The menu position arrives in screen coordinates, whereas the hit test is given a point
    // within the tree's viewport.
    const QPoint at = tree->viewport()->mapFromGlobal(QPoint(screen.x, screen.y));
    const auto [line, column] = HitTestEx(ui::CPoint(at.x(), at.y()));
    if (line < 0 || column != 0 || line + 1 >= GetItemCount())
        return;
    ui::CMenu menu;
    menu.CreatePopupMenu();
    menu.AppendMenu(ui::MF_STRING, kCmdInsertNew, ModuleString(kCmdInsertNew));
    menu.AppendMenu(ui::MF_STRING, kCmdDelete, ModuleString(kCmdDelete));
    // TPM_RETURNCMD makes the call return the chosen command, or 0 when the menu is dismissed,
    // instead of sending it as a message.
    const int command = menu.TrackPopupMenu(ui::TPM_RIGHTALIGN | ui::TPM_RETURNCMD, screen.x, screen.y, this);
    // The row under the pointer becomes current even if the menu is dismissed. It must be set
    // before the key is passed on, as Insert and Delete act on the current row.
    currentRow = unsigned(line);
    currentColumn = 0;
    if (command != int(kCmdInsertNew) && command != int(kCmdDelete))
        return;
    // The keys' own way, with their refusals where the rows are fixed.
    ui::MSG key{};
    // PreTranslateMessage compares this handle with the list's own, so the made-up key has to
    // carry it to count as typed in the list.
    key.hwnd = GetSafeHwnd();
    key.message = ui::WM_KEYDOWN;
    key.wParam = command == int(kCmdInsertNew) ? ui::VK_INSERT : ui::VK_DELETE;
    PreTranslateMessage(key);
}

void HVXEditList::OnEditorOpened(ui::CWnd& editor, unsigned row, unsigned column, const ui::CRect& cell) {
    auto* edit = dynamic_cast<ui::CEdit*>(&editor);
    if (!edit)
        return;
    try {
        switch (static_cast<const EditListHost&>(*host()).columnType(int(column))) {
        case HVXEL_INT: {
            HVXDataPoint<int> range;
            m_data.GetIntRange(int(row), int(column), range);
            if (range.low == range.high)
                break;
            ShowRangeHint(editor, platform::format::formatW(std::locale::classic(), L"%d ... %d", range.low, range.high),
                          cell);
            edit->LimitText(range.high / 10 + 1);
            break;
        }
        case HVXEL_DOUBLE: {
            HVXDataPoint<double> range;
            int precision = 0;
            m_data.GetDoubleRange(int(row), int(column), range, precision);
            if (range.low == range.high)
                break;
            // The precision applies to both bounds: with 1, a range from 0.5 to 100 reads "0.5 ...
            // 100.0". The classic locale keeps the point as decimal separator, the only one
            // readNumber takes.
            const std::wstring text = platform::format::formatW(std::locale::classic(), L"%.*f ... %.*f", precision,
                                                                range.low, precision, range.high);
            // As wide as its text rather than the cell.
            ui::CRect rect = cell;
            const QFont font = widget() ? widget()->font() : QFont();
            rect.right = rect.left + QFontMetrics(font).horizontalAdvance(QString::fromStdWString(text)) + kHintMargin;
            ShowRangeHint(editor, text, rect);
            edit->LimitText(int(range.high) / 10 + 3);
            break;
        }
        default:
            break;
        }
    } catch (const InvalidException&) {
        // No range: no hint and no limit.
    }
}

void HVXEditList::ShowRangeHint(ui::CWnd& editor, const std::wstring& text, ui::CRect rect) {
    auto* edit = dynamic_cast<HVXInPlaceEdit*>(&editor);
    if (!edit)
        return;
    // The rectangle came by value, so moving it leaves the caller's cell as it was.
    rect.OffsetRect(kHintRight, kHintDown);
    auto hint = std::make_unique<ui::CStatic>();
    if (!hint->Create(text, ui::WS_CHILD | ui::WS_VISIBLE | ui::WS_BORDER | ui::SS_CENTER, rect, this, kHintId))
        return;
    if (auto* label = qobject_cast<QLabel*>(hint->widget())) {
        if (widget())
            label->setFont(widget()->font());
        // Framed and filled, as a window of its own over the rows below the cell.
        label->setFrameStyle(QFrame::Box | QFrame::Plain);
        label->setAutoFillBackground(true);
        label->setAlignment(Qt::AlignCenter);
        label->raise();
    }
    // The editor takes ownership of the hint. Until this line, an early return destroys it
    // together with the unique_ptr.
    edit->adoptCompanion(std::move(hint));
}

int HVXEditList::InsertColumn(int column, int type, const std::wstring& heading, int width) {
    const int index = CListCtrl::InsertColumn(column, heading, platform::ui::LVCFMT_CENTER, width);
    // The host learns of the column only once the control has accepted it, so a failed insertion
    // leaves no heading behind.
    if (index >= 0)
        static_cast<EditListHost&>(*host()).addColumn(column, type, heading);
    // The placeholder needs a first column to stand in. The count test keeps a later insertion at
    // index 0 from adding a second one.
    if (index == 0 && m_placeholder && GetItemCount() == 0)
        AppendPlaceholderRow();
    return index;
}

std::wstring HVXEditList::placeholderText() const {
    return ModuleString(kStrPlaceholder);
}

int HVXEditList::RowCount() const {
    // Counts the host's packets, not the control's lines, since the placeholder is a line without
    // a packet.
    return int(host()->getNumPackets());
}

int HVXEditList::AppendRow(const std::vector<std::wstring>& texts) {
    auto& grid = static_cast<EditListHost&>(*host());
    const int row = int(grid.getNumPackets());
    // Calls insertRow directly because addPacket refuses when rows are fixed, a rule meant for the
    // user and not for the owner.
    grid.insertRow(unsigned(row), texts);
    const int line = InsertItem(row, texts.empty() ? std::wstring() : texts.front());
    for (std::size_t c = 1; c < texts.size(); ++c)
        SetItemText(line, int(c), CellText(row, int(c)));
    return line;
}

std::wstring HVXEditList::CellText(int row, int column) const {
    const std::shared_ptr<IGridItem> item = gridItem(*host(), unsigned(row), unsigned(column));
    // A cell that does not exist gives an empty text, so the result cannot be told from that of a
    // blank cell.
    return item ? item->data().text() : std::wstring();
}

} // namespace LX_41
