/*
 * Paints a static text entirely by itself: an event filter on the label's widget catches each
 * paint event and hands a device context to OnPaint, and the label's own painting is dropped. The
 * setters only store state that OnPaint reads, so apart from SetWindowText they ask for no
 * repaint. The filter lives from OnAttach to OnDetach. OnPaint works from the back forward:
 * background, edge, then text inside what the edge leaves free.
 */
#include "uictrls/FontStatic.h"

#include "platform/ui/CDC.h"
#include "platform/ui/CFont.h"

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QPainter>
#include <QWidget>

namespace ui = platform::ui;

namespace HVXCMN {

namespace {

constexpr int kThinWeight = 100;
constexpr int kHeavyWeight = 900;
constexpr unsigned kClearTypeQuality = 5;
constexpr unsigned kDefaultCharSet = 1;

} // namespace

// The label's own painting gives way to the control's.
class FontStatic::Painter : public QObject {
public:
    explicit Painter(FontStatic& owner) : m_owner(owner) {}

    // Returning true ends the event here, so the label never paints over the result; other events
    // pass on untouched. The QPainter has to be made inside the paint event, as Qt allows painting
    // on a widget only there.
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (event->type() != QEvent::Paint || !widget || widget != m_owner.widget())
            return false;
        QPainter painter(widget);
        ui::CDC dc(painter, widget->logicalDpiX(), widget->logicalDpiY());
        m_owner.OnPaint(dc);
        return true;
    }

private:
    FontStatic& m_owner;
};

FontStatic::FontStatic() : m_textColor(ui::GetSysColor(ui::COLOR_WINDOWTEXT)) {}

// Defined here because the unique_ptr can destroy Painter only where that class is complete.
FontStatic::~FontStatic() = default;

void FontStatic::OnAttach() {
    CStatic::OnAttach();
    m_painter = std::make_unique<Painter>(*this);
    widget()->installEventFilter(m_painter.get());
}

// The filter comes off before it is destroyed, and both happen before the base class detaches,
// while widget() can still be reached.
void FontStatic::OnDetach() {
    if (widget() && m_painter)
        widget()->removeEventFilter(m_painter.get());
    m_painter.reset();
    CStatic::OnDetach();
}

void FontStatic::setFontType(std::wstring_view faceName, int height, ui::COLORREF textColor, unsigned styleFlags) {
    m_faceName = std::wstring(faceName);
    m_fontHeight = height;
    m_textColor = textColor;
    setFontStyle(styleFlags);
}

// Replaces the whole style, so a flag left out is switched off. Just one alignment holds
// afterwards: left wins over right and right over centre, and no alignment flag means left. For
// example, 0xA0 (right and centre) gives right.
void FontStatic::setFontStyle(unsigned styleFlags) {
    m_bold = styleFlags & Bold;
    m_italic = styleFlags & Italic;
    m_underline = styleFlags & Underline;
    m_strikeOut = styleFlags & StrikeOut;
    m_left = (styleFlags & AlignLeft) || !(styleFlags & (AlignRight | AlignCenter));
    m_right = !m_left && (styleFlags & AlignRight);
    m_center = !m_left && !m_right;
}

// The separate flag is needed because 0 is a valid colour, black, and cannot stand for "not set".
void FontStatic::setBackground(ui::COLORREF color) {
    m_backgroundColor = color;
    m_hasBackground = true;
}

void FontStatic::SetWindowText(std::wstring_view text) {
    CStatic::SetWindowText(text);
    Invalidate(true);
}

void FontStatic::OnPaint(ui::CDC& dc) {
    if (!widget())
        return;
    ui::CRect client(0, 0, widget()->width(), widget()->height());
    dc.FillSolidRect(client, m_hasBackground ? m_backgroundColor : ui::GetSysColor(ui::COLOR_WINDOW));

    // The edge lies inside the client area, where the paint reaches; the text keeps clear of it.
    ui::UINT edge = 0;
    ui::UINT edgeFlags = ui::BF_RECT;
    switch (m_border) {
    case BorderFlat:
        edge = ui::EDGE_BUMP;
        edgeFlags |= ui::BF_FLAT | ui::BF_MONO;
        break;
    case BorderSunken:
        edge = ui::EDGE_SUNKEN;
        break;
    case BorderRaised:
        edge = ui::EDGE_RAISED;
        break;
    case BorderBump:
        edge = ui::EDGE_BUMP;
        break;
    case BorderEtched:
        edge = ui::EDGE_ETCHED;
        break;
    default:
        break;
    }
    ui::CRect textArea = client;
    if (edge != 0) {
        dc.DrawEdge(&client, edge, edgeFlags);
        textArea.DeflateRect(2, 2);
    }

    dc.SetTextColor(m_textColor);
    dc.SetBkMode(ui::TRANSPARENT);
    const int weight = m_bold ? kHeavyWeight : kThinWeight;
    ui::CFont font;
    if (!m_faceName.empty()) {
        font.CreateFont(m_fontHeight, 0, 0, 0, weight, m_italic, m_underline, m_strikeOut, kDefaultCharSet, 0, 0,
                        kClearTypeQuality, 0, m_faceName);
    } else {
        // The system's own font, in the height asked for when there is one.
        QFont system = QApplication::font();
        // The sign of the height is dropped, so -12 and 12 both give 12 pixels; 0 keeps the
        // application font's size.
        if (m_fontHeight != 0)
            system.setPixelSize(m_fontHeight < 0 ? -m_fontHeight : m_fontHeight);
        system.setWeight(QFont::Weight(weight));
        system.setItalic(m_italic);
        system.setUnderline(m_underline);
        system.setStrikeOut(m_strikeOut);
        font = ui::CFont::fromQFont(system);
    }
    ui::CFont* previous = dc.SelectObject(&font);
    const ui::UINT align = m_center ? ui::DT_CENTER : m_right ? ui::DT_RIGHT : ui::DT_LEFT;
    dc.DrawText(GetWindowText(), &textArea, ui::DT_WORDBREAK | ui::DT_NOPREFIX | align);
    // The local font is about to be destroyed, so the context must not keep it selected.
    dc.SelectObject(previous);
}

} // namespace HVXCMN
