#pragma once

// What the printed settings reports of the TLX-41 family and the MiniLX share: Arial text on a page
// measured in hundredths of an inch (y negative downwards), the title and the instrument's name at the
// top, the date and time at the bottom, and rows of a label and its value. GUI thread.

#include "platform/system/Export.h"
#include "platform/system/Format.h"
#include "platform/ui/CDC.h"

#include <functional>
#include <locale>
#include <string>
#include <vector>

namespace LX_41::settingsprint {

namespace ui = platform::ui;

// Numbers as the report prints them, whatever the user's settings.
inline std::wstring Classic(const std::wstring& format, auto... values) {
    return platform::format::formatW(std::locale::classic(), format, values...);
}

ORVANTA_EXPORT void Arial(ui::CFont& font, int height, int weight);
// One line in the rectangle, on its bottom edge.
ORVANTA_EXPORT void Text(ui::CDC& dc, const std::wstring& text, int left, int top, int right, int bottom,
                         ui::UINT align = ui::DT_LEFT);
// The page's top band: the report's title, then the instrument's display name in bold.
ORVANTA_EXPORT void PageHeader(ui::CDC& dc, const std::wstring& title, const std::wstring& displayName);
// The page's bottom band: the date and time in the user's form.
ORVANTA_EXPORT void PageFooter(ui::CDC& dc);

// Restores the device context as the page function found it.
class ORVANTA_EXPORT SavedDC {
public:
    explicit SavedDC(ui::CDC& dc) : m_dc(dc), m_saved(dc.SaveDC()) {}
    ~SavedDC() { m_dc.RestoreDC(m_saved); }
    SavedDC(const SavedDC&) = delete;
    SavedDC& operator=(const SavedDC&) = delete;

private:
    ui::CDC& m_dc;
    int m_saved;
};

// The rows of a settings page: the label in the normal font, the value in the bold one. The labels are
// string ids of the module's table, read through `text`.
class ORVANTA_EXPORT Rows {
public:
    Rows(ui::CDC& dc, std::function<std::wstring(unsigned)> text);
    void title(const std::wstring& text);
    void row(int top, unsigned label, const std::wstring& value);
    // The table of a value per bulb: headings in the normal font over up to three columns, and rows of
    // a label and the bold values (an empty value leaves its column blank).
    void tableHeadings(int top, const std::vector<std::wstring>& headings);
    void tableRow(int top, unsigned label, const std::vector<std::wstring>& values);
    // A free line in the bold font.
    void boldText(const std::wstring& text, int left, int top, int right, int bottom);

protected:
    ui::CDC& m_dc;
    ui::CFont m_normal, m_bold;
    const std::function<std::wstring(unsigned)> m_text;
};

} // namespace LX_41::settingsprint
