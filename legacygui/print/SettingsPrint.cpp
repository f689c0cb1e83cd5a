/*
 * Draws the shared parts of a settings report: header, footer, label and value rows, and a table
 * of up to three columns. All drawing ends in Text, which places one line in a rectangle.
 * PageHeader and PageFooter set the mapping mode themselves and restore the context afterwards.
 * Rows only selects fonts, so its caller has to set MM_LOENGLISH first and keep the context alive
 * as long as the object.
 */
#include "legacygui/print/SettingsPrint.h"

#include "kincoregui/print/CalibrationDataFile.h"

#include <ctime>

namespace LX_41::settingsprint {

void Arial(ui::CFont& font, int height, int weight) {
    // TrueType output and clipping precision, variable pitch, Swiss family.
    font.CreateFont(height, 0, 0, 0, weight, false, false, false, 0, 7, 4, 0, 0x22, L"Arial");
}

void Text(ui::CDC& dc, const std::wstring& text, int left, int top, int right, int bottom, ui::UINT align) {
    ui::CRect rect(left, top, right, bottom);
    // DT_BOTTOM takes effect only together with DT_SINGLELINE.
    dc.DrawText(text, &rect, align | ui::DT_BOTTOM | ui::DT_SINGLELINE);
}

void PageHeader(ui::CDC& dc, const std::wstring& title, const std::wstring& displayName) {
    SavedDC saved(dc);
    dc.SetMapMode(ui::MM_LOENGLISH);
    ui::CFont normal, bold;
    Arial(normal, 20, ui::FW_NORMAL);
    Arial(bold, 20, ui::FW_BOLD);
    dc.SelectObject(&normal);
    Text(dc, title, 50, -50, 440, -90);
    dc.SelectObject(&bold);
    Text(dc, displayName, 450, -50, 750, -90);
}

void PageFooter(ui::CDC& dc) {
    SavedDC saved(dc);
    dc.SetMapMode(ui::MM_LOENGLISH);
    ui::CFont font;
    Arial(font, 16, ui::FW_NORMAL);
    dc.SelectObject(&font);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // Fills the struct above instead of the static one that localtime shares between callers.
    localtime_r(&now, &local);
    Text(dc, KV_COMMONGUI::FormatUserTime(local, L"%c"), 430, -980, 680, -1020, ui::DT_RIGHT);
}

Rows::Rows(ui::CDC& dc, std::function<std::wstring(unsigned)> text) : m_dc(dc), m_text(std::move(text)) {
    Arial(m_normal, 16, ui::FW_NORMAL);
    Arial(m_bold, 16, ui::FW_BOLD);
}

void Rows::title(const std::wstring& text) {
    m_dc.SelectObject(&m_normal);
    Text(m_dc, text, 50, -120, 440, -140);
}

void Rows::row(int top, unsigned label, const std::wstring& value) {
    // Label 0 means no label, and the value keeps its usual column.
    if (label) {
        m_dc.SelectObject(&m_normal);
        Text(m_dc, m_text(label), 100, top, 440, top - 20);
    }
    m_dc.SelectObject(&m_bold);
    Text(m_dc, value, 450, top, 750, top - 20);
}

namespace {
// Left and right edges of the columns, each 120 wide with a gap of 10 between them.
constexpr int kColumn[3][2] = {{300, 420}, {430, 550}, {560, 680}};
} // namespace

void Rows::tableHeadings(int top, const std::vector<std::wstring>& headings) {
    m_dc.SelectObject(&m_normal);
    // Entries past the third are dropped, as there is no column for them.
    for (std::size_t i = 0; i < headings.size() && i < 3; ++i)
        Text(m_dc, headings[i], kColumn[i][0], top, kColumn[i][1], top - 20, ui::DT_CENTER);
}

void Rows::tableRow(int top, unsigned label, const std::vector<std::wstring>& values) {
    m_dc.SelectObject(&m_normal);
    Text(m_dc, m_text(label), 100, top, 340, top - 20);
    m_dc.SelectObject(&m_bold);
    for (std::size_t i = 0; i < values.size() && i < 3; ++i)
        if (!values[i].empty())
            Text(m_dc, values[i], kColumn[i][0], top, kColumn[i][1], top - 20, ui::DT_CENTER);
}

void Rows::boldText(const std::wstring& text, int left, int top, int right, int bottom) {
    m_dc.SelectObject(&m_bold);
    Text(m_dc, text, left, top, right, bottom);
}

} // namespace LX_41::settingsprint
