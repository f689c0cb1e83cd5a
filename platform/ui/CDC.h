#pragma once

// A drawing surface in the suite's terms: a map mode (pixels, or 0.01 inch with y growing upward
// as MM_LOENGLISH), fonts, pens and brushes selected into it, text, lines and rectangles. It draws
// on a widget's painter (views, owner-drawn controls) or on a printer or PDF file, page by page
// between StartDoc and EndDoc. GUI thread.

#include "platform/system/Export.h"
#include "platform/ui/CBrush.h"
#include "platform/ui/CFont.h"
#include "platform/ui/CPen.h"
#include "platform/ui/CRect.h"
#include "platform/ui/UiDefs.h"

#include <QPixmap>

#include <memory>
#include <string_view>
#include <vector>

class QPainter;
class QPagedPaintDevice;

namespace platform::ui {

// Map modes.
constexpr int MM_TEXT = 1;
constexpr int MM_LOMETRIC = 2;
constexpr int MM_HIMETRIC = 3;
constexpr int MM_LOENGLISH = 4;
constexpr int MM_HIENGLISH = 5;
constexpr int MM_TWIPS = 6;

// GetDeviceCaps.
constexpr int HORZSIZE = 4;
constexpr int VERTSIZE = 6;
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int PHYSICALWIDTH = 110;
constexpr int PHYSICALHEIGHT = 111;
constexpr int PHYSICALOFFSETX = 112;
constexpr int PHYSICALOFFSETY = 113;

// Background modes and text alignment.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
constexpr UINT TA_TOP = 0;
constexpr UINT TA_LEFT = 0;
constexpr UINT TA_RIGHT = 2;
constexpr UINT TA_CENTER = 6;
constexpr UINT TA_BOTTOM = 8;
constexpr UINT TA_BASELINE = 24;

// DrawText formats.
constexpr UINT DT_TOP = 0x0;
constexpr UINT DT_LEFT = 0x0;
constexpr UINT DT_CENTER = 0x1;
constexpr UINT DT_RIGHT = 0x2;
constexpr UINT DT_VCENTER = 0x4;
constexpr UINT DT_BOTTOM = 0x8;
constexpr UINT DT_WORDBREAK = 0x10;
constexpr UINT DT_SINGLELINE = 0x20;
constexpr UINT DT_NOCLIP = 0x100;
constexpr UINT DT_CALCRECT = 0x400;
constexpr UINT DT_NOPREFIX = 0x800;
constexpr UINT DT_END_ELLIPSIS = 0x8000;

// DrawEdge.
constexpr UINT BDR_RAISEDOUTER = 0x1;
constexpr UINT BDR_SUNKENOUTER = 0x2;
constexpr UINT BDR_RAISEDINNER = 0x4;
constexpr UINT BDR_SUNKENINNER = 0x8;
constexpr UINT EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER;
constexpr UINT EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER;
constexpr UINT EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER;
constexpr UINT EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER;
constexpr UINT BF_RECT = 0xF;
constexpr UINT BF_FLAT = 0x4000; // both rings in the shadow colour
constexpr UINT BF_MONO = 0x8000; // one ring in the frame colour

// Stock objects for SelectStockObject.
constexpr int WHITE_BRUSH = 0;
constexpr int NULL_BRUSH = 5;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;

ORVANTA_EXPORT COLORREF GetSysColor(int index);

class ORVANTA_EXPORT CDC {
public:
    // Draws through a painter that the caller runs (a paint event); dpi for the mapped modes.
    explicit CDC(QPainter& painter, int dpiX = 96, int dpiY = 96);
    // Draws on a printer (or its PDF file): pages between StartDoc and EndDoc. A StartDoc that fails
    // on a printer tells the user (the printer or file could not be opened).
    explicit CDC(QPagedPaintDevice& device);
    // The same on a printer of its own, released with the surface (one print job).
    explicit CDC(std::unique_ptr<QPagedPaintDevice> device);
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;
    ~CDC();

    // --- Documents (printer DCs) ---
    int StartDoc(std::wstring_view documentName); // > 0 on success
    int StartPage();
    int EndPage();
    int EndDoc();
    int AbortDoc();
    bool IsPrinting() const { return m_device != nullptr; }

    // --- Mapping ---
    int SetMapMode(int mode);
    int GetMapMode() const { return m_state.mapMode; }
    CPoint SetWindowOrg(int x, int y);
    CPoint SetViewportOrg(int x, int y);
    void LPtoDP(CPoint* point) const;
    void LPtoDP(CRect* rect) const;
    void DPtoLP(CPoint* point) const;
    void DPtoLP(CRect* rect) const;
    int GetDeviceCaps(int index) const;

    int SaveDC();
    bool RestoreDC(int saved); // -1: the last saved state

    // --- Objects and attributes ---
    CFont* SelectObject(CFont* font);
    CPen* SelectObject(CPen* pen);
    CBrush* SelectObject(CBrush* brush);
    void SelectStockObject(int object);
    COLORREF SetTextColor(COLORREF color);
    COLORREF SetBkColor(COLORREF color);
    int SetBkMode(int mode);
    UINT SetTextAlign(UINT align);

    // --- Drawing, in logical units ---
    // A font with an escapement (tenths of a degree, counter-clockwise) turns the text about (x, y).
    bool TextOut(int x, int y, std::wstring_view text);
    // Returns the text's height in logical units; DT_CALCRECT only measures, into rect.
    int DrawText(std::wstring_view text, CRect* rect, UINT format);
    CSize GetTextExtent(std::wstring_view text) const;
    CPoint MoveTo(int x, int y);
    bool LineTo(int x, int y);
    bool Rectangle(int left, int top, int right, int bottom);
    bool Rectangle(const CRect& rect) { return Rectangle(rect.left, rect.top, rect.right, rect.bottom); }
    // Outlined with the pen, filled with the brush.
    bool Ellipse(int left, int top, int right, int bottom);
    bool Ellipse(const CRect& rect) { return Ellipse(rect.left, rect.top, rect.right, rect.bottom); }
    // The region of the ellipse in the rectangle cut off by the line between the radial points start
    // and end, the arc running counter-clockwise from start to end.
    bool Chord(int left, int top, int right, int bottom, int startX, int startY, int endX, int endY);
    // Drawing is limited to the rectangle as well (until RestoreDC).
    void IntersectClipRect(const CRect& rect);
    void FillSolidRect(const CRect& rect, COLORREF color);
    void FillRect(const CRect& rect, const CBrush* brush);
    void Draw3dRect(const CRect& rect, COLORREF topLeft, COLORREF bottomRight);
    bool DrawEdge(CRect* rect, UINT edge, UINT flags);
    void DrawFocusRect(const CRect& rect);
    void DrawImage(int x, int y, const QPixmap& image);

    QPainter* painter() const { return m_painter; }

private:
    struct State {
        int mapMode = MM_TEXT;
        CPoint windowOrg;
        CPoint viewportOrg;
        CFont* font = nullptr;
        CPen* pen = nullptr;
        CBrush* brush = nullptr;
        COLORREF textColor = 0;
        COLORREF bkColor = 0xFFFFFF;
        int bkMode = OPAQUE;
        UINT textAlign = TA_TOP | TA_LEFT;
        CPoint position;
    };

    double unitsPerInch() const;
    double scaleX() const;
    double scaleY() const;
    QPointF toDevice(int x, int y) const;
    QRectF toDevice(const CRect& rect) const;
    void applyFont();
    void applyPen();
    void applyBrush();

    QPainter* m_painter = nullptr;
    std::unique_ptr<QPagedPaintDevice> m_ownDevice; // before the painter, which ends first
    std::unique_ptr<QPainter> m_ownPainter;
    QPagedPaintDevice* m_device = nullptr;
    int m_dpiX = 96;
    int m_dpiY = 96;
    bool m_pageStarted = false;
    bool m_pageDone = false;
    State m_state;
    std::vector<State> m_saved;
    CFont m_defaultFont;
    CPen m_defaultPen;
    CBrush m_defaultBrush;
    CPen m_nullPen;
    CBrush m_nullBrush;
};

} // namespace platform::ui
