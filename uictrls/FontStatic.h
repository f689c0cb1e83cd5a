#pragma once

// A static text in a font of its own (face, height, bold, italic, underline, strike-out), aligned left,
// centred or right, in its own text colour, on its own background colour or the window colour, with
// an optional edge. Settings show at the next paint; a new text repaints at once. GUI thread.

#include "platform/system/Export.h"
#include "platform/ui/CStatic.h"

#include <memory>
#include <string>
#include <string_view>

namespace HVXCMN {

enum FontStaticStyle : unsigned {
    Bold = 1,
    Italic = 2,
    Underline = 4,
    StrikeOut = 8,
    AlignCenter = 0x20,
    AlignLeft = 0x40,
    AlignRight = 0x80,
};

enum FontStaticBorderStyle : unsigned {
    BorderNone = 0,
    BorderFlat = 1,
    BorderSunken = 2,
    BorderRaised = 4,
    BorderBump = 8,
    BorderEtched = 16,
};

class ORVANTA_EXPORT FontStatic : public platform::ui::CStatic {
public:
    FontStatic();
    ~FontStatic() override;

    void setFontType(std::wstring_view faceName, int height, platform::ui::COLORREF textColor,
                     unsigned styleFlags);
    void setFontStyle(unsigned styleFlags);
    void setBorderStyle(FontStaticBorderStyle style) { m_border = style; }
    void setBackground(platform::ui::COLORREF color);

    void SetWindowText(std::wstring_view text) override;

protected:
    void OnPaint(platform::ui::CDC& dc) override;
    void OnAttach() override;
    void OnDetach() override;

private:
    class Painter;

    bool m_bold = false;
    bool m_italic = false;
    bool m_underline = false;
    bool m_strikeOut = false;
    bool m_hasBackground = false;
    bool m_center = false;
    bool m_left = true;
    bool m_right = false;
    FontStaticBorderStyle m_border = BorderNone;
    std::wstring m_faceName;
    platform::ui::COLORREF m_textColor;
    platform::ui::COLORREF m_backgroundColor = 0;
    int m_fontHeight = 0;
    std::unique_ptr<Painter> m_painter;
};

} // namespace HVXCMN
