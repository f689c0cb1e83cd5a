/*
 * Draws an intrinsic viscosity report of one page, with the same routine for screen and paper.
 * PrepareData turns the analysis's selected samples and settings into m_series, from which
 * DrawReport takes the table, results, note and plot. The layout is counted in character widths
 * and line heights, so makeFonts has to run before measure, and measure before anything is placed.
 * The screen uses a fixed 96 dots per inch, while printing uses the printer's resolution and
 * shrinks the type if the sheet is too small. The analysis is not owned: the pointer is cleared
 * when the window goes.
 */
#include "plugins/analysis/ivanalysis/CIntrinsicReportVw.h"

#include "plugins/analysis/ivanalysis/CIntrinsicSampleAnalysis.h"
#include "plugins/analysis/ivanalysis/IVResources.h"
#include "plugins/framework/ReportAnalysis.h"

#include "appcore/common/CoreHelp.h"
#include "platform/system/Format.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/CPrintInfo.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <locale>

namespace ui = platform::ui;

namespace {

// Heights in 0.01 mm of the text, large, number and label fonts.
constexpr int kTextHeight = 380, kLargeHeight = 500, kNumberHeight = 420, kLabelHeight = 410;
// The table's columns, in characters of the numbers font: identifier, reference, then four numbers.
constexpr int kColumnChars[6] = {16, 16, 9, 9, 9, 9};
// The widths above add up to 68 characters (16 + 16 + 4 * 9). That 68 is written out again in the
// scroll sizes, the note's width and the page block, so they change together.
constexpr int kTableColumns = 6;
// The head and note formats serve both for measuring and for drawing; different flags would wrap
// the text differently from the height reserved for it.
constexpr ui::UINT kHeadFormat = ui::DT_CENTER | ui::DT_WORDBREAK | ui::DT_NOPREFIX;
constexpr ui::UINT kNoteFormat = ui::DT_LEFT | ui::DT_WORDBREAK | ui::DT_NOPREFIX;
// What the report says about the references, and the rows it marks, on screen and on paper alike.
constexpr ui::COLORREF kNoteColour = ui::RGB(192, 0, 0);

// An inch is 2540 hundredths of a millimetre, so 380 at 96 dots per inch gives 380 * 96 / 2540 =
// 14 pixels. The minus sign asks for character height, not cell height. The old font is deleted
// first, so a font can be remade at another resolution.
void makeFont(ui::CFont& font, int hundredthsMm, int weight, const wchar_t* face, int dpiY) {
    font.DeleteObject();
    font.CreateFont(-(hundredthsMm * dpiY / 2540), 0, 0, 0, weight, false, false, false, 0, 0, 0, 0, 0, face);
}

} // namespace

CIntrinsicReportVw::CIntrinsicReportVw(CIntrinsicSampleAnalysis& analysis) : m_analysis(&analysis) {
    onCommand(ui::ID_FILE_PRINT, [this] { OnFilePrint(); });
    onCommand(ui::ID_HELP, [] { APPCORE::ShowCoreHelpTopic(kHelpTopic); });
}

CIntrinsicReportVw::~CIntrinsicReportVw() = default;

// The series and the texts are fetched before the scroll sizes, because measuring reads the note
// and the table heads.
bool CIntrinsicReportVw::Create(ui::CWnd* parentFrame, int id, ui::DWORD style, const ui::CRect& rect) {
    if (!CScrollView::Create(parentFrame, id, style, rect))
        return false;
    if (m_analysis)
        parentFrame->SetWindowText(m_analysis->WindowTitle());
    PrepareData();
    // Relies on five consecutive label numbers from kCustomerLabel on, in the order of the values
    // that DrawReport sets beside them.
    for (unsigned i = 0; i < 5; ++i)
        m_headLabels[i] = IVLabelText(kCustomerLabel + i);
    m_tableHead = {IVColumnName(kSampleIdColumn),
                   IVString(kReferenceColumnString),
                   std::wstring(), // the concentration's, as the fonts measure it

                   IVColumnName(kRVColumn),
                   IVColumnName(kInherentColumn),
                   IVColumnName(kReducedColumn)};
    // DrawReport picks these by position, so a label inserted in the middle would move the later
    // ones to the wrong rows.
    m_resultLabels = {IVLabelText(kSlopeLabel),     IVLabelText(kInterceptLabel),       IVLabelText(kR2Label),
                      IVLabelText(kHugginsLabel),   IVLabelText(kKraemerLabel),         IVLabelText(kIntrinsicLabel),
                      IVLabelText(kConcentrationAtLabel), IVLabelText(kMolecularWeightLabel)};
    updateScrollSizes();
    return true;
}

void CIntrinsicReportVw::updateScrollSizes() {
    // A one-pixel image is enough to measure fonts with, so the sizes can be worked out outside a
    // paint.
    QImage image(1, 1, QImage::Format_RGB32);
    QPainter painter(&image);
    ui::CDC dc(painter);
    makeFonts(96);
    const Metrics m = measure(dc);
    // The 45 lines already count one line for the table head, so only its excess is added, then
    // the note's shift. With L = 18, a head of 34 and no note: 810 + 16 = 826 pixels.
    const int height = 45 * m.L + m.head - m.L + m.shift();
    // A page step is a quarter of the report in each direction; a line step is one character
    // across or one line down.
    SetScrollSizes(ui::MM_TEXT, ui::CSize(68 * m.c2, height), ui::CSize(68 * m.c2 / 4, height / 4),
                   ui::CSize(m.c2, m.L));
}

// Without an analysis the last series stays as it is.
void CIntrinsicReportVw::PrepareData() {
    if (!m_analysis)
        return;
    m_series.PrepareData(m_analysis->selectedSampleList(), m_analysis->config());
}

// The new series comes first, since both the scroll sizes and the repaint read it.
void CIntrinsicReportVw::RebuildTable() {
    PrepareData();
    updateScrollSizes(); // a note about the references may have come or gone
    Invalidate(true);
}

// The pointer is cleared before the analysis is told, so whatever that call leads to finds the
// view already detached. The view then deletes itself: it must live on the heap, and nothing may
// use it afterwards.
void CIntrinsicReportVw::PostNcDestroy() {
    CIntrinsicSampleAnalysis* analysis = m_analysis;
    m_analysis = nullptr;
    if (analysis)
        analysis->viewDestroyed(this);
    delete this;
}

// Keys are sent on as scroll messages, so they take the same path as the scroll bars. Home and End
// move sideways, to the left and right edges, not to the top and bottom.
void CIntrinsicReportVw::OnKeyDown(ui::UINT key, ui::UINT repeat, ui::UINT flags) {
    const auto scroll = [this](ui::UINT message, ui::UINT code) { SendMessage(message, code, 0); };
    switch (key) {
    case ui::VK_PRIOR: return scroll(ui::WM_VSCROLL, ui::SB_PAGEUP);
    case ui::VK_NEXT: return scroll(ui::WM_VSCROLL, ui::SB_PAGEDOWN);
    case ui::VK_UP: return scroll(ui::WM_VSCROLL, ui::SB_LINEUP);
    case ui::VK_DOWN: return scroll(ui::WM_VSCROLL, ui::SB_LINEDOWN);
    case ui::VK_LEFT: return scroll(ui::WM_HSCROLL, ui::SB_LINELEFT);
    case ui::VK_RIGHT: return scroll(ui::WM_HSCROLL, ui::SB_LINERIGHT);
    case ui::VK_HOME: return scroll(ui::WM_HSCROLL, ui::SB_LEFT);
    case ui::VK_END: return scroll(ui::WM_HSCROLL, ui::SB_RIGHT);
    case ui::VK_F1: return APPCORE::ShowCoreHelpTopic(kHelpTopic);
    default: CScrollView::OnKeyDown(key, repeat, flags);
    }
}

bool CIntrinsicReportVw::OnPreparePrinting(ui::CPrintInfo* info) {
    // One upright page, whatever way the printer was last turned.
    info->m_pPD->SetOrientation(ui::PageOrientation::Portrait);
    return DoPreparePrinting(info);
}

// Returns the heading's bottom in device pixels, which is where OnPrint starts the report.
int CIntrinsicReportVw::PrintHeading(ui::CDC& dc, int width) {
    // As the other reports head their sheets: the report's name, then the report-title lines.
    const ReportHeader header = ReadReportHeader();
    const int dpiY = dc.GetDeviceCaps(ui::LOGPIXELSY);
    ui::CFont title, lines;
    // Sizes are in tenths of a point, 720 to the inch: 120 at 600 dots per inch gives 100 pixels,
    // and the 100 of the next font gives 83.
    title.CreateFont(-(120 * dpiY / 720), 0, 0, 0, ui::FW_NORMAL, false, false, false, 0, 0, 0, 0, 0, L"Arial");
    lines.CreateFont(-(100 * dpiY / 720), 0, 0, 0, ui::FW_NORMAL, false, false, false, 0, 0, 0, 0, 0, L"Arial");
    dc.SetBkMode(ui::TRANSPARENT);
    dc.SetTextColor(ui::RGB(0, 0, 0));
    dc.SelectObject(&title);
    const int h12 = dc.GetTextExtent(L"Xy").cy;
    ui::CRect band(0, 0, width, h12 + 4);
    dc.DrawText(m_analysis ? m_analysis->PrintedTitle() : std::wstring(), &band,
                ui::DT_CENTER | ui::DT_SINGLELINE | ui::DT_NOPREFIX);
    dc.SelectObject(&lines);
    const int h10 = dc.GetTextExtent(L"Xy").cy;
    // The height follows from the header's line count, not from the drawn text. With h12 = 110,
    // h10 = 90 and three lines the bottom is 114 + 3 * 94 = 396; with no lines it is 114.
    ui::CRect text(0, h12 + 4, width, h12 + 4 + header.lines * (h10 + 4));
    dc.DrawText(header.text, &text, ui::DT_CENTER | ui::DT_NOPREFIX);
    // Both fonts are locals, so they are deselected before they are destroyed on return.
    dc.SelectObject(static_cast<ui::CFont*>(nullptr));
    return text.bottom;
}

void CIntrinsicReportVw::OnPrint(ui::CDC* dc, ui::CPrintInfo*) {
    const int width = dc->GetDeviceCaps(ui::HORZRES), height = dc->GetDeviceCaps(ui::VERTRES);
    const int top = PrintHeading(*dc, width);
    // With the origin below the heading, DrawReport can count from zero as it does on screen; its
    // height is reduced by the same amount. The old origin is put back afterwards.
    const ui::CPoint origin = dc->SetViewportOrg(0, top);
    DrawReport(*dc, width, height - top, true);
    dc->SetViewportOrg(origin.x, origin.y);
}

void CIntrinsicReportVw::OnDraw(ui::CDC* dc) {
    // Qt paints through a back buffer of its own: the page is drawn straight, without flicker.
    ui::CRect client;
    GetClientRect(&client);
    const ui::CSize total = GetTotalSize();
    const ui::CPoint position = GetScrollPosition();
    // Moving the origin back by the scroll position lets the whole report be drawn at fixed
    // places.
    dc->SetViewportOrg(-position.x, -position.y);
    // The larger of report and window is passed, so the background fills a big window and the
    // report is centred in a wide one.
    DrawReport(*dc, std::max(total.cx, client.Width()), std::max(total.cy, client.Height()), false);
}

// The four fonts are members shared by screen and printer. Each drawing therefore makes them anew
// for its own resolution, and metrics taken before a call no longer hold after it.
void CIntrinsicReportVw::makeFonts(int dpiY) {
    makeFont(m_textFont, kTextHeight, 400, L"Arial", dpiY);
    makeFont(m_largeFont, kLargeHeight, 400, L"Arial", dpiY);
    makeFont(m_numberFont, kNumberHeight, 400, L"Courier New", dpiY);
    makeFont(m_labelFont, kLabelHeight, 600, L"Arial", dpiY);
}

// c1 and c2 are the average letter widths of the label and number fonts, at least 1 so that they
// can be divided by. Besides measuring, this fills in the concentration's head, so m_tableHead
// must already have its six entries.
CIntrinsicReportVw::Metrics CIntrinsicReportVw::measure(ui::CDC& dc) {
    static constexpr wchar_t kAlphabet[] = L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    Metrics m;
    dc.SelectObject(&m_labelFont);
    m.c1 = std::max(1, dc.GetTextExtent(kAlphabet).cx / 52);
    dc.SelectObject(&m_numberFont);
    const ui::CSize number = dc.GetTextExtent(kAlphabet);
    m.c2 = std::max(1, number.cx / 52);
    m.L = number.cy + 2;
    // A head that wraps (translations are longer) makes the head row taller: its lines stay above
    // the first sample's row.
    dc.SelectObject(&m_labelFont);
    m.head = m.L;
    // The concentration's head, too wide for its column, breaks between its name and its unit, never
    // inside the unit.
    const std::wstring name = IVColumnName(kConcColumn), unit = IVString(kConcentrationUnitsString);
    // The room is nine characters of the numbers font: with c2 = 8, name, space and unit must fit
    // in 72 pixels to stay on one line.
    const bool oneLine = dc.GetTextExtent(name + L' ' + unit).cx <= kColumnChars[2] * m.c2;
    m_tableHead[2] = name + (oneLine ? L' ' : L'\n') + unit;
    for (std::size_t i = 0; i < m_tableHead.size(); ++i) {
        ui::CRect room(0, 0, kColumnChars[i] * m.c2, 0);
        // DT_CALCRECT draws nothing and gives the wrapped height; the tallest head sets the height
        // of the row.
        m.head = std::max(m.head, dc.DrawText(m_tableHead[i], &room, ui::DT_CALCRECT | kHeadFormat) + 2);
    }
    m.note = 0;
    if (!m_series.referenceNote.empty()) {
        // Eight pixels are left free on each side, the same width as the box DrawReport draws the
        // note in, so the lines break at the same places.
        ui::CRect room(0, 0, 68 * m.c2 - 16, 0);
        m.note = dc.DrawText(m_series.referenceNote, &room, ui::DT_CALCRECT | kNoteFormat);
    }
    return m;
}

// With a note of 30 pixels and L = 18 the results move down by 39; without a note they stay.
int CIntrinsicReportVw::Metrics::shift() const {
    // Above the results the note moves them down by its height and half a line.
    return note == 0 ? 0 : note + L / 2;
}

// Builds a printf format from the settings: precision 3 gives "%-#.3g" for significant figures,
// which shows 0.5 as 0.500, or "%-#.3f" for decimals. The blank sign keeps a place before positive
// numbers, so they line up with negative ones.
std::wstring CIntrinsicReportVw::numberFormat(bool blankSign) const {
    const CIntrinsicRunConfig& config = m_analysis ? m_analysis->config() : CIntrinsicRunConfig();
    return platform::format::formatW(std::locale::classic(), blankSign ? L"%%- #.%d%s" : L"%%-#.%d%s",
                                     config.DataPrecision, config.SignificantFigures ? L"g" : L"f");
}

// Lays the page out from top to bottom within the given pixel size, with T, R and Y as the tops of
// table, results and legend. It remakes the fonts and for a moment changes the marker sizes in
// m_series.
void CIntrinsicReportVw::DrawReport(ui::CDC& dc, int width, int height, bool printing) {
    // A lasting default lets config be a plain reference even when the analysis is gone.
    static const CIntrinsicRunConfig kNoConfig;
    const CIntrinsicRunConfig& config = m_analysis ? m_analysis->config() : kNoConfig;
    const ui::COLORREF page = printing ? ui::RGB(255, 255, 255) : ui::GetSysColor(ui::COLOR_BTNFACE);
    const ui::COLORREF window = ui::GetSysColor(ui::COLOR_WINDOW);
    const ui::COLORREF windowText = ui::GetSysColor(ui::COLOR_WINDOWTEXT);
    const ui::COLORREF text = printing ? ui::RGB(0, 0, 0) : windowText;
    dc.FillSolidRect(ui::CRect(0, 0, width + 1, height + 1), page);
    int dpiY = printing ? dc.GetDeviceCaps(ui::LOGPIXELSY) : 96;
    makeFonts(dpiY);
    dc.SetBkMode(ui::TRANSPARENT);
    dc.SetTextColor(text);
    Metrics m = measure(dc);
    // The block is centred, so a value ending 78 label characters from its left edge fits only if
    // (width - 68 * c2) / 2 + 78 * c1 <= width. Solved for the width, that is the second term of
    // neededWidth.
    if (printing) {
        // A sheet too small for the page at its size takes it in smaller type: the plot with its axis
        // titles and the legend stay on the sheet. The page ends with the legend, 47 lines and 8
        // pixels down and as far as a note moves it; the head's labels and values reach 78 label characters from the block's left.
        const auto neededWidth = [](const Metrics& k) { return std::max(68 * k.c2, 2 * 78 * k.c1 - 68 * k.c2); };
        const auto neededHeight = [](const Metrics& k) { return 47 * k.L + 8 + k.head - k.L + k.shift(); };
        // If 2000 pixels are needed on a width of 1600 and the height fits, 600 dots per inch
        // become 480. Fonts come in whole pixels, so one step may not suffice; each round shrinks
        // by at least 2 percent, and after four the page is drawn as it is.
        for (int round = 0; round < 4 && (neededWidth(m) > width || neededHeight(m) > height); ++round) {
            const double scale = std::min(double(width) / neededWidth(m), double(height) / neededHeight(m));
            dpiY = std::max(1, int(dpiY * std::min(scale, 0.98)));
            makeFonts(dpiY);
            m = measure(dc);
        }
    }
    // Taken only after the shrinking, so that all positions below use the final metrics.
    const int c1 = m.c1, c2 = m.c2, L = m.L;
    const int B = 68 * c2;
    const int x0 = (width - B) / 2;
    int columns[kTableColumns];
    for (int i = 0; i < kTableColumns; ++i)
        columns[i] = kColumnChars[i] * c2;

    DataObjectStyle cell;
    cell.background = window;
    cell.frame = printing ? 0 : 1;
    cell.placement = ui::DT_LEFT | ui::DT_VCENTER | ui::DT_SINGLELINE;

    // Head: label and value per row.
    const HVXStringData* values[5] = {&m_series.customer, &m_series.designation, &m_series.solvent,
                                      &m_series.temperature, &m_series.analysisDate};
    for (int i = 0; i < 5; ++i) {
        const int top = (i + 1) * L;
        dc.SelectObject(&m_labelFont);
        ui::CRect label(x0, top, x0 + 18 * c1, top + L);
        dc.DrawText(m_headLabels[std::size_t(i)], &label, ui::DT_LEFT | ui::DT_VCENTER | ui::DT_SINGLELINE | ui::DT_NOPREFIX);
        dc.SelectObject(&m_textFont);
        DataObjectStyle head = cell;
        head.background = printing ? page : window;
        values[i]->Draw(dc, ui::CRect(x0 + 18 * c1, top, x0 + 78 * c1, top + L), head);
    }

    // Table of the samples.
    const int T = (printing ? 9 : 7) * L;
    const int body = T + 2 + m.head; // the first sample's row
    // Room for eight rows is kept however many samples there are, so the results do not move with
    // their number.
    int R = body + 8 * L + 4; // the results' top, below the note when there is one
    if (!printing)
        dc.FillSolidRect(ui::CRect(x0, body, x0 + B, R), window);
    ui::CRect frame(x0, T, x0 + B, R);
    dc.DrawEdge(&frame, ui::EDGE_SUNKEN, ui::BF_RECT | (printing ? ui::BF_MONO : 0));
    dc.SelectObject(&m_labelFont);
    int x = x0 + 2;
    for (int i = 0; i < kTableColumns; ++i) {
        ui::CRect head(x, T + 2, x + columns[i], body);
        dc.DrawText(m_tableHead[std::size_t(i)], &head, kHeadFormat);
        x += columns[i];
    }
    ui::CPen line(ui::PS_SOLID, 1, ui::RGB(0, 0, 0));
    dc.SelectObject(&line);
    dc.MoveTo(x0, body);
    dc.LineTo(x0 + B, body);
    DataObjectStyle numbers = cell;
    numbers.numberFormat = numberFormat(false);
    numbers.placement = ui::DT_CENTER | ui::DT_VCENTER | ui::DT_SINGLELINE;
    DataObjectStyle texts = cell;
    texts.placement |= ui::DT_END_ELLIPSIS;
    // Rows beyond the eighth are not listed. The identifiers and viscosities are read with the
    // same index as the concentrations, so they must be at least as long; only the two reference
    // lists are checked.
    for (std::size_t r = 0; r < m_series.concentrations.size() && r < 8; ++r) {
        const int top = body + L * int(r);
        int left = x0 + 8;
        // A row measured against another reference than the series' stands out, with a mark that
        // also reads on a black and white sheet.
        const bool marked = r < m_series.otherReference.size() && m_series.otherReference[r];
        dc.SetTextColor(marked ? kNoteColour : text);
        dc.SelectObject(&m_textFont);
        m_series.identifiers[r].Draw(dc, ui::CRect(left, top, left + columns[0] - 6, top + L), texts);
        // The row began at 8 pixels where the heads began at 2; taking 6 off the first column
        // brings the others back under their heads.
        left += columns[0] - 6;
        const std::wstring& reference = r < m_series.rowReferences.size() ? m_series.rowReferences[r] : std::wstring();
        // A row without a reference shows the fixed text and gets no asterisk, even if it is
        // marked.
        DrawDataCell(dc, ui::CRect(left, top, left + columns[1], top + L), texts,
                     reference.empty() ? IVString(kNoReferenceString) : (marked ? L"* " : L"") + reference);
        left += columns[1];
        dc.SelectObject(&m_numberFont);
        const HVXFloatData* row[4] = {&m_series.concentrations[r], &m_series.relativeViscosities[r],
                                      &m_series.inherentViscosities[r], &m_series.reducedViscosities[r]};
        for (int i = 0; i < 4; ++i) {
            row[i]->Draw(dc, ui::CRect(left, top, left + columns[i + 2], top + L), numbers);
            left += columns[i + 2];
        }
    }
    dc.SetTextColor(text);

    // The note on the references, where the results begin; the results and the plot below it.
    if (!m_series.referenceNote.empty()) {
        dc.SelectObject(&m_labelFont);
        dc.SetTextColor(kNoteColour);
        // The note starts one line below R. After the shift the first result row starts at the old
        // R + L + note + L / 2, half a line below the note's end.
        ui::CRect note(x0 + 8, R + L, x0 + B - 8, R + L + m.note);
        dc.DrawText(m_series.referenceNote, &note, kNoteFormat);
        dc.SetTextColor(text);
    }
    R += m.shift();

    // Results: labels right aligned, then the Kraemer and the Huggins column.
    const int labelRight = x0 + 8 + 46 * c2;
    // Both columns are ten characters wide, so the Huggins values start where the Kraemer ones
    // end.
    const int kraemer = labelRight, huggins = labelRight + 10 * c2;
    // Here k counts lines below R, for label and value alike; a pair belongs together only through
    // the same k.
    const auto resultLabel = [&](int k, const std::wstring& text) {
        dc.SelectObject(&m_labelFont);
        ui::CRect area(x0 + 8, R + k * L, labelRight, R + (k + 1) * L);
        dc.DrawText(text, &area, ui::DT_RIGHT | ui::DT_VCENTER | ui::DT_SINGLELINE | ui::DT_NOPREFIX);
    };
    DataObjectStyle results = numbers;
    results.numberFormat = numberFormat(true);
    if (printing)
        results.background = page;
    const auto resultValue = [&](int k, int left, int cellWidth, const HVXFloatData& value, const DataObjectStyle& style) {
        dc.SelectObject(&m_numberFont);
        value.Draw(dc, ui::CRect(left, R + k * L, left + cellWidth, R + (k + 1) * L), style);
    };
    resultLabel(1, m_resultLabels[0]);
    resultLabel(2, m_resultLabels[1]);
    resultLabel(3, m_resultLabels[2]);
    // Rows 4 and 5 hold one constant each, Huggins on the right and Kraemer on the left. Row 6
    // stays empty to set off the final results.
    resultLabel(4, m_resultLabels[3]);
    resultLabel(5, m_resultLabels[4]);
    resultLabel(7, m_resultLabels[5]);
    resultLabel(8, m_resultLabels[6]);
    resultValue(1, kraemer, 10 * c2, m_series.kraemerSlope, results);
    resultValue(2, kraemer, 10 * c2, m_series.kraemerIntercept, results);
    resultValue(3, kraemer, 10 * c2, m_series.kraemerR2, results);
    resultValue(5, kraemer, 10 * c2, m_series.kraemerConstant, results);
    resultValue(1, huggins, 10 * c2, m_series.hugginsSlope, results);
    resultValue(2, huggins, 10 * c2, m_series.hugginsIntercept, results);
    resultValue(3, huggins, 10 * c2, m_series.hugginsR2, results);
    resultValue(4, huggins, 10 * c2, m_series.hugginsConstant, results);
    // These rows have a single value, so it may run past its column into the Huggins one, 15
    // characters wide.
    resultValue(7, kraemer, 15 * c2, m_series.intrinsicViscosity, results);
    resultValue(8, kraemer, 15 * c2, m_series.concentrationAtIntercept, results);
    if (config.DetermineMolecularWeight) {
        resultLabel(9, m_resultLabels[7]);
        DataObjectStyle weight = results;
        // Four significant digits whatever precision is set; 125300 appears as 1.253e+05.
        weight.numberFormat = L"%-.4g";
        resultValue(9, kraemer, 15 * c2, m_series.molecularWeight, weight);
    }

    // The plot; the markers as large on paper as on a screen of 96 dots per inch.
    dc.SelectObject(&m_labelFont);
    // Adding 48 rounds to the nearest whole factor: 600 dots per inch give 648 / 96 = 6. If the
    // type was shrunk, the reduced resolution counts, so the markers shrink with it.
    const int scale = printing ? std::max(1, (dpiY + 48) / 96) : 1;
    for (int t : {CIntrinsicSeries::kKraemerPoints, CIntrinsicSeries::kHugginsPoints, CIntrinsicSeries::kIntersection})
        m_series.traces[std::size_t(t)].dotSize *= scale;
    m_series.chart.Draw(dc, x0, R + 10 * L, B, 16 * L);
    // The series is kept for later paints, so the factor is taken out again; otherwise each
    // printing would leave larger markers.
    for (int t : {CIntrinsicSeries::kKraemerPoints, CIntrinsicSeries::kHugginsPoints, CIntrinsicSeries::kIntersection})
        m_series.traces[std::size_t(t)].dotSize /= scale;

    // Legend: its right edge stays; names longer than their room (translations) widen it leftwards.
    const std::wstring names[2] = {IVColumnName(kReducedColumn), IVColumnName(kInherentColumn)};
    int textWidth = 10 * c2;
    for (const std::wstring& name : names)
        textWidth = std::max(textWidth, int(dc.GetTextExtent(name).cx));
    // With c2 = 8 the block is 544 wide and the right edge lies at x0 + 544 - 181 + 160 + 5 = x0 +
    // 528. Names of up to 80 pixels put X at x0 + 363; longer ones move only X.
    const int Y = R + 27 * L, right = x0 + B - B / 3 + 20 * c2 + 5, X = right - textWidth - 10 * c2 - 5;
    // White with black text on screen too, whatever the system colours, so the black and blue
    // sample lines stay visible.
    dc.FillSolidRect(ui::CRect(X - 4, Y - 2, right + 2, Y + 2 * L + 2), ui::RGB(255, 255, 255));
    dc.SetTextColor(ui::RGB(0, 0, 0));
    ui::CPen dotted(ui::PS_DOT, 1, ui::RGB(0, 0, 0));
    ui::CPen blue(ui::PS_SOLID, 1, ui::RGB(0, 0, 255));
    // The order matches the names: dotted black for the reduced viscosity, solid blue for the
    // inherent one.
    ui::CPen* pens[2] = {&dotted, &blue};
    for (int i = 0; i < 2; ++i) {
        const int y = Y + i * L;
        dc.SelectObject(pens[i]);
        dc.MoveTo(X, y + L / 2);
        dc.LineTo(X + 10 * c2, y + L / 2);
        ui::CRect text(X + 10 * c2 + 5, y, right, y + L);
        dc.DrawText(names[i], &text, ui::DT_LEFT | ui::DT_VCENTER | ui::DT_SINGLELINE | ui::DT_NOPREFIX);
    }
    // The pens are destroyed on return and the fonts are remade by the next makeFonts, so neither
    // may stay selected.
    dc.SelectObject(static_cast<ui::CPen*>(nullptr));
    dc.SelectObject(static_cast<ui::CFont*>(nullptr));
}
