/*
 * Small value types, usable in constant expressions and compared member by member. A rectangle
 * stores its four edges and derives width and height from them, so both can be negative. No
 * constructor or setter reorders the edges: a rectangle made from two arbitrary corners needs
 * NormalizeRect before PtInRect can match a point in it.
 */
#pragma once

// Points, sizes and rectangles in the Windows sense: a rectangle includes its left and top edges and
// excludes its right and bottom ones. Units are whatever the caller works in (pixels, dialog units,
// logical units of a CDC).

namespace platform::ui {

struct CPoint {
    int x = 0;
    int y = 0;
    constexpr CPoint() = default;
    constexpr CPoint(int px, int py) : x(px), y(py) {}
    friend constexpr bool operator==(const CPoint&, const CPoint&) = default;
};

struct CSize {
    int cx = 0;
    int cy = 0;
    constexpr CSize() = default;
    constexpr CSize(int w, int h) : cx(w), cy(h) {}
    friend constexpr bool operator==(const CSize&, const CSize&) = default;
};

struct CRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    constexpr CRect() = default;
    constexpr CRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
    constexpr CRect(CPoint topLeft, CSize size)
        : left(topLeft.x), top(topLeft.y), right(topLeft.x + size.cx), bottom(topLeft.y + size.cy) {}

    constexpr int Width() const { return right - left; }
    constexpr int Height() const { return bottom - top; }
    constexpr CSize Size() const { return {Width(), Height()}; }
    constexpr CPoint TopLeft() const { return {left, top}; }
    constexpr CPoint BottomRight() const { return {right, bottom}; }
    // Reversed edges count as empty too: left 10 and right 4 give a width of -6.
    constexpr bool IsRectEmpty() const { return Width() <= 0 || Height() <= 0; }
    constexpr void SetRect(int l, int t, int r, int b) { *this = CRect(l, t, r, b); }
    constexpr void OffsetRect(int dx, int dy) { left += dx, right += dx, top += dy, bottom += dy; }
    // Both edges of a dimension move, so it shrinks by twice the amount: 0 to 10 deflated by 3
    // becomes 3 to 7. Nothing stops at zero, and deflating by more than half leaves the edges
    // reversed.
    constexpr void DeflateRect(int dx, int dy) { left += dx, right -= dx, top += dy, bottom -= dy; }
    constexpr void InflateRect(int dx, int dy) { DeflateRect(-dx, -dy); }
    constexpr void NormalizeRect() {
        if (left > right) {
            int t = left;
            left = right;
            right = t;
        }
        if (top > bottom) {
            int t = top;
            top = bottom;
            bottom = t;
        }
    }
    // With left 0 and right 10, x = 9 is inside and x = 10 is not, so two rectangles sharing an
    // edge never both contain a point.
    constexpr bool PtInRect(CPoint p) const {
        return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
    }
    friend constexpr bool operator==(const CRect&, const CRect&) = default;
};

} // namespace platform::ui
