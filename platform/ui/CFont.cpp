/*
 * Keeps a font description and turns it into a QFont once the scale of a device is known. The
 * creating functions only store values; toQFont does the work of choosing a size. That size comes
 * from m_pointTenths when it is above zero and from lfHeight otherwise, so storing a height has to
 * reset the point size.
 */
#include "platform/ui/CFont.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace platform::ui {

bool CFont::CreateFont(int height, int width, int escapement, int orientation, int weight, bool italic,
                       bool underline, bool strikeOut, unsigned charSet, unsigned, unsigned, unsigned,
                       unsigned, std::wstring_view faceName) {
    // A weight of 0 becomes FW_NORMAL here, since toQFont would clamp it to 100, the lightest.
    m_font = LOGFONT{height,
                     width,
                     escapement,
                     orientation,
                     weight == 0 ? FW_NORMAL : weight,
                     italic,
                     underline,
                     strikeOut,
                     static_cast<unsigned char>(charSet),
                     std::wstring(faceName)};
    m_pointTenths = 0;
    m_created = true;
    return true;
}

bool CFont::CreateFontIndirect(const LOGFONT* font) {
    if (!font)
        return false;
    m_font = *font;
    if (m_font.lfWeight == 0)
        m_font.lfWeight = FW_NORMAL;
    m_pointTenths = 0;
    m_created = true;
    return true;
}

bool CFont::CreatePointFont(int pointSizeTenths, std::wstring_view faceName) {
    if (pointSizeTenths <= 0)
        return false;
    m_font = LOGFONT{};
    m_font.lfFaceName = std::wstring(faceName);
    m_pointTenths = pointSizeTenths;
    m_created = true;
    return true;
}

bool CFont::DeleteObject() {
    // The description stays in m_font; only created() and GetLogFont see the deletion, and a
    // second call returns false.
    const bool was = m_created;
    m_created = false;
    return was;
}

bool CFont::GetLogFont(LOGFONT* font) const {
    if (!font || !m_created)
        return false;
    *font = m_font;
    return true;
}

QFont CFont::toQFont(double pixelsPerUnit) const {
    QFont font(QString::fromStdWString(m_font.lfFaceName));
    font.setWeight(QFont::Weight(std::clamp(m_font.lfWeight, 100, 900)));
    font.setItalic(m_font.lfItalic);
    font.setUnderline(m_font.lfUnderline);
    font.setStrikeOut(m_font.lfStrikeOut);
    if (m_pointTenths > 0) {
        font.setPointSizeF(m_pointTenths / 10.0);
        return font;
    }
    const double height = std::abs(m_font.lfHeight) * pixelsPerUnit;
    // A height of 0, or one scaled below a pixel, falls back to 13 units: 20 pixels at a scale of
    // 1.5.
    if (height < 1.0) {
        font.setPixelSize(std::max(1, int(std::lround(13 * pixelsPerUnit))));
        return font;
    }
    font.setPixelSize(std::max(1, int(std::lround(height))));
    if (m_font.lfHeight > 0) {
        // A positive height is the whole cell (ascent + descent); Qt sizes the em, so scale down.
        const double cell = QFontMetricsF(font).height();
        // The cell was measured with an em of height pixels, so the em shrinks in proportion: 20
        // measured as 25 gives 20 * 20 / 25 = 16.
        if (cell > 0)
            font.setPixelSize(std::max(1, int(std::lround(height * height / cell))));
    }
    return font;
}

QFont CFont::toScreenFont() const {
    return toQFont(1.0);
}

CFont CFont::fromQFont(const QFont& qfont) {
    CFont font;
    font.m_font.lfFaceName = qfont.family().toStdWString();
    font.m_font.lfWeight = qfont.weight();
    font.m_font.lfItalic = qfont.italic();
    font.m_font.lfUnderline = qfont.underline();
    font.m_font.lfStrikeOut = qfont.strikeOut();
    // Qt reports -1 for a font sized in points. The negative lfHeight keeps toQFont from applying
    // the cell correction.
    if (qfont.pixelSize() > 0)
        font.m_font.lfHeight = -qfont.pixelSize();
    else
        font.m_pointTenths = int(std::lround(qfont.pointSizeF() * 10));
    font.m_created = true;
    return font;
}

} // namespace platform::ui
