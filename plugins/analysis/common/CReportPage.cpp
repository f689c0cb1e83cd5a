/*
 * Lets the user edit the columns of a report in a grid and keeps them as one settings text.
 * LoadItems turns that text into rows, EditSubItem lays an edit field or a drop-down list over a
 * cell, and the editor hands its result to EndEdit, which fills the dependent cells; StoredItems
 * writes the text again. The grid's last row is a prompt that becomes a real row when a name is
 * chosen in it. An editor deletes itself once its window is gone and tells the grid through
 * editorGone, so that the next one can open.
 */
#include "plugins/analysis/common/CReportPage.h"

#include "plugins/analysis/common/ReportCommonResources.h"
#include "plugins/analysis/common/ReportConfigSheet.h"

#include "platform/system/UserNumbers.h"
#include "platform/ui/CMenu.h"
#include "platform/ui/MessageBox.h"
#include "viscocommon/InvalidException.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include <algorithm>
#include <array>
#include <memory>

namespace ui = platform::ui;

namespace {

constexpr int kEditorId = 10;
constexpr int kMinEditableWidth = 5;
// The entries a dropped list shows at once; it scrolls for the rest.
constexpr int kDroppedRows = 10;
constexpr unsigned kLastRowText = 120;
constexpr unsigned kNoItems = 121;
constexpr unsigned kInsertNewText = 600, kDeleteText = 601;

void beep() {
    ui::MessageBeep(ui::MB_ICONEXCLAMATION);
}

// Catalog lookups that throw for names outside the numeric rows give nothing here.
template <class F>
auto lookup(F f) -> std::optional<decltype(f())> {
    try {
        return f();
    } catch (InvalidException* error) {
        // The catalog throws a pointer to a new object, so the catcher has to free it.
        delete error;
        return std::nullopt;
    }
}

// Frames every cell in the grey-text colour and puts the focus rectangle on the current cell of the
// grid while it has the focus; the texts are drawn as the list draws them (cut with "...").
class ColumnCellDelegate : public QStyledItemDelegate {
public:
    ColumnCellDelegate(const CDataFormatList& list, QTreeWidget* tree) : QStyledItemDelegate(tree), m_list(list), m_tree(tree) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem plain = option;
        // The style's own focus mark is taken away, as the mark below follows the grid's current
        // cell instead of Qt's.
        plain.state &= ~QStyle::State_HasFocus;
        QStyledItemDelegate::paint(painter, plain, index);
        painter->save();
        // With a pen one pixel wide, drawRect paints one pixel beyond the rectangle's width and
        // height; the smaller rectangle keeps the frame inside the cell.
        const QRect cell = option.rect.adjusted(0, 0, -1, -1);
        painter->setPen(QPen(option.palette.color(QPalette::Disabled, QPalette::Text), 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(cell);
        // The current cell is the grid's own m_row and m_column. Qt does not see these change, so
        // code that moves them has to ask the viewport for a repaint.
        if (m_tree->hasFocus() && index.row() == m_list.currentRow() && index.column() == m_list.currentColumn()) {
            painter->setPen(QPen(option.palette.color(QPalette::WindowText), 1, Qt::DotLine));
            painter->drawRect(cell.adjusted(1, 1, -1, -1));
        }
        painter->restore();
    }

private:
    const CDataFormatList& m_list;
    QTreeWidget* m_tree;
};

} // namespace

// --- In-place editors ---

CInPlaceEdit::CInPlaceEdit(CDataFormatList& list, int row, int column, std::pair<int, int> range)
    : m_list(list), m_row(row), m_column(column), m_range(range) {}

bool CInPlaceEdit::Create(const ui::CRect& rect, const std::wstring& text) {
    if (!CEdit::Create(ui::WS_CHILD | ui::WS_VISIBLE | ui::WS_BORDER | ui::ES_AUTOHSCROLL, rect, &m_list, kEditorId))
        return false;
    if (m_list.widget() && widget())
        widget()->setFont(m_list.widget()->font());
    // The highest precisions in the catalog's table, 3 and 6, both give a limit of one character.
    SetLimitText(m_range.second / 10 + 1);
    SetWindowText(text);
    showRange(rect);
    SetFocus();
    // All is selected, so that the first digit typed replaces the old value instead of being added
    // to it.
    SetSel(0, -1);
    return true;
}

// Shows the allowed limits, such as "0 ... 6", in a label beside the edit field. The label is a
// child of the grid, not of the field, so end() has to remove it separately.
void CInPlaceEdit::showRange(const ui::CRect& cell) {
    // Below and right of the cell, over the rows beneath: framed and on a background of its own,
    // or the rows' texts show through it.
    m_label = new ui::CStatic;
    const std::wstring limits = std::to_wstring(m_range.first) + L" ... " + std::to_wstring(m_range.second);
    const QFont font = m_list.widget() ? m_list.widget()->font() : QFont();
    const QFontMetrics metrics(font);
    constexpr int kFrameAndMargin = 2 * (1 + 3);
    const int width = std::max(70, metrics.horizontalAdvance(QString::fromStdWString(limits)) + kFrameAndMargin);
    const int height = std::max(cell.Height(), metrics.height() + kFrameAndMargin);
    const ui::CRect box(cell.left + 20, cell.top + 17, cell.left + 20 + width, cell.top + 17 + height);
    // Without the label the edit still works, so a failure here only drops the hint.
    if (!m_label->Create(limits, ui::WS_CHILD | ui::WS_VISIBLE | ui::WS_BORDER | ui::SS_CENTER, box, &m_list)) {
        delete m_label;
        m_label = nullptr;
        return;
    }
    if (auto* label = qobject_cast<QLabel*>(m_label->widget())) {
        label->setFont(font);
        label->setFrameStyle(QFrame::Box | QFrame::Plain);
        label->setAlignment(Qt::AlignCenter);
        label->setBackgroundRole(QPalette::Window);
        label->setForegroundRole(QPalette::WindowText);
        label->setAutoFillBackground(true);
        label->raise();
    }
}

// Decides about each key before the edit control sees it: Enter stores, Escape cancels, Backspace
// passes, and a digit passes only if the resulting number lies in the range. Everything else beeps
// and is dropped.
void CInPlaceEdit::OnChar(ui::UINT ch, ui::UINT repeat, ui::UINT flags) {
    if (ch == ui::VK_RETURN) {
        // Enter on an empty field beeps and leaves the editor open; if the focus leaves an empty
        // field, end() treats that as a cancel.
        if (GetWindowText().empty())
            beep();
        else
            end(false, true);
        return;
    }
    if (ch == ui::VK_ESCAPE) {
        end(true, true);
        return;
    }
    if (ch == ui::VK_BACK) {
        // Not checked against the range, since the user must be able to empty the field before
        // typing another number.
        CEdit::OnChar(ch, repeat, flags);
        widenToText();
        return;
    }
    if (ch < L'0' || ch > L'9') {
        beep();
        return;
    }
    // The text without its selection, followed by the digit, must stay in the range.
    std::wstring text = GetWindowText();
    int start = 0, stop = 0;
    GetSel(start, stop);
    // In a range of 0 to 6 with "4" selected, typing 6 gives "6" and passes; without the selection
    // it would give "46" and beep.
    if (stop > start)
        text.erase(std::size_t(start), std::size_t(stop - start));
    text.push_back(wchar_t(ch));
    // Up to eight digits fit a long on every platform. Longer texts are not converted, where
    // std::stol could throw, but count as a number far above the range.
    const long value = text.size() < 9 ? std::stol(text) : 1000000000L;
    if (value < m_range.first || value > m_range.second) {
        beep();
        return;
    }
    CEdit::OnChar(ch, repeat, flags);
    widenToText();
}

// Only ever widens the field, and never past the client area. A field 40 wide at x = 100 that
// needs 60 in a client area ending at 150 has room for 50 and becomes 50 wide.
void CInPlaceEdit::widenToText() {
    QWidget* edit = widget();
    QWidget* list = m_list.widget();
    if (!edit || !list)
        return;
    // Room for the frame and the caret beside the text; never past the grid's client area.
    const int needed = QFontMetrics(edit->font()).horizontalAdvance(QString::fromStdWString(GetWindowText())) + 12;
    ui::CRect client;
    m_list.GetClientRect(&client);
    const int room = client.right - edit->x();
    const int width = std::min(std::max(edit->width(), needed), room);
    if (width > edit->width())
        edit->resize(width, edit->height());
}

// Leaving the field stores its text, as Enter does, but does not pull the focus back to the grid.
void CInPlaceEdit::OnKillFocus(ui::CWnd* next) {
    CEdit::OnKillFocus(next);
    end(false, false);
}

void CInPlaceEdit::end(bool cancelled, bool backToGrid) {
    if (m_ended)
        return;
    // Set before anything else happens: giving the focus away and destroying the window can bring
    // OnKillFocus, which calls end() again.
    m_ended = true;
    // Read while the window still exists. An empty text goes to the grid as no result, which
    // leaves the cell as it was.
    const std::wstring text = GetWindowText();
    m_list.EndEdit(m_row, m_column, cancelled || text.empty() ? std::nullopt : std::optional<std::wstring>(text));
    if (m_label) {
        m_label->DestroyWindow();
        delete m_label;
        m_label = nullptr;
    }
    // Ended by a key, the grid takes the keys again: the next Enter opens the cell, not the sheet's
    // default button. Ended by the focus leaving, the focus stays where it went.
    if (backToGrid)
        m_list.SetFocus();
    // Comes last, because PostNcDestroy deletes this object and no member may be used afterwards.
    DestroyWindow();
}

// From a successful Create on, the editor owns itself and is freed here. The grid drops its
// pointer first, so that it never holds a deleted editor.
void CInPlaceEdit::PostNcDestroy() {
    m_list.editorGone(this);
    delete this;
}

CInPlaceComboBox::CInPlaceComboBox(CDataFormatList& list, int row, int column)
    : m_list(list), m_row(row), m_column(column) {}

// Opens the list at once over the cell. The labels are what the user sees and the choices are what
// end() stores; both use the same index, and a choice without a label is shown as it is. A
// negative selected leaves nothing chosen.
bool CInPlaceComboBox::Create(const ui::CRect& cell, int rows, const std::vector<std::wstring>& choices,
                              const std::vector<std::wstring>& labels, int selected) {
    if (!CComboBox::Create(ui::WS_CHILD | ui::WS_VISIBLE | ui::WS_BORDER | ui::WS_VSCROLL | ui::CBS_DROPDOWNLIST,
                           cell, &m_list, kEditorId))
        return false;
    m_choices = choices;
    if (m_list.widget() && widget())
        widget()->setFont(m_list.widget()->font());
    if (auto* combo = qobject_cast<QComboBox*>(widget())) {
        // A list below the cell (above it near the screen's bottom) of a fixed number of rows,
        // scrolling: not one laid over the cell around the current entry, which would be as tall
        // as the screen and move with the entry chosen.
        combo->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
        // At least one row, whatever the caller asks for.
        combo->setMaxVisibleItems(std::max(1, rows));
        // The list was made for the style's own pop-up, which scrolls without a bar: this one shows
        // it, so that the user sees there is more than the rows shown.
        combo->view()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
    for (std::size_t i = 0; i < choices.size(); ++i)
        AddString(i < labels.size() ? labels[i] : choices[i]);
    if (selected >= 0)
        SetCurSel(selected);
    SetFocus();
    ShowDropDown();
    return true;
}

void CInPlaceComboBox::OnKeyDown(ui::UINT key, ui::UINT repeat, ui::UINT flags) {
    // Noted even while the list is dropped, since the list's closing alone does not tell OnCloseUp
    // whether the user chose or gave up.
    if (key == ui::VK_ESCAPE)
        m_cancelled = true;
    // The dropped list takes these itself; its closing ends the edit.
    if (GetDroppedState() && (key == ui::VK_RETURN || key == ui::VK_ESCAPE || key == ui::VK_TAB)) {
        CComboBox::OnKeyDown(key, repeat, flags);
        return;
    }
    // With the list closed, Tab beeps and the editor stays open.
    if (key == ui::VK_TAB) {
        beep();
        return;
    }
    if (key == ui::VK_RETURN || key == ui::VK_ESCAPE) {
        end(m_cancelled);
        return;
    }
    CComboBox::OnKeyDown(key, repeat, flags);
}

// The posted key comes back to OnKeyDown when the list is closed and so reaches end(). This way a
// choice made with the mouse ends the edit as a key does.
void CInPlaceComboBox::OnCloseUp() {
    CComboBox::OnCloseUp();
    // Posted: the list closes before the entry chosen in it becomes the selection.
    PostMessage(ui::WM_KEYDOWN, m_cancelled ? ui::VK_ESCAPE : ui::VK_RETURN, 0);
}

void CInPlaceComboBox::OnKillFocus(ui::CWnd* next) {
    CComboBox::OnKillFocus(next);
    // Losing the focus keeps the selected entry, unless Escape was pressed before.
    end(m_cancelled);
}

void CInPlaceComboBox::end(bool cancelled) {
    if (m_ended)
        return;
    // The SetFocus below takes the focus from this box, and OnKillFocus would otherwise run the
    // whole end a second time.
    m_ended = true;
    const int selected = GetCurSel();
    std::optional<std::wstring> text;
    // The stored form is taken from m_choices, as a range item is shown by its display name. With
    // nothing selected the text stays empty of a value, and EndEdit changes nothing.
    if (!cancelled && selected >= 0)
        text = std::size_t(selected) < m_choices.size() ? m_choices[std::size_t(selected)] : GetLBText(selected);
    m_list.EndEdit(m_row, m_column, text);
    m_list.SetFocus();
    DestroyWindow();
}

void CInPlaceComboBox::PostNcDestroy() {
    m_list.editorGone(this);
    delete this;
}

// --- The grid ---

void CDataFormatList::Setup() {
    // The grid must be attached to its control before this runs, since the client size, the font
    // and the style come from there.
    const ui::CRect client = [this] {
        ui::CRect r;
        GetClientRect(&r);
        return r;
    }();
    // Room is kept for a vertical scroll bar, as the list keeps it when it fits its columns.
    const int scrollBar = widget() ? widget()->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, widget()) : 0;
    const int width = std::max(100, client.Width() - scrollBar);
    const std::array<int, 4> widths = columnWidths(width);
    for (int c = 0; c < 4; ++c)
        InsertColumn(c, ReportCommonString(1000 + unsigned(c)), ui::LVCFMT_CENTER, widths[std::size_t(c)]);
    if (auto* tree = qobject_cast<QTreeWidget*>(widget()))
        tree->setTextElideMode(Qt::ElideRight);
    // The prompt row comes before any loaded row: rowCount() serves as its index, and LoadItems
    // inserts at that index, which pushes the prompt down.
    addLastRow();
}

std::array<int, 4> CDataFormatList::columnWidths(int width) const {
    // Precision, format and units as wide as their headings and every choice of the catalog in the
    // current language, so that none is cut; the name takes the rest.
    const QFontMetrics metrics(widget() ? widget()->font() : QFont());
    constexpr int kPadding = 10;
    auto extent = [&](const std::wstring& text) {
        return metrics.horizontalAdvance(QString::fromStdWString(text)) + kPadding;
    };
    std::array<int, 4> widths{};
    for (int c = 0; c < 4; ++c)
        widths[std::size_t(c)] = extent(ReportCommonString(1000 + unsigned(c)));
    // Leaves room for two digits, even where the heading is narrower.
    widths[kPrecision] = std::max(widths[kPrecision], extent(L"00"));
    for (int i = 0; i < m_catalog.nameCount(); ++i) {
        const std::wstring name = m_catalog.name(i);
        // Names without a numeric row have no formats or units, and asking the catalog for them
        // would throw.
        if (!m_catalog.hasRow(name))
            continue;
        for (int j = 0; j < m_catalog.formatCount(name); ++j)
            widths[kFormat] = std::max(widths[kFormat], extent(m_catalog.format(name, j)));
        for (int j = 0; j < m_catalog.unitsCount(name); ++j)
            widths[kUnits] = std::max(widths[kUnits], extent(m_catalog.units(name, j)));
    }
    const int others = widths[kPrecision] + widths[kFormat] + widths[kUnits];
    // The name column never gets narrower than its heading, so the columns together may be wider
    // than the grid. With width 400 and 250 for the others it gets 150, or its heading's width if
    // that is more.
    widths[kName] = std::max(widths[kName], width - others);
    return widths;
}

// Adds the prompt at the very end, at the start and again each time the former prompt has become a
// real row.
void CDataFormatList::addLastRow() {
    InsertItem(GetItemCount(), ReportCommonString(kLastRowText));
    restyle();
}

void CDataFormatList::restyle() {
    // Names read from the left, numbers and units from the right; the last row is only a prompt.
    auto* tree = qobject_cast<QTreeWidget*>(widget());
    if (!tree)
        return;
    const QBrush normal = tree->palette().brush(QPalette::Text);
    const QBrush prompt = tree->palette().brush(QPalette::Disabled, QPalette::Text);
    // All rows are done again, since an insertion or deletion shifts the indexes and moves the
    // prompt. Code that changes the number of rows therefore calls restyle() afterwards.
    for (int row = 0; row < tree->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = tree->topLevelItem(row);
        // The prompt reads across the whole row: in the name cell alone a translation is cut.
        item->setFirstColumnSpanned(row == rowCount());
        for (int c = 0; c < tree->columnCount(); ++c) {
            item->setTextAlignment(c, (c == kName ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
            item->setForeground(c, row == rowCount() ? prompt : normal);
        }
    }
}

// Finds the number under which a shown format text is stored. Names without a numeric row count as
// having no formats and give -1, as does an unknown or empty text.
int CDataFormatList::formatIndex(const std::wstring& name, const std::wstring& format) const {
    const int count = lookup([&] { return m_catalog.formatCount(name); }).value_or(0);
    for (int j = 0; j < count; ++j)
        if (m_catalog.format(name, j) == format)
            return j;
    return -1;
}

// Reads entries of the form "[name,precision,format,units]" and adds a row for each, above the
// prompt. Text between the entries is skipped, and an entry cut off by the end of the text still
// gives a row with the fields read so far.
void CDataFormatList::LoadItems(const std::wstring& items) {
    std::size_t i = 0;
    while ((i = items.find(L'[', i)) != std::wstring::npos) {
        std::wstring fields[4];
        int field = 0;
        for (++i; i < items.size(); ++i) {
            const wchar_t c = items[i];
            // Only a bracket in the fourth field closes the entry; in an earlier field it is part
            // of the text. Likewise a comma after the third belongs to the units.
            if (c == L']' && field == 3) {
                ++i;
                break;
            }
            if (c == L',' && field < 3) {
                ++field;
                continue;
            }
            fields[field] += c;
        }
        const int row = InsertItem(rowCount(), fields[0]);
        SetItemText(row, kPrecision, fields[1]);
        std::wstring format;
        // The format is stored as a number and shown as the catalog's text in the current
        // language. Any other value, or a name without a numeric row, leaves the cell empty.
        if (fields[2] == L"0" || fields[2] == L"1")
            format = lookup([&] { return m_catalog.format(fields[0], fields[2] == L"0" ? 0 : 1); }).value_or(L"");
        SetItemText(row, kFormat, format);
        SetItemText(row, kUnits, fields[3]);
    }
    restyle();
}

std::optional<std::wstring> CDataFormatList::StoredItems() const {
    // No rows is reported apart from an empty text, so that the page can refuse to store it.
    if (rowCount() <= 0)
        return std::nullopt;
    std::wstring items;
    for (int row = 0; row < rowCount(); ++row) {
        const std::wstring name = GetItemText(row, kName);
        const std::wstring precision = GetItemText(row, kPrecision);
        const int format = formatIndex(name, GetItemText(row, kFormat));
        // A format the catalog does not know is stored as an empty field, which LoadItems reads
        // back as an empty cell.
        const std::wstring formatText = format >= 0 ? std::to_wstring(format) : std::wstring();
        const std::wstring units = GetItemText(row, kUnits);
        std::vector<std::wstring> names;
        int first = 0, last = 0;
        std::wstring text;
        // A range item is stored as its single names, each with the same other fields:
        // "{1,2}Efflux %d" with the other cells empty becomes "[Efflux 1,,,][Efflux 2,,,]". It
        // comes back as two rows. Stored as it stands, the comma within its braces would split the
        // name when read.
        if (CReportItemCatalog::IsRangeItem(name, &first, &last, &text)) {
            for (int n = first; n <= last; ++n)
                names.push_back(CReportItemCatalog::RangeName(text, n));
        } else {
            names.push_back(name);
        }
        for (const std::wstring& produced : names)
            items += L"[" + produced + L"," + precision + L"," + formatText + L"," + units + L"]";
    }
    return items;
}

ui::CRect CDataFormatList::cellRect(int row, int column) const {
    auto* tree = qobject_cast<QTreeWidget*>(widget());
    if (!tree || row >= tree->topLevelItemCount())
        return {};
    // Scrolls the row into view before measuring, because the rectangle of a row depends on the
    // scroll position. The method is const but does move the view.
    tree->scrollToItem(tree->topLevelItem(row));
    const int scrollX = tree->horizontalScrollBar()->value();
    const int offset = tree->header()->sectionPosition(column);
    const int viewWidth = tree->viewport()->width();
    // offset - scrollX is the column's left edge as seen in the viewport. If it lies outside, the
    // grid scrolls so that the column starts at the left edge, as far as the scroll bar allows.
    if (offset - scrollX < 0 || offset - scrollX > viewWidth)
        tree->horizontalScrollBar()->setValue(offset);
    QRect cell = tree->visualItemRect(tree->topLevelItem(row));
    cell.setLeft(tree->header()->sectionViewportPosition(column));
    cell.setWidth(tree->columnWidth(column));
    // A column that reaches past the right edge is cut there, so that the editor stays within the
    // view.
    if (cell.right() > viewWidth)
        cell.setRight(viewWidth);
    // The editors are children of the grid itself, whose origin is not the viewport's: the header
    // lies above the rows.
    const QPoint topLeft = tree->viewport()->mapTo(tree, cell.topLeft());
    return {topLeft.x(), topLeft.y(), topLeft.x() + cell.width(), topLeft.y() + cell.height()};
}

// Opens the editor for one cell and returns whether it did. Only one can be open at a time, which
// m_editor records. A name can be edited in each row, the other columns only where the name has a
// numeric row, since their choices come from the catalog.
bool CDataFormatList::EditSubItem(int row, int column) {
    if (m_editor || row < 0 || row >= GetItemCount() || column < 0 || column > 3)
        return false;
    EnsureVisible(row, false);
    const bool lastRow = row == rowCount();
    const std::wstring name = lastRow ? std::wstring() : GetItemText(row, kName);
    if (column != kName && (lastRow || !m_catalog.hasRow(name))) {
        beep();
        return false;
    }
    m_row = row;
    m_column = column;
    ui::CRect rect = cellRect(row, column);
    // Too narrow to work in; this also ends the attempt when the cell is scrolled or cut down to
    // almost nothing.
    if (rect.Width() < kMinEditableWidth)
        return false;
    // The prompt's text is not a value, so the last row starts as an empty cell.
    const std::wstring current = lastRow ? std::wstring() : GetItemText(row, column);
    if (column == kPrecision) {
        auto* edit = new CInPlaceEdit(*this, row, column, m_catalog.precisionRange(name));
        // Recorded before Create, which already moves the focus; another EditSubItem meanwhile is
        // refused.
        m_editor = edit;
        if (!edit->Create(rect, current)) {
            m_editor = nullptr;
            // The editor deletes itself only when its window is destroyed. Here Create failed, so
            // the grid frees it.
            delete edit;
            return false;
        }
        return true;
    }
    std::vector<std::wstring> choices;
    if (column == kName) {
        for (int i = 0; i < m_catalog.nameCount(); ++i)
            choices.push_back(m_catalog.name(i));
    } else if (column == kFormat) {
        for (int j = 0; j < m_catalog.formatCount(name); ++j)
            choices.push_back(m_catalog.format(name, j));
    } else {
        for (int j = 0; j < m_catalog.unitsCount(name); ++j)
            choices.push_back(m_catalog.units(name, j));
    }
    // Stays -1 if the cell's text is not among the choices, for instance a name stored in another
    // language; the list then opens with nothing chosen.
    int selected = -1;
    for (std::size_t i = 0; i < choices.size(); ++i)
        if (!current.empty() && choices[i] == current)
            selected = int(i);
    // Adding rows one after the other walks through the catalog.
    if (current.empty() && column == kName && m_lastPicked + 1 < int(choices.size()))
        selected = m_lastPicked + 1;
    // Only names can differ from what is shown, as a range item has a display name.
    std::vector<std::wstring> labels;
    for (const std::wstring& choice : choices)
        labels.push_back(column == kName ? CReportItemCatalog::DisplayName(choice) : choice);
    auto* combo = new CInPlaceComboBox(*this, row, column);
    m_editor = combo;
    if (!combo->Create(rect, kDroppedRows, choices, labels, selected)) {
        m_editor = nullptr;
        delete combo;
        return false;
    }
    return true;
}

// Takes the result of either editor. No text means cancelled, and the cell keeps what it had. A
// new name also resets the other three cells, as the old precision, format and units may not exist
// for it.
void CDataFormatList::EndEdit(int row, int column, const std::optional<std::wstring>& text) {
    if (!text || row < 0 || row >= GetItemCount())
        return;
    // Asked before addLastRow() below, after which this row is no longer the last.
    const bool lastRow = row == rowCount();
    SetItemText(row, column, *text);
    if (column == kName) {
        if (m_catalog.hasRow(*text)) {
            SetItemText(row, kPrecision, std::to_wstring(m_catalog.defaultPrecision(*text)));
            SetItemText(row, kFormat, m_catalog.defaultFormat(*text));
            SetItemText(row, kUnits, m_catalog.defaultUnits(*text));
        } else {
            for (int c : {kPrecision, kFormat, kUnits})
                SetItemText(row, c, L"");
        }
        // Remembers the catalog index for the next empty name cell: after index 4 that cell
        // proposes index 5. A name outside the catalog leaves -1, so the next proposal is index 0,
        // and after the last name nothing is proposed.
        m_lastPicked = -1;
        for (int i = 0; i < m_catalog.nameCount(); ++i)
            if (m_catalog.name(i) == *text)
                m_lastPicked = i;
    }
    // The prompt now holds a name and has become a real row, so a new prompt goes below it and is
    // scrolled into view.
    if (lastRow && !text->empty()) {
        addLastRow();
        EnsureVisible(GetItemCount() - 1, false);
    }
    restyle();
}

// Puts an empty row above the given one and opens its name cell at once. The prompt is refused: a
// row is added at the end by editing the prompt itself.
void CDataFormatList::InsertRow(int row) {
    if (row < 0 || row >= rowCount()) {
        beep();
        return;
    }
    InsertItem(row, L"");
    restyle();
    EditSubItem(row, kName);
}

void CDataFormatList::DeleteRow(int row) {
    if (row < 0 || row >= rowCount()) {
        beep();
        return;
    }
    DeleteItem(row);
    restyle();
    // The current row may have been the last one. With three rows including the prompt and the
    // current row 2, deleting row 1 leaves two rows and moves the current row to 1, the prompt.
    m_row = std::min(m_row, GetItemCount() - 1);
}

void CDataFormatList::OnCellClicked(int row, int column) {
    if (row < 0 || row >= GetItemCount() || column < 0 || column > kUnits)
        return;
    // The last row is only a prompt for a new name, across the whole row.
    if (row == rowCount())
        column = kName;
    // Compared before m_row and m_column change: the first click on a cell only makes it current,
    // a second one opens it. The prompt opens at the first click.
    const bool current = row == m_row && column == m_column;
    m_row = row;
    m_column = column;
    if (current || row == rowCount()) {
        EditSubItem(row, column);
        return;
    }
    if (auto* tree = qobject_cast<QTreeWidget*>(widget()))
        tree->viewport()->update(); // the focus rectangle moves to the clicked cell
}

void CDataFormatList::OnContextMenu(ui::CWnd*, ui::CPoint screen) {
    if (m_editor)
        return;
    // The menu needs the screen position but HitTest the client position, so the point is
    // converted as a rectangle of no size.
    ui::CRect point(screen.x, screen.y, screen.x, screen.y);
    ScreenToClient(&point);
    int column = -1;
    const int row = HitTest(ui::CPoint(point.left, point.top), &column);
    if (row >= 0)
        ShowRowMenu(row, column, screen.x, screen.y);
}

void CDataFormatList::OnAttach() {
    ListControl::OnAttach();
    if (auto* tree = qobject_cast<QTreeWidget*>(widget())) {
        auto* cells = new ColumnCellDelegate(*this, tree);
        tree->setItemDelegate(cells);
        tree->setItemDelegateForColumn(0, cells); // the grid opens its own editors
    }
}

void CDataFormatList::ShowRowMenu(int row, int column, int x, int y) {
    // The menu is offered only on the name cell of a real row, not on the prompt.
    if (row < 0 || row >= rowCount() || column != kName)
        return;
    ui::CMenu menu;
    menu.CreatePopupMenu();
    menu.AppendMenu(ui::MF_STRING, kInsertNewText, ReportCommonString(kInsertNewText));
    menu.AppendMenu(ui::MF_STRING, kDeleteText, ReportCommonString(kDeleteText));
    // TPM_RETURNCMD makes the call return the chosen entry's number instead of sending a command.
    // A menu closed without a choice gives 0, and neither branch below runs.
    const int chosen = menu.TrackPopupMenu(ui::TPM_LEFTALIGN | ui::TPM_RETURNCMD, x, y, this);
    m_row = row;
    if (chosen == int(kInsertNewText))
        InsertRow(row);
    else if (chosen == int(kDeleteText))
        DeleteRow(row);
}

void CDataFormatList::editorGone(ui::CWnd* editor) {
    // Only the recorded editor is cleared, so a late call from another one cannot release the
    // present one.
    if (m_editor == editor)
        m_editor = nullptr;
}

// The arrow, page, Home and End keys move the current cell and fall through to the update at the
// end; Enter, Insert and Delete act on it and return. Home and End move within the row, not to the
// first or last row.
void CDataFormatList::OnKeyDown(ui::UINT key, ui::UINT repeat, ui::UINT flags) {
    switch (key) {
    case ui::VK_UP:
        m_row = std::max(0, m_row - 1);
        break;
    case ui::VK_DOWN:
        // The lowest row to reach is the prompt, so that Enter there adds a name from the
        // keyboard.
        m_row = std::min(GetItemCount() - 1, m_row + 1);
        break;
    case ui::VK_LEFT:
        m_column = std::max(0, m_column - 1);
        break;
    case ui::VK_RIGHT:
        m_column = std::min(3, m_column + 1);
        break;
    case ui::VK_PRIOR:
        // Moves by at least one row, even if the grid is too low to show a full one.
        m_row = std::max(0, m_row - std::max(1, GetCountPerPage()));
        break;
    case ui::VK_NEXT:
        m_row = std::min(GetItemCount() - 1, m_row + std::max(1, GetCountPerPage()));
        break;
    case ui::VK_HOME:
        m_column = 0;
        break;
    case ui::VK_END:
        m_column = 3;
        break;
    case ui::VK_RETURN:
        EditSubItem(m_row, m_column);
        return;
    case ui::VK_INSERT:
        InsertRow(m_row);
        return;
    case ui::VK_DELETE:
        DeleteRow(m_row);
        return;
    default:
        ListControl::OnKeyDown(key, repeat, flags);
        return;
    }
    // Brings the control's own selection in line with m_row, which the keys above changed without
    // telling it.
    SetItemState(m_row, ui::LVIS_SELECTED | ui::LVIS_FOCUSED, ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
    EnsureVisible(m_row, false);
    if (auto* tree = qobject_cast<QTreeWidget*>(widget()))
        tree->viewport()->update(); // the focus rectangle may have moved within the row
}

// --- The pages ---

CReportColumnsPage::CReportColumnsPage(ui::UINT templateId, CReportItemCatalog catalog)
    : CPropertyPage(templateId), m_catalog(std::move(catalog)), m_list(m_catalog) {
    // A click in the list reaches the page as a notification, and the page passes it on, as the
    // grid itself decides whether to select or to open the cell.
    onNotify(kListId, ui::NM_CLICK, [this](ui::NMHDR& header, ui::LRESULT&) {
        const auto& click = reinterpret_cast<const ui::NMLISTVIEW&>(header);
        m_list.OnCellClicked(click.iItem, click.iSubItem);
    });
}

// The order matters: the grid is attached to the dialog's control first, then gets its columns and
// its prompt, and only then the stored rows, which go above that prompt.
void CReportColumnsPage::ShowColumns(const std::wstring& items) {
    m_list.SubclassDlgItem(kListId, this);
    m_list.Setup();
    m_list.LoadItems(items);
}

// Gives nothing when the grid has no columns, after telling the user so. The caller must then
// leave the settings alone.
std::optional<std::wstring> CReportColumnsPage::ColumnsToStore() {
    std::optional<std::wstring> items = m_list.StoredItems();
    if (!items) {
        beep();
        ui::AfxMessageBox(ReportCommonString(kNoItems), ui::MB_OK | ui::MB_ICONEXCLAMATION);
    }
    return items;
}

// The page keeps a reference to the settings and writes to them in OnApply, so they must outlive
// it.
CReportPage::CReportPage(CSampleRunConfig& settings, int userLevel)
    : CReportColumnsPage(kTemplateId, CReportItemCatalog(userLevel)), m_settings(settings) {
    onControl(kCheckId, ui::BN_CLICKED, [this] { showTolerance(); });
    onMessage(ui::WM_COMMANDHELP, [](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
        ShowReportHelp(L"TLXData.chm::/TLXData/Introduction.htm");
        return 1;
    });
}

// The KV limit and its label are visible only while the check is switched on. Runs at each click
// on the check box and once when the dialog opens.
void CReportPage::showTolerance() {
    const bool check = IsDlgButtonChecked(kCheckId) != 0;
    for (int id : {kKvLabelId, kKvEditId})
        GetDlgItem(id)->ShowWindow(check ? ui::SW_SHOW : ui::SW_HIDE);
}

bool CReportPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    ShowColumns(m_settings.ReportItems);
    m_kvEdit.SubclassDlgItem(kKvEditId, this);
    m_keEdit.SubclassDlgItem(kKeEditId, this);
    CheckDlgButton(kKinematicId, m_settings.ShowKinematic ? 1 : 0);
    CheckDlgButton(kCheckId, m_settings.ShowCheck ? 1 : 0);
    SetDlgItemText(kKvEditId, platform::numbers::toUserText(L"%.2f", m_settings.MaxKvDifference));
    SetDlgItemText(kKeEditId, platform::numbers::toUserText(L"%.2f", m_settings.MaxKePercent));
    // Reads the check box, so it must come after the box has been set from the settings.
    showTolerance();
    return true;
}

bool CReportPage::OnApply() {
    const std::optional<std::wstring> items = ColumnsToStore();
    // Left before any setting is written, so a refused page changes nothing.
    if (!items)
        return false;
    m_settings.ReportItems = *items;
    m_settings.ShowKinematic = IsDlgButtonChecked(kKinematicId) != 0;
    m_settings.ShowCheck = IsDlgButtonChecked(kCheckId) != 0;
    // With the check off the field is hidden, and the limit stored earlier is kept.
    if (m_settings.ShowCheck) {
        const double kv = ReadSettingsDecimal(GetDlgItemText(kKvEditId));
        // Values outside 0.01 to 100 are replaced by 0.35: an entry of 0 is stored as 0.35, while
        // 100 is kept.
        m_settings.MaxKvDifference = kv < 0.01 || kv > 100 ? 0.35 : kv;
    }
    m_settings.MaxKePercent = ReadSettingsDecimal(GetDlgItemText(kKeEditId));
    return true;
}
