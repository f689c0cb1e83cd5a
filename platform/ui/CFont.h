#pragma once

// A font description as the suite gives it: height in the logical units of the CDC it is selected
// into (negative: character height, positive: cell height), weight 100-900 (400 normal, 700 bold),
// face name. The face is matched by the system's font configuration.

#include "platform/system/Export.h"
#include "platform/ui/UiDefs.h"

#include <QFont>

#include <string>
#include <string_view>

namespace platform::ui {

constexpr int FW_NORMAL = 400;
constexpr int FW_BOLD = 700;

struct LOGFONT {
    int lfHeight = 0;
    int lfWidth = 0;
    int lfEscapement = 0;
    int lfOrientation = 0;
    int lfWeight = FW_NORMAL;
    bool lfItalic = false;
    bool lfUnderline = false;
    bool lfStrikeOut = false;
    unsigned char lfCharSet = 1; // kept for the suite; fonts here are Unicode
    std::wstring lfFaceName;
};

class ORVANTA_EXPORT CFont {
public:
    CFont() = default;

    bool CreateFont(int height, int width, int escapement, int orientation, int weight, bool italic,
                    bool underline, bool strikeOut, unsigned charSet, unsigned outPrecision,
                    unsigned clipPrecision, unsigned quality, unsigned pitchAndFamily,
                    std::wstring_view faceName);
    bool CreateFontIndirect(const LOGFONT* font);
    // Size in tenths of a point, for screen use.
    bool CreatePointFont(int pointSizeTenths, std::wstring_view faceName);
    bool DeleteObject();
    bool GetLogFont(LOGFONT* font) const;
    bool created() const { return m_created; }

    // The Qt font for a device where one logical unit is pixelsPerUnit pixels.
    QFont toQFont(double pixelsPerUnit) const;
    // A screen font for a widget (points when made with CreatePointFont, else pixels).
    QFont toScreenFont() const;
    static CFont fromQFont(const QFont& font);

private:
    LOGFONT m_font;
    int m_pointTenths = 0;
    bool m_created = false;
};

} // namespace platform::ui
