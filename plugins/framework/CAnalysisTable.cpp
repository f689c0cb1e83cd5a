/*
 * Lists the rows of a report analysis in a list view and prints them. RebuildTable takes the
 * columns from the analysis and empties the table; AddRows, ListLine and RestateLine then format
 * cells into it. m_rows mirrors the list control item by item, and while the analysis updates
 * itself m_timeStamps runs alongside, so a row must enter or leave them together. Printing goes
 * through OnPreparePrinting, OnBeginPrinting, OnPrint for each sheet and OnEndPrinting, each step
 * relying on what the earlier ones computed. When its window goes away the view has its analysis
 * closed and deletes itself.
 */
#include "plugins/framework/CAnalysisTable.h"

#include "appcore/analysis/AnalysisManager.h"
#include "platform/system/Format.h"
#include "platform/system/Resources.h"
#include "platform/system/UserNumbers.h"
#include "platform/ui/CDC.h"
#include "platform/ui/CFont.h"
#include "platform/ui/CPrintInfo.h"
#include "platform/ui/CWaitCursor.h"
#include "appcore/frames/CChildFrame.h"
#include "plugins/framework/CASCIIPortOutput.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <algorithm>
#include <cwctype>
#include <iterator>
#include <locale>
#include <numeric>
#include <sstream>

namespace ui = platform::ui;

namespace {

// Rows are drawn in a fixed-pitch font of 13 points: every character is this wide on the screen.
constexpr int kScreenCharWidth = 10;
// The smallest printed table text, in tenths of a point.
constexpr int kSmallestPrintTenths = 70;

// The static lives inside the function, so it is constructed at first use, and the reference lets
// setCloseAnalysis replace it. While it is empty, PostNcDestroy closes analyses through the
// analysis manager.
std::function<void(Analysis*)>& closeAnalysisHook() {
    static std::function<void(Analysis*)> hook;
    return hook;
}

// Relies on the fixed-pitch font: "Sample ID" has 9 characters and so needs 90 plus the margin,
// with no measuring.
int screenWidth(const std::wstring& text) {
    return int(text.size()) * kScreenCharWidth + CAnalysisTable::kTextMargin;
}

// Strips blanks and tabs at both ends. The npos test must come first: a text of blanks alone has
// no first position to cut from and gives an empty text.
std::wstring trimmedText(const std::wstring& text) {
    const std::size_t first = text.find_first_not_of(L" \t");
    if (first == std::wstring::npos)
        return {};
    return text.substr(first, text.find_last_not_of(L" \t") - first + 1);
}

// Compares lower-cased characters up to the shorter length; if these agree, the shorter text comes
// first, so "ab" sorts before "ABC" and equals "AB".
int caseInsensitive(const std::wstring& a, const std::wstring& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = std::towlower(wint_t(a[i]));
        const auto y = std::towlower(wint_t(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Uses comparisons instead of a subtraction, which could overflow for large values of opposite
// sign.
template <class T>
int sign(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

std::wstring dateText(const OleDateTime& date, const std::wstring& format) {
    const std::optional<boost::posix_time::ptime> time = date.toPtime();
    if (!time)
        return {};
    return UserDateText(boost::posix_time::to_tm(*time), format);
}

// The user's date and time forms where the user's regional settings speak another language than
// the user interface (a Russian interface on a machine set up in English): "%x", "%X" and "%c" as
// that language writes them, in digits only.
std::wstring inInterfaceLanguage(const std::wstring& format, const std::locale& locale) {
    struct Forms {
        const char* language;
        const wchar_t* date;
        const wchar_t* time;
    };
    static constexpr Forms kForms[] = {{"ru", L"%d.%m.%Y", L"%H:%M:%S"}, {"fr", L"%d/%m/%Y", L"%H:%M:%S"}};
    // The replacement applies when the interface language has an entry in kForms and the locale's
    // name does not begin with that language. With a Russian interface, "en_US" gets the forms of
    // the table while "ru_RU" keeps its own.
    const std::string language = platform::resources::currentLanguage();
    const auto forms = std::find_if(std::begin(kForms), std::end(kForms),
                                    [&](const Forms& f) { return language == f.language; });
    if (forms == std::end(kForms) || locale.name().rfind(language, 0) == 0)
        return format;
    std::wstring result;
    for (std::size_t i = 0; i < format.size(); ++i) {
        // A percent sign at the very end has no conversion after it and is copied as it stands,
        // which also keeps the read of the next character inside the text.
        if (format[i] != L'%' || i + 1 == format.size()) {
            result += format[i];
            continue;
        }
        // The character after the percent sign is consumed here, so "%%x" stays a literal percent
        // sign followed by an x. "%x %H" becomes "%d.%m.%Y %H" under a Russian interface;
        // conversions other than x, X and c pass through unchanged.
        const wchar_t conversion = format[++i];
        if (conversion == L'x')
            result += forms->date;
        else if (conversion == L'X')
            result += forms->time;
        else if (conversion == L'c')
            result += std::wstring(forms->date) + L' ' + forms->time;
        else
            result += {L'%', conversion};
    }
    return result;
}

} // namespace

// The user's locale is looked up once, at the first call, and kept for the life of the process. If
// the system cannot supply it, std::locale throws and the classic locale is used, so a date is
// still shown.
std::wstring UserDateText(const std::tm& time, const std::wstring& format) {
    static const std::locale locale = [] {
        try {
            return std::locale("");
        } catch (const std::runtime_error&) {
            return std::locale::classic();
        }
    }();
    const std::wstring shown = inInterfaceLanguage(format, locale);
    std::wostringstream out;
    out.imbue(locale);
    std::use_facet<std::time_put<wchar_t>>(locale).put(std::ostreambuf_iterator<wchar_t>(out), out, L' ', &time,
                                                         shown.data(), shown.data() + shown.size());
    return out.str();
}

CAnalysisTable::CAnalysisTable(ReportAnalysis* analysis) : m_analysis(analysis) {
    // Asked by the frame before it closes: non-zero keeps it open.
    onMessage(CChildFrame::kCloseRequestMessage,
              [this](ui::WPARAM, ui::LPARAM) -> ui::LRESULT { return m_analysis && m_analysis->QueryClose() ? 1 : 0; });
    onCommand(ui::ID_FILE_PRINT, [this] { OnFilePrint(); });
}

CAnalysisTable::~CAnalysisTable() = default;

// Replaces how every table closes its analysis, since the hook is shared. Passing an empty
// function goes back to the analysis manager.
void CAnalysisTable::setCloseAnalysis(std::function<void(Analysis*)> close) {
    closeAnalysisHook() = std::move(close);
}

// The columns are built here and not in the constructor because RebuildTable works on the list
// control, which needs its window. Report style is added to whatever the caller asks for, as the
// table depends on columns.
bool CAnalysisTable::Create(ui::CWnd* parentFrame, int id, ui::DWORD style, const ui::CRect& rect) {
    if (!CListView::Create(parentFrame, id, style | ui::LVS_REPORT, rect))
        return false;
    onNotify(id, ui::LVN_COLUMNCLICK, [this](ui::NMHDR& header, ui::LRESULT& result) {
        SortByColumn(reinterpret_cast<ui::NMLISTVIEW&>(header).iSubItem);
        result = 0;
    });
    RebuildTable();
    return true;
}

// The order matters. m_analysis is cleared first, so that a call back into this view during the
// closing finds no analysis. The analysis is told that its view is gone before it is closed,
// because it may not exist afterwards. The view deletes itself last, so it must live on the heap
// and nothing may use it after this call.
void CAnalysisTable::PostNcDestroy() {
    ReportAnalysis* analysis = m_analysis;
    m_analysis = nullptr;
    if (analysis) {
        analysis->viewDestroyed(this);
        if (closeAnalysisHook())
            closeAnalysisHook()(analysis);
        else
            GetAnalysisManager()->closeAnalysis(analysis);
    }
    delete this;
}

// Starts the table anew from the analysis's present columns, dropping the rows. It must run again
// when the columns or the update mode change, since m_columnCount, m_columnTypes and m_sortable
// are read from the analysis here and nowhere else in this code.
void CAnalysisTable::RebuildTable() {
    if (!m_analysis)
        return;
    ui::CListCtrl& list = GetListCtrl();
    m_sortable = !m_analysis->IsAutoUpdate();
    list.DeleteAllItems();
    m_rows.clear();
    m_timeStamps.clear();
    std::vector<int> remembered;
    // Column 0 is read and deleted repeatedly because the remaining columns move down by one after
    // each deletion; remembered thus ends up in display order.
    while (list.GetColumnCount() > 0) {
        if (int(remembered.size()) < kMaxColumns)
            remembered.push_back(list.GetColumnWidth(0));
        list.DeleteColumn(0);
    }
    ArrayOfDataTypeInfo columns;
    m_analysis->GetDataTypes(columns);
    m_columnCount = std::min(int(columns.size()), kMaxColumns);
    // A fixed width of -1 means that the column may still grow with its texts; see widen.
    m_fixedWidths.assign(std::size_t(m_columnCount), -1);
    m_widestTexts.assign(std::size_t(m_columnCount), 0);
    m_columnTypes.assign(std::size_t(m_columnCount), 0);
    m_headings.clear();
    for (int j = 0; j < m_columnCount; ++j) {
        const DataTypeInfo& column = *columns[std::size_t(j)];
        const std::wstring heading = column.name + column.units;
        m_headings.push_back(heading);
        m_widestTexts[std::size_t(j)] = screenWidth(heading);
        m_columnTypes[std::size_t(j)] = VariantType(column.value);
        int width = m_widestTexts[std::size_t(j)];
        // Old widths are carried over when the number of columns is unchanged, and are then fixed.
        // Going from 3 columns to 3 keeps them; going from 3 to 4, or filling a new window, starts
        // from the headings' widths.
        if (int(remembered.size()) == m_columnCount) {
            width = remembered[std::size_t(j)];
            m_fixedWidths[std::size_t(j)] = width;
        }
        list.InsertColumn(j, heading, ui::LVCFMT_CENTER, width);
    }
}

// Columns and their widths stay, and so does m_widestTexts: a later printout still allows for the
// widest text listed since the last rebuild.
void CAnalysisTable::ClearRows() {
    GetListCtrl().DeleteAllItems();
    m_rows.clear();
    m_timeStamps.clear();
}

// A fixed width is set again instead of being grown. The widest text is recorded in either case,
// because the printed column widths come from it and not from the width on the screen.
void CAnalysisTable::widen(int column, const std::wstring& text) {
    ui::CListCtrl& list = GetListCtrl();
    const int needed = screenWidth(text);
    const std::size_t j = std::size_t(column);
    if (m_fixedWidths[j] != -1)
        list.SetColumnWidth(column, m_fixedWidths[j]);
    else if (list.GetColumnWidth(column) < needed)
        list.SetColumnWidth(column, needed);
    m_widestTexts[j] = std::max(m_widestTexts[j], needed);
}

// Appends one row. Missing or null cells become empty texts, so that each row has exactly
// m_columnCount texts and values, which sorting and RestateLine count on.
void CAnalysisTable::AddRows(const ArrayOfDataTypeInfo& cells, const OleDateTime& time, const TimeWindow& window) {
    ui::CListCtrl& list = GetListCtrl();
    if (m_columnCount == 0)
        return;
    Row row;
    for (int i = 0; i < m_columnCount; ++i) {
        const DataTypeInfo* cell = std::size_t(i) < cells.size() ? cells[std::size_t(i)].get() : nullptr;
        row.texts.push_back(cell ? FormatValue(*cell) : std::wstring());
        row.values.push_back(cell ? cell->value : CellValue());
    }
    if (!m_sortable) {
        m_timeStamps.push_back(time);
        // Rows older than one window before the new row scroll out at the top.
        if (time.isValid() && window.valid) {
            // With a window of 0.5 days and a new row at 45000.75, rows before 45000.25 go and one
            // at exactly 45000.25 stays. The loop looks at the front alone, so it expects rows in
            // time order and stops at an invalid time. The new row's stamp is already at the back
            // while its row is not yet in m_rows; for a window of zero or more days that stamp
            // ends the loop, so no stamp is removed without its row.
            const double oldest = time.value() - window.days;
            while (!m_timeStamps.empty() && m_timeStamps.front().isValid() && m_timeStamps.front().value() < oldest) {
                list.DeleteItem(0);
                m_rows.erase(m_rows.begin());
                m_timeStamps.erase(m_timeStamps.begin());
            }
        }
    }
    // The list follows new rows while nothing is selected. A selected row holds the view where it
    // is, so that the user can read it while rows keep arriving.
    const bool atEnd = list.GetItemCount() == 0 || list.GetNextItem(-1, ui::LVNI_SELECTED) < 0;
    const int item = list.InsertItem(list.GetItemCount(), row.texts[0]);
    widen(0, row.texts[0]);
    for (int i = 1; i < m_columnCount; ++i) {
        widen(i, row.texts[std::size_t(i)]);
        list.SetItemText(item, i, row.texts[std::size_t(i)]);
    }
    m_rows.push_back(std::move(row));
    if (atEnd)
        list.EnsureVisible(item, false);
}

// Gives the index of the last row listed for a line. The reverse position is turned into a forward
// index: with 5 rows and a match in the last one, the distance to rend is 5 and the index 4. An
// empty line matches nothing, so rows without a line are never replaced.
std::optional<std::size_t> CAnalysisTable::listedLine(const std::wstring& line) const {
    if (line.empty())
        return std::nullopt;
    // A line's last status is near the end: rows are listed as they are sent.
    const auto listed =
        std::find_if(m_rows.rbegin(), m_rows.rend(), [&](const Row& row) { return row.line == line; });
    if (listed == m_rows.rend())
        return std::nullopt;
    return std::size_t(std::distance(listed, m_rows.rend()) - 1);
}

// Keeps one row per line: the row listed earlier is taken out and the new one goes to the end,
// where it counts as the newest.
void CAnalysisTable::ListLine(const std::wstring& line, const ArrayOfDataTypeInfo& cells,
                              const OleDateTime& time, const TimeWindow& window) {
    if (m_columnCount == 0)
        return;
    if (const std::optional<std::size_t> at = listedLine(line)) {
        GetListCtrl().DeleteItem(int(*at));
        m_rows.erase(m_rows.begin() + std::ptrdiff_t(*at));
        // Time stamps are kept just while the analysis updates itself; otherwise m_timeStamps is
        // empty and there is nothing to erase.
        if (*at < m_timeStamps.size())
            m_timeStamps.erase(m_timeStamps.begin() + std::ptrdiff_t(*at));
    }
    AddRows(cells, time, window);
    // AddRows knows nothing of lines, so the line is put on the row it has just appended; without
    // it the next status would not find this row.
    if (!m_rows.empty())
        m_rows.back().line = line;
}

// Changes the row in place, unlike ListLine: its position and its time stamp stay, so it scrolls
// out when it would have anyway. A null cell leaves the text shown as it was, and a line not
// listed is ignored.
void CAnalysisTable::RestateLine(const std::wstring& line, const ArrayOfDataTypeInfo& cells) {
    const std::optional<std::size_t> at = listedLine(line);
    if (!at)
        return;
    Row& row = m_rows[*at];
    for (std::size_t i = 0; i < std::size_t(m_columnCount) && i < cells.size(); ++i) {
        if (!cells[i])
            continue;
        row.texts[i] = FormatValue(*cells[i]);
        row.values[i] = cells[i]->value;
        widen(int(i), row.texts[i]);
        GetListCtrl().SetItemText(int(*at), int(i), row.texts[i]);
    }
}

// Turns a cell into the text shown, by its own format or a default for its type. A format that
// does not suit the value gives an empty text instead of an exception on the way to the list.
std::wstring CAnalysisTable::FormatValue(const DataTypeInfo& cell) {
    const auto chosen = [&](const wchar_t* fallback) { return cell.format.empty() ? std::wstring(fallback) : cell.format; };
    try {
        const std::locale locale = platform::numbers::userLocale();
        // The case numbers are the positions of the types in CellValue. If that order changes they
        // must follow, or std::get throws an exception that is not caught here. Position 0 is the
        // empty value and falls to the default.
        switch (cell.value.index()) {
        case 1:
            return platform::format::formatW(locale, chosen(L"%.1d"), int(std::get<std::int16_t>(cell.value)));
        case 2:
            return platform::format::formatW(locale, chosen(L"%.1d"), std::get<std::int32_t>(cell.value));
        case 3:
            return platform::format::formatW(locale, chosen(L"%.2f"), double(std::get<float>(cell.value)));
        case 4:
            return platform::format::formatW(locale, chosen(L"%.2f"), std::get<double>(cell.value));
        case 5:
            return dateText(std::get<OleDateTime>(cell.value), chosen(L"%c"));
        case 6:
            return std::get<std::wstring>(cell.value);
        default:
            return {};
        }
    } catch (const platform::format::FormatError&) {
        return {};
    }
}

// Compares the texts as shown, so 1.001 and 1.004 are equal when both show as "1.00". Under the
// number types "9" comes before "10", which as plain text would come after it; a text without
// digits counts as 0 for whole numbers.
int CAnalysisTable::CompareItems(const std::wstring& a, const std::wstring& b, int columnType) {
    switch (columnType) {
    case 2:
    case 3: {
        const long x = std::wcstol(trimmedText(a).c_str(), nullptr, 10);
        const long y = std::wcstol(trimmedText(b).c_str(), nullptr, 10);
        return sign(x, y);
    }
    case 4:
    case 5: {
        double x = 0, y = 0;
        platform::numbers::fromUserText(trimmedText(a), x);
        platform::numbers::fromUserText(trimmedText(b), y);
        return sign(x, y);
    }
    default:
        return caseInsensitive(a, b);
    }
}

// Refused while the analysis updates itself, because AddRows expects the oldest row at the top.
// The sort is stable: sorting by one column and then by another leaves rows that are equal in the
// second in the order of the first.
void CAnalysisTable::SortByColumn(int column) {
    if (!m_sortable || column < 0 || column >= m_columnCount)
        return;
    ui::CWaitCursor wait;
    const int type = m_columnTypes[std::size_t(column)];
    const std::size_t j = std::size_t(column);
    std::stable_sort(m_rows.begin(), m_rows.end(), [&](const Row& a, const Row& b) {
        // Dates compare by the times they show, not by their text in the user's format.
        if (type == 7) {
            const auto* x = std::get_if<OleDateTime>(&a.values[j]);
            const auto* y = std::get_if<OleDateTime>(&b.values[j]);
            if (x && y && x->isValid() && y->isValid())
                return x->value() < y->value();
        }
        return CompareItems(a.texts[j], b.texts[j], type) < 0;
    });
    ui::CListCtrl& list = GetListCtrl();
    // The list's items are not moved; their texts are rewritten from the sorted m_rows, which puts
    // both in the same order again. A selection therefore stays at its position, not with its row.
    for (std::size_t r = 0; r < m_rows.size(); ++r) {
        for (int i = 0; i < m_columnCount; ++i)
            list.SetItemText(int(r), i, m_rows[r].texts[std::size_t(i)]);
    }
}

int CAnalysisTable::RowsPerPage(int pageHeight, int topOffset, int headingHeight, int headerLines, int headerHeight,
                                int titleHeight, int rowHeight) {
    if (rowHeight <= 0)
        return 1;
    // Takes everything that is not a row off the page height; each row takes two row heights, as
    // in OnPrint. For a page of 3300, offset 50, heading 30, 2 header lines of 40, title 50 and
    // rows of 30: 3300 - 100 - 60 - 220 - 50 - 12 = 2858, divided by 60 is 47, less 2 is 45 rows.
    const int rows = (pageHeight - 2 * topOffset - 2 * headingHeight - (headerLines + 3) * (headerHeight + 4) -
                      titleHeight - 12) / (2 * rowHeight) - 2;
    return std::max(rows, 1); // a page too small for one row still prints one per page
}

void CAnalysisTable::readReportHeader() {
    ReportHeader header = ReadReportHeader();
    m_headerText = std::move(header.text);
    m_headerLines = header.lines;
}

bool CAnalysisTable::OnPreparePrinting(ui::CPrintInfo* info) {
    ui::CListCtrl& list = GetListCtrl();
    const ui::UINT selected = list.GetSelectedCount();
    // Set before DoPreparePrinting, which takes the user's choices from these flags. Several
    // selected rows preset printing the selection, a single one leaves that choice open without
    // presetting it, and none disables it.
    info->m_pPD->m_flags = ui::PD_NOPAGENUMS | ui::PD_HIDEPRINTTOFILE;
    if (selected > 0)
        info->m_pPD->m_flags |= selected > 1 ? ui::PD_SELECTION : 0;
    else
        info->m_pPD->m_flags |= ui::PD_NOSELECTION;
    if (!DoPreparePrinting(info))
        return false;
    // A table wider than the upright page goes on landscape sheets; otherwise the chosen orientation
    // stays. Only this job's sheets are turned, not the printer the later printouts start from.
    if (std::accumulate(m_widestTexts.begin(), m_widestTexts.end(), 0) / 96.0 > ui::CPrintDialog::uprightPrintableInches())
        info->m_pPD->SetOrientation(ui::PageOrientation::Landscape);
    // Holds list positions in display order, so the printout follows the present sorting.
    // OnBeginPrinting counts its pages from them.
    m_printRows.clear();
    const bool selectionOnly = selected > 0 && info->m_pPD->PrintSelection();
    for (int i = 0; i < list.GetItemCount(); ++i) {
        if (!selectionOnly || (list.GetItemState(i, ui::LVIS_SELECTED) & ui::LVIS_SELECTED))
            m_printRows.push_back(i);
    }
    return true;
}

void CAnalysisTable::scaleColumnsForPrinter(ui::CDC& dc) {
    const int printerDpi = dc.GetDeviceCaps(ui::LOGPIXELSX);
    m_printedWidths.clear();
    int total = 0;
    for (int width : m_widestTexts) {
        // Screen widths count 96 pixels to the inch: 110 pixels on a 600 dpi printer become 687,
        // plus 1 against rounding down.
        m_printedWidths.push_back(width * printerDpi / 96 + 1);
        total += m_printedWidths.back();
    }
    const int printable = dc.GetDeviceCaps(ui::PHYSICALWIDTH) - 2 * dc.GetDeviceCaps(ui::PHYSICALOFFSETX);
    m_percent = 100;
    // m_percent scales the widths and is also the table font's size in tenths of a point, so 100
    // means 10 points. A total of 6000 on 4800 printable gives -20 + 100 = 80; a total of 9600
    // would give 50, is held at 70, and the columns are spread over several sheets.
    if (total > printable && total > 0) {
        // Smaller than this cannot be read on paper: what still does not fit goes on further sheets.
        m_percent = std::max(kSmallestPrintTenths, (printable - total) * 100 / total + 100);
        for (int& width : m_printedWidths)
            width = width * m_percent / 100;
    }
    // Each further sheet repeats the first column, which tells the rows apart, unless it is wide.
    const bool repeatFirst = m_printedWidths.size() > 1 && m_printedWidths[0] <= printable / 3;
    // There is at least one band, even without columns, so that the page count is not multiplied
    // by zero.
    m_printBands.assign(1, {});
    int used = 0;
    std::size_t own = 0;
    for (int i = 0; i < int(m_printedWidths.size()); ++i) {
        // own counts the columns placed on this sheet apart from the repeated first one, so a
        // column wider than the sheet is still placed and leaves no sheet without a column of its
        // own. With 4800 printable and scaled widths of 1000, 2500, 2000 and 2400, the bands are
        // columns 0 and 1, 0 and 2, 0 and 3.
        if (own > 0 && used + m_printedWidths[std::size_t(i)] > printable) {
            m_printBands.emplace_back();
            used = 0;
            own = 0;
            if (repeatFirst) {
                m_printBands.back().push_back(0);
                used = m_printedWidths[0];
            }
        }
        m_printBands.back().push_back(i);
        used += m_printedWidths[std::size_t(i)];
        ++own;
    }
}

namespace {

// A printer font of the size in tenths of a point.
void makeFont(ui::CFont& font, ui::CDC& dc, int tenths, const wchar_t* face) {
    // A negative height asks for the character height without the internal leading. At 600 dpi,
    // 100 tenths give 83 dots.
    font.CreateFont(-(tenths * dc.GetDeviceCaps(ui::LOGPIXELSY) / 720), 0, 0, 0, ui::FW_NORMAL, false, false, false, 0,
                    0, 0, 0, 0, face);
}

} // namespace

// The header's line count and m_percent must be known before the fonts are made, and the fonts
// before the line heights and the rows per page can be worked out.
void CAnalysisTable::OnBeginPrinting(ui::CDC* dc, ui::CPrintInfo* info) {
    readReportHeader();
    scaleColumnsForPrinter(*dc);
    for (ui::CFont* font : {&m_titleFont, &m_headerFont, &m_headingFont, &m_rowFont})
        font->DeleteObject();
    makeFont(m_titleFont, *dc, 120, L"Arial");
    makeFont(m_headerFont, *dc, 100, L"Arial");
    makeFont(m_headingFont, *dc, m_percent, L"Arial");
    makeFont(m_rowFont, *dc, m_percent, L"Courier New");
    const auto lineHeight = [&](ui::CFont& font) {
        // The extent is measured in the font selected into the device context, so each font is
        // selected first.
        dc->SelectObject(&font);
        return dc->GetTextExtent(L"Xy").cy;
    };
    m_titleHeight = lineHeight(m_titleFont);
    m_headerHeight = lineHeight(m_headerFont);
    m_headingHeight = lineHeight(m_headingFont);
    m_rowHeight = lineHeight(m_rowFont);
    m_rowsPerPage = RowsPerPage(dc->GetDeviceCaps(ui::PHYSICALHEIGHT), dc->GetDeviceCaps(ui::PHYSICALOFFSETY),
                                m_headingHeight, m_headerLines, m_headerHeight, m_titleHeight, m_rowHeight);
    // Rounds up: 101 rows at 45 a page take (101 + 44) / 45 = 3 pages, and with 2 bands 6 sheets.
    // An empty table still gets a page with its headings.
    const int rowPages = std::max<int>(1, (int(m_printRows.size()) + m_rowsPerPage - 1) / m_rowsPerPage);
    info->SetMaxPage(ui::UINT(rowPages * int(m_printBands.size())));
}

// Draws the given columns side by side from x0. An index without a text or a width is skipped and
// takes no room. DT_NOPREFIX prints an ampersand as itself.
void CAnalysisTable::printCells(ui::CDC& dc, const std::vector<int>& columns, const std::vector<std::wstring>& texts,
                                int x0, int top, int height) {
    int x = x0;
    for (int i : columns) {
        if (std::size_t(i) >= texts.size() || std::size_t(i) >= m_printedWidths.size())
            continue;
        ui::CRect cell(x, top, x + m_printedWidths[std::size_t(i)], top + height);
        dc.DrawText(texts[std::size_t(i)], &cell,
                    (i == 0 ? ui::DT_LEFT : ui::DT_CENTER) | ui::DT_SINGLELINE | ui::DT_VCENTER | ui::DT_NOPREFIX);
        x += m_printedWidths[std::size_t(i)];
    }
}

void CAnalysisTable::OnPrint(ui::CDC* dc, ui::CPrintInfo* info) {
    const int W = dc->GetDeviceCaps(ui::HORZRES);
    // The sheets of one row page follow each other, a set of columns each.
    const int sheet = int(info->m_nCurPage) - 1;
    const int bands = std::max<int>(1, int(m_printBands.size()));
    const int rowPage = sheet / bands;
    // Gives the reference below something to refer to that outlives the expression when there are
    // no bands.
    static const std::vector<int> none;
    const std::vector<int>& columns = m_printBands.empty() ? none : m_printBands[std::size_t(sheet % bands)];
    const int h12 = m_titleHeight, h10 = m_headerHeight, hA = m_headingHeight, hC = m_rowHeight;
    dc->SelectObject(&m_titleFont);
    ui::CRect title(0, 0, W, h12 + 4);
    const std::wstring titleText = m_analysis ? m_analysis->PrintedTitle() : std::wstring();
    dc->DrawText(titleText, &title, ui::DT_CENTER | ui::DT_SINGLELINE | ui::DT_NOPREFIX);
    dc->SelectObject(&m_headerFont);
    ui::CRect header(0, h12 + 4, W, h12 + 4 + m_headerLines * (h10 + 4));
    dc->DrawText(m_headerText, &header, ui::DT_CENTER | ui::DT_NOPREFIX);

    ui::CListCtrl& list = GetListCtrl();
    int tableWidth = 0;
    for (int i : columns)
        tableWidth += std::size_t(i) < m_printedWidths.size() ? m_printedWidths[std::size_t(i)] : 0;
    // Centres the table; a table wider than the page starts at the left edge instead of off the
    // paper.
    const int x0 = std::max(0, W / 2 - tableWidth / 2);
    const int y1 = (m_headerLines + 1) * (h10 + 4) + h12 + 4;
    dc->SelectObject(&m_headingFont);
    std::vector<std::wstring> headings;
    for (int i = 0; i < m_columnCount; ++i)
        headings.push_back(m_headings[std::size_t(i)].substr(0, 249));
    printCells(*dc, columns, headings, x0, y1, hC + 4);
    dc->MoveTo(x0, y1 + hC + 4);
    dc->LineTo(x0 + tableWidth, y1 + hC + 4);

    dc->SelectObject(&m_rowFont);
    const std::size_t first = std::size_t(rowPage) * std::size_t(m_rowsPerPage);
    // The last page may be short: with 101 rows at 45 a page, the third one prints rows 90 to 100.
    const std::size_t end = std::min(m_printRows.size(), first + std::size_t(m_rowsPerPage));
    int top = (m_headerLines + 1) * (h10 + 4) + 2 * hA + h12 + 12;
    for (std::size_t r = first; r < end; ++r, top += 2 * hC) {
        std::vector<std::wstring> texts;
        for (int i = 0; i < m_columnCount; ++i)
            texts.push_back(list.GetItemText(m_printRows[r], i));
        printCells(*dc, columns, texts, x0, top, hC + 4);
    }

    dc->SelectObject(&m_headerFont);
    // Reckoned from the rows a full page holds, not from those printed, so the date stands at the
    // same height on a short last page.
    const int footerTop = (m_headerLines + 2) * (h10 + 4) + 2 * (hC * m_rowsPerPage + hA) + h12 + 12;
    ui::CRect footer(W / 2 - 5, footerTop, 2 * (W / 2 - 5), footerTop + h10 + 4);
    dc->DrawText(dateText(OleDateTime::now(), L"%c"), &footer, ui::DT_RIGHT | ui::DT_SINGLELINE | ui::DT_NOPREFIX);
}

void CAnalysisTable::OnEndPrinting(ui::CDC*, ui::CPrintInfo*) {
    m_printedWidths.clear();
    m_printBands.clear();
    for (ui::CFont* font : {&m_titleFont, &m_headerFont, &m_headingFont, &m_rowFont})
        font->DeleteObject();
}
