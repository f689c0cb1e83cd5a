/*
 * Draws GDI-style calls through a QPainter. Logical coordinates go through toDevice, which applies
 * the window origin, the map mode's scale and the viewport origin held in m_state, so the painter
 * itself works in device pixels. Selecting an object stores a pointer in m_state and passes it to
 * the painter through applyFont, applyPen or applyBrush, which do nothing while there is no
 * painter. A surface on a widget has its painter from the start; one on a printer has it from
 * StartDoc until EndDoc or AbortDoc, and StartDoc applies whatever was selected earlier.
 */
#include "platform/ui/CDC.h"

#include "platform/system/Resources.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/QtText.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPalette>
#include <QPrinter>

#include <cups/cups.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform::ui {

namespace {

constexpr unsigned kPrintFailedString = 1; // this layer's string table
constexpr unsigned kPrintIncompleteString = 10;
constexpr unsigned kPrintRefusedString = 11;

// A COLORREF keeps red in the lowest byte: 0xFF8000 gives red 0, green 128, blue 255.
QColor toQColor(COLORREF color) {
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

COLORREF fromQColor(const QColor& color) {
    return RGB(unsigned(color.red()), unsigned(color.green()), unsigned(color.blue()));
}

// Windows draws "&x" as an underlined x and "&&" as "&"; Qt's mnemonic flag does the same on screen,
// but printers and PDF files should not get the underline markers' positions wrong, so strip them.
QString withoutPrefixes(const QString& text) {
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The character after a marker is copied without being looked at, so "&&" gives "&" and
        // "&File" gives "File". An ampersand at the very end marks nothing and stays.
        if (text[i] == u'&' && i + 1 < text.size())
            ++i;
        result += text[i];
    }
    return result;
}

// The print system's last answer to this thread, from its library as Qt's print plug-in loaded it
// (the answer is that library's own state). Linked to the program, the library and the score of
// libraries it needs would load at every start, before the first frame; without a job handed to
// the print system it is not loaded, and there is no answer to read.
void* printSystemLibrary() {
    // RTLD_NOLOAD gives a handle just when the library is already in the process. That handle
    // still counts as a reference, so callers close it.
    return ::dlopen("libcups.so.2", RTLD_LAZY | RTLD_NOLOAD);
}

bool printSystemRefused() {
    void* library = printSystemLibrary();
    if (!library)
        return false;
    auto* lastError = reinterpret_cast<decltype(&cupsLastError)>(::dlsym(library, "cupsLastError"));
    // IPP's success codes lie below the redirection codes, so a job accepted with some attributes
    // ignored is not a refusal. Without the symbol there is no answer, which also counts as not
    // refused.
    const bool refused = lastError && lastError() >= IPP_STATUS_REDIRECTION_OTHER_SITE;
    ::dlclose(library);
    return refused;
}

const char* printSystemReason() {
    void* library = printSystemLibrary();
    if (!library)
        return "";
    auto* lastErrorString = reinterpret_cast<decltype(&cupsLastErrorString)>(::dlsym(library, "cupsLastErrorString"));
    const char* reason = lastErrorString ? lastErrorString() : "";
    // Still loaded by the print plug-in: the text stays valid.
    ::dlclose(library);
    return reason ? reason : "";
}

} // namespace

// Reads the application palette on each call, so a change of theme shows at the next paint. An
// index without a case gives 0, which is black.
COLORREF GetSysColor(int index) {
    const QPalette palette = QApplication::palette();
    switch (index) {
    case COLOR_BTNFACE:
        return fromQColor(palette.color(QPalette::Button));
    case COLOR_BTNTEXT:
        return fromQColor(palette.color(QPalette::ButtonText));
    case COLOR_ACTIVECAPTION:
    case COLOR_HIGHLIGHT:
        return fromQColor(palette.color(QPalette::Highlight));
    case COLOR_HIGHLIGHTTEXT:
        return fromQColor(palette.color(QPalette::HighlightedText));
    case COLOR_WINDOW:
        return fromQColor(palette.color(QPalette::Base));
    case COLOR_WINDOWTEXT:
        return fromQColor(palette.color(QPalette::Text));
    case COLOR_BTNSHADOW:
        return fromQColor(palette.color(QPalette::Dark));
    case COLOR_BTNHIGHLIGHT:
        return fromQColor(palette.color(QPalette::Light));
    case COLOR_GRAYTEXT:
        return fromQColor(palette.color(QPalette::Disabled, QPalette::Text));
    default:
        return 0;
    }
}

// The caller keeps ownership of the painter, which must outlive its use here. m_device stays null,
// so IsPrinting is false and StartDoc refuses.
CDC::CDC(QPainter& painter, int dpiX, int dpiY) : m_painter(&painter), m_dpiX(dpiX), m_dpiY(dpiY) {
    // Text starts in the font the painter already has, so the default selection looks like the
    // widget's own text.
    m_defaultFont = CFont::fromQFont(painter.font());
    m_defaultPen.CreatePen(PS_SOLID, 0, 0);
    m_defaultBrush.CreateSolidBrush(0xFFFFFF);
    m_nullPen.CreatePen(PS_NULL, 0, 0);
    // These pointers lead into this object; a copied surface would go on pointing into the one it
    // was copied from.
    m_state.font = &m_defaultFont;
    m_state.pen = &m_defaultPen;
    m_state.brush = &m_defaultBrush;
    applyPen();
    applyBrush();
}

// There is no painter yet, so nothing is applied here. Selecting, mapping and measuring already
// work on m_state and the device before StartDoc.
CDC::CDC(QPagedPaintDevice& device)
    : m_device(&device), m_dpiX(device.logicalDpiX()), m_dpiY(device.logicalDpiY()) {
    m_defaultFont.CreatePointFont(100, L"Sans Serif");
    m_defaultPen.CreatePen(PS_SOLID, 0, 0);
    m_defaultBrush.CreateSolidBrush(0xFFFFFF);
    m_nullPen.CreatePen(PS_NULL, 0, 0);
    m_state.font = &m_defaultFont;
    m_state.pen = &m_defaultPen;
    m_state.brush = &m_defaultBrush;
}

// The delegated constructor stores the raw pointer before ownership moves into m_ownDevice. The
// device itself stays where it is, so m_device remains valid.
CDC::CDC(std::unique_ptr<QPagedPaintDevice> device) : CDC(*device) {
    m_ownDevice = std::move(device);
}

CDC::~CDC() {
    // Ends a document left open without EndDoc, while its device still exists. EndDoc's checks and
    // messages do not run on this path.
    if (m_ownPainter && m_ownPainter->isActive())
        m_ownPainter->end();
}

int CDC::StartDoc(std::wstring_view documentName) {
    // Refuses a surface on a caller's painter, and a second document while one is open.
    if (!m_device || m_ownPainter)
        return -1;
    // The name has to be set before begin, which opens the job.
    if (auto* printer = dynamic_cast<QPrinter*>(m_device))
        printer->setDocName(toQ(documentName));
    auto painter = std::make_unique<QPainter>();
    if (!painter->begin(m_device)) {
        // Nothing else would say why nothing comes out of the printer.
        if (dynamic_cast<QPrinter*>(m_device))
            AfxMessageBox(resources::loadString("platform_ui", kPrintFailedString), MB_OK | MB_ICONEXCLAMATION);
        return -1;
    }
    // Stored only after begin has succeeded, so a failed StartDoc leaves the surface without a
    // painter and can be tried again.
    m_ownPainter = std::move(painter);
    m_painter = m_ownPainter.get();
    // begin has already opened the first page, so the first StartPage must not ask for another.
    m_pageDone = false;
    // A new painter knows nothing of the objects selected before the document began.
    applyFont();
    applyPen();
    applyBrush();
    return 1;
}

int CDC::StartPage() {
    if (!m_painter)
        return -1;
    // The page break waits for the next StartPage instead of happening in EndPage, so the last
    // page is not followed by a blank one. Two pages, each with StartPage and EndPage, make one
    // newPage call.
    if (m_device && m_pageDone) {
        m_device->newPage();
        m_pageDone = false;
    }
    m_pageStarted = true;
    return 1;
}

// Only records that the page is finished; the device is not touched. Fails when no page is open.
int CDC::EndPage() {
    if (!m_painter || !m_pageStarted)
        return -1;
    m_pageStarted = false;
    m_pageDone = true;
    return 1;
}

int CDC::EndDoc() {
    if (!m_ownPainter)
        return -1;
    // Ending the painter completes the output, so the checks below come after it. The result of
    // end is the starting point, and they can only turn success into failure.
    bool ok = m_ownPainter->end();
    m_ownPainter.reset();
    // Drawing calls after this find no painter and do nothing, while m_state keeps its selections
    // for another StartDoc.
    m_painter = nullptr;
    if (auto* printer = dynamic_cast<QPrinter*>(m_device)) {
        // A PDF job is done when its file holds it: a job that came to nothing says so, as one that
        // cannot start does, instead of closing as if it had printed.
        // (A preview draws through the printer on its own engine, and writes no file.)
        if (ok && printer->outputFormat() == QPrinter::PdfFormat && printer->paintEngine() &&
            printer->paintEngine()->type() == QPaintEngine::Pdf) {
            const QFileInfo file(printer->outputFileName());
            ok = file.exists() && file.size() > 0;
        }
        // Qt hands a printer's job to the print system as it ends, and drops that system's answer: a
        // job the printer refused would close as if it had printed. The answer is the last one the
        // print system gave this thread. (A preview's engine hands nothing over.)
        if (ok && printer->outputFormat() == QPrinter::NativeFormat && printer->paintEngine() &&
            printer->paintEngine()->type() == QPaintEngine::Pdf && printSystemRefused()) {
            // A refusal has its own text and returns at once, so the general message below does
            // not appear as well.
            QString text = QString::fromStdWString(resources::loadString("platform_ui", kPrintRefusedString));
            text.replace(QStringLiteral("%1"), printer->printerName());
            QString reason = QString::fromUtf8(printSystemReason()).trimmed();
            if (reason.endsWith(u'.'))
                reason.chop(1); // the sentence goes on after it
            text.replace(QStringLiteral("%2"), reason);
            AfxMessageBox(text.toStdWString(), MB_OK | MB_ICONEXCLAMATION);
            return -1;
        }
        if (!ok) {
            QString text = QString::fromStdWString(resources::loadString("platform_ui", kPrintIncompleteString));
            // Names the output file if there is one, otherwise the printer.
            text.replace(QStringLiteral("%1"), QDir::toNativeSeparators(printer->outputFileName().isEmpty()
                                                                          ? printer->printerName()
                                                                          : printer->outputFileName()));
            AfxMessageBox(text.toStdWString(), MB_OK | MB_ICONEXCLAMATION);
        }
    }
    return ok ? 1 : -1;
}

int CDC::AbortDoc() {
    // The abort comes before the painter ends, because ending it would complete the job. On a
    // surface without a device the cast gives null and this is skipped.
    if (auto* printer = dynamic_cast<QPrinter*>(m_device))
        printer->abort();
    if (m_ownPainter) {
        m_ownPainter->end();
        m_ownPainter.reset();
        m_painter = nullptr;
    }
    return 1;
}

// Logical units in an inch: 254 tenths of a millimetre, or 1440 twentieths of a point. MM_TEXT has
// no such size and gets 0.0, so scaleX and scaleY test for it before they divide.
double CDC::unitsPerInch() const {
    switch (m_state.mapMode) {
    case MM_LOENGLISH:
        return 100.0;
    case MM_HIENGLISH:
        return 1000.0;
    case MM_LOMETRIC:
        return 254.0;
    case MM_HIMETRIC:
        return 2540.0;
    case MM_TWIPS:
        return 1440.0;
    default:
        return 0.0;
    }
}

// Device pixels for one logical unit. MM_LOENGLISH gives 0.96 at 96 dpi and 6.0 at 600 dpi.
double CDC::scaleX() const {
    return m_state.mapMode == MM_TEXT ? 1.0 : m_dpiX / unitsPerInch();
}

double CDC::scaleY() const {
    return m_state.mapMode == MM_TEXT ? 1.0 : m_dpiY / unitsPerInch();
}

// With both origins at zero, MM_LOENGLISH at 96 dpi takes (100, -200) to (96, 192). The viewport
// origin is added after scaling and is therefore in pixels, while the window origin is in logical
// units.
QPointF CDC::toDevice(int x, int y) const {
    const double dx = (x - m_state.windowOrg.x) * scaleX() + m_state.viewportOrg.x;
    const double ly = (y - m_state.windowOrg.y) * scaleY();
    // The mapped modes have y growing upward.
    const double dy = (m_state.mapMode == MM_TEXT ? ly : -ly) + m_state.viewportOrg.y;
    return {dx, dy};
}

QRectF CDC::toDevice(const CRect& rect) const {
    // Normalizing swaps reversed edges, so callers can rely on a width and height that are not
    // negative. In a mapped mode a rectangle with top -100 and bottom 0 comes out of the mapping
    // upside down.
    return QRectF(toDevice(rect.left, rect.top), toDevice(rect.right, rect.bottom)).normalized();
}

int CDC::SetMapMode(int mode) {
    const int previous = m_state.mapMode;
    // An unknown mode changes nothing, and the current mode is still returned.
    if (mode >= MM_TEXT && mode <= MM_TWIPS)
        m_state.mapMode = mode;
    // Font height and pen width depend on the scale, so they are set again. A brush has only a
    // colour and needs nothing.
    applyFont();
    applyPen();
    return previous;
}

// Nothing has to be applied to the painter: toDevice reads the origins at each call.
CPoint CDC::SetWindowOrg(int x, int y) {
    const CPoint previous = m_state.windowOrg;
    m_state.windowOrg = CPoint(x, y);
    return previous;
}

CPoint CDC::SetViewportOrg(int x, int y) {
    const CPoint previous = m_state.viewportOrg;
    m_state.viewportOrg = CPoint(x, y);
    return previous;
}

void CDC::LPtoDP(CPoint* point) const {
    if (!point)
        return;
    const QPointF p = toDevice(point->x, point->y);
    *point = CPoint(int(std::lround(p.x())), int(std::lround(p.y())));
}

// The corners are converted one by one and not normalized, so a rectangle reversed on the device
// stays reversed.
void CDC::LPtoDP(CRect* rect) const {
    if (!rect)
        return;
    CPoint a(rect->left, rect->top), b(rect->right, rect->bottom);
    LPtoDP(&a);
    LPtoDP(&b);
    *rect = CRect(a.x, a.y, b.x, b.y);
}

// Undoes toDevice, but rounding loses detail where pixels are coarser than units. In MM_LOENGLISH
// at 96 dpi, 12 and 13 both land on pixel 12, so the way back cannot tell them apart.
void CDC::DPtoLP(CPoint* point) const {
    if (!point)
        return;
    const double lx = (point->x - m_state.viewportOrg.x) / scaleX() + m_state.windowOrg.x;
    double ly = (point->y - m_state.viewportOrg.y) / scaleY();
    if (m_state.mapMode != MM_TEXT)
        ly = -ly;
    *point = CPoint(int(std::lround(lx)), int(std::lround(ly + m_state.windowOrg.y)));
}

void CDC::DPtoLP(CRect* rect) const {
    if (!rect)
        return;
    CPoint a(rect->left, rect->top), b(rect->right, rect->bottom);
    DPtoLP(&a);
    DPtoLP(&b);
    *rect = CRect(a.x, a.y, b.x, b.y);
}

int CDC::GetDeviceCaps(int index) const {
    // The print device comes first, so its measures can be asked for before StartDoc, when there
    // is no painter.
    QPaintDevice* device =
        m_device ? static_cast<QPaintDevice*>(m_device) : (m_painter ? m_painter->device() : nullptr);
    auto* printer = dynamic_cast<QPrinter*>(m_device);
    switch (index) {
    case LOGPIXELSX:
        return m_dpiX;
    case LOGPIXELSY:
        return m_dpiY;
    case HORZRES:
        // The resolution is in device pixels, whatever the map mode.
        return device ? device->width() : 0;
    case VERTRES:
        return device ? device->height() : 0;
    case HORZSIZE:
        // Pixels to millimetres: 816 pixels at 96 dpi are 8.5 inches, 215.9 mm, returned as 216.
        return device ? int(std::lround(device->width() * 25.4 / m_dpiX)) : 0;
    case VERTSIZE:
        return device ? int(std::lround(device->height() * 25.4 / m_dpiY)) : 0;
    case PHYSICALWIDTH:
        // The whole sheet, margins included. On a device that is not a QPrinter it is the same as
        // the drawing area.
        return printer ? int(printer->paperRect(QPrinter::DevicePixel).width())
                       : (device ? device->width() : 0);
    case PHYSICALHEIGHT:
        return printer ? int(printer->paperRect(QPrinter::DevicePixel).height())
                       : (device ? device->height() : 0);
    case PHYSICALOFFSETX:
        // How far the page area starts in from the paper's left edge; 0 where there is no printer.
        return printer ? int(printer->pageRect(QPrinter::DevicePixel).left() -
                             printer->paperRect(QPrinter::DevicePixel).left())
                       : 0;
    case PHYSICALOFFSETY:
        return printer ? int(printer->pageRect(QPrinter::DevicePixel).top() -
                             printer->paperRect(QPrinter::DevicePixel).top())
                       : 0;
    default:
        return 0;
    }
}

// Returns a level counted from 1 for RestoreDC. The painter's state is saved along with m_state,
// because the clip is kept only there. The saved copy holds plain pointers, so the font, pen and
// brush selected now must live until it is restored.
int CDC::SaveDC() {
    m_saved.push_back(m_state);
    if (m_painter)
        m_painter->save();
    return int(m_saved.size());
}

bool CDC::RestoreDC(int saved) {
    if (m_saved.empty())
        return false;
    // Becomes the number of entries left afterwards. With three saved, level 2 gives 1: the third
    // and then the second are popped. Level 0 wraps to a huge number and fails the check below.
    const std::size_t target = saved < 0 ? m_saved.size() - 1 : std::size_t(saved - 1);
    if (target >= m_saved.size())
        return false;
    while (m_saved.size() > target) {
        // Each pass overwrites the one before, so the state that stays is that of the level asked
        // for.
        m_state = m_saved.back();
        m_saved.pop_back();
        if (m_painter)
            m_painter->restore();
    }
    applyFont();
    applyPen();
    applyBrush();
    return true;
}

void CDC::applyFont() {
    // The vertical scale goes with the font because its size is a height. TextOut and DrawText
    // measure with the painter's font, so it has to be current before they run.
    if (m_painter && m_state.font)
        m_painter->setFont(m_state.font->toQFont(scaleY()));
}

void CDC::applyPen() {
    if (!m_painter || !m_state.pen)
        return;
    const CPen& pen = *m_state.pen;
    if (pen.style() == PS_NULL) {
        m_painter->setPen(Qt::NoPen);
        return;
    }
    QPen qpen(toQColor(pen.color()));
    // Widths follow the horizontal scale: 10 units in MM_LOENGLISH at 600 dpi are 60 pixels. Width
    // 0, which the default pen has, is Qt's cosmetic pen and stays one pixel wide at any scale.
    qpen.setWidthF(pen.width() * scaleX());
    qpen.setStyle(pen.style() == PS_DASH  ? Qt::DashLine
                  : pen.style() == PS_DOT ? Qt::DotLine
                                          : Qt::SolidLine);
    m_painter->setPen(qpen);
}

void CDC::applyBrush() {
    if (!m_painter || !m_state.brush)
        return;
    // A brush that is not solid leaves shapes unfilled.
    if (m_state.brush->solid())
        m_painter->setBrush(toQColor(m_state.brush->color()));
    else
        m_painter->setBrush(Qt::NoBrush);
}

// Null or a font not yet created selects the default one. The surface keeps the pointer, so the
// font must outlive its selection; the returned pointer can be selected again to put the earlier
// font back.
CFont* CDC::SelectObject(CFont* font) {
    CFont* previous = m_state.font;
    m_state.font = font && font->created() ? font : &m_defaultFont;
    applyFont();
    return previous;
}

CPen* CDC::SelectObject(CPen* pen) {
    CPen* previous = m_state.pen;
    m_state.pen = pen && pen->created() ? pen : &m_defaultPen;
    applyPen();
    return previous;
}

CBrush* CDC::SelectObject(CBrush* brush) {
    CBrush* previous = m_state.brush;
    // Only null falls back to the default here, because applyBrush treats a brush that is not
    // solid as no fill.
    m_state.brush = brush ? brush : &m_defaultBrush;
    applyBrush();
    return previous;
}

// Goes through SelectObject but drops the previous object, so a caller who wants it back uses
// SaveDC first. Unknown numbers are ignored.
void CDC::SelectStockObject(int object) {
    switch (object) {
    case WHITE_BRUSH:
        SelectObject(&m_defaultBrush);
        break;
    case NULL_BRUSH:
        SelectObject(&m_nullBrush);
        break;
    case BLACK_PEN:
        SelectObject(&m_defaultPen);
        break;
    case NULL_PEN:
        SelectObject(&m_nullPen);
        break;
    default:
        break;
    }
}

// The text attributes go only into m_state. The painter gets them when text is drawn, so its pen
// stays the one selected for shapes.
COLORREF CDC::SetTextColor(COLORREF color) {
    return std::exchange(m_state.textColor, color);
}
COLORREF CDC::SetBkColor(COLORREF color) {
    return std::exchange(m_state.bkColor, color);
}
int CDC::SetBkMode(int mode) {
    return std::exchange(m_state.bkMode, mode);
}
UINT CDC::SetTextAlign(UINT align) {
    return std::exchange(m_state.textAlign, align);
}

bool CDC::TextOut(int x, int y, std::wstring_view text) {
    if (!m_painter)
        return false;
    const QString qtext = toQ(text);
    // Measured for the painter's own device, so the sizes below are device pixels on screen and
    // printer alike.
    const QFontMetricsF metrics(m_painter->font(), m_painter->device());
    const QPointF anchor = toDevice(x, y);
    LOGFONT font;
    if (m_state.font)
        m_state.font->GetLogFont(&font);
    // The text is laid out from the anchor along its own baseline, then turned about the anchor.
    double left = 0;
    const double width = metrics.horizontalAdvance(qtext);
    // TA_CENTER (6) contains the bit of TA_RIGHT (2), so the field is masked as a whole and
    // compared for equality. Testing single bits would take centred text for right-aligned.
    const UINT horizontal = m_state.textAlign & TA_CENTER;
    if (horizontal == TA_CENTER)
        left -= width / 2;
    else if (horizontal == TA_RIGHT)
        left -= width;
    // The same holds here: TA_BASELINE (24) contains the bit of TA_BOTTOM (8).
    const UINT vertical = m_state.textAlign & TA_BASELINE;
    double top = 0;
    if (vertical == TA_BASELINE)
        top -= metrics.ascent();
    else if (vertical == TA_BOTTOM)
        top -= metrics.height();
    // Keeps the shift, the turn and the text colour from reaching later drawing.
    m_painter->save();
    m_painter->translate(anchor);
    if (font.lfEscapement != 0)
        m_painter->rotate(-font.lfEscapement / 10.0);
    if (m_state.bkMode == OPAQUE)
        m_painter->fillRect(QRectF(left, top, width, metrics.height()), toQColor(m_state.bkColor));
    m_painter->setPen(toQColor(m_state.textColor));
    // drawText takes the baseline, hence the ascent on top of the upper edge. With TA_BASELINE the
    // two cancel and the baseline runs through the anchor.
    m_painter->drawText(QPointF(left, top + metrics.ascent()), qtext);
    m_painter->restore();
    return true;
}

int CDC::DrawText(std::wstring_view text, CRect* rect, UINT format) {
    if (!rect)
        return 0;
    QString qtext = toQ(text);
    int flags = 0;
    flags |= (format & DT_CENTER) ? Qt::AlignHCenter : (format & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
    // Vertical alignment counts only for a single line; other text starts at the top.
    if (format & DT_SINGLELINE) {
        flags |= Qt::TextSingleLine;
        flags |= (format & DT_VCENTER)  ? Qt::AlignVCenter
                 : (format & DT_BOTTOM) ? Qt::AlignBottom
                                        : Qt::AlignTop;
    } else {
        flags |= Qt::AlignTop;
    }
    if (format & DT_WORDBREAK)
        flags |= Qt::TextWordWrap;
    if (!(format & DT_NOPREFIX))
        qtext = withoutPrefixes(qtext);

    // Before StartDoc there is no painter, so the font is built from m_state and measured on the
    // print device. That lets DT_CALCRECT lay out a page in advance.
    const QFont font =
        m_painter ? m_painter->font() : (m_state.font ? m_state.font->toQFont(scaleY()) : QFont());
    const QFontMetricsF metrics(font, m_painter ? m_painter->device() : static_cast<QPaintDevice*>(m_device));
    const QRectF area = toDevice(*rect);
    // Shortened before it is measured, so bounds, background and height belong to the text as
    // drawn.
    if ((format & DT_END_ELLIPSIS) && (format & DT_SINGLELINE))
        qtext = metrics.elidedText(qtext, Qt::ElideRight, area.width());
    const QRectF bounds = metrics.boundingRect(area, flags, qtext);
    const int logicalHeight = int(std::lround(bounds.height() / scaleY()));

    if (format & DT_CALCRECT) {
        rect->right = rect->left + int(std::lround(bounds.width() / scaleX()));
        // The box grows down the page, which in the mapped modes means a smaller y: top -100 and
        // height 20 give bottom -120. The returned height stays positive.
        rect->bottom = rect->top + (m_state.mapMode == MM_TEXT ? logicalHeight : -logicalHeight);
        return logicalHeight;
    }
    if (!m_painter)
        return 0;
    if (m_state.bkMode == OPAQUE)
        m_painter->fillRect(bounds, toQColor(m_state.bkColor));
    m_painter->save();
    m_painter->setPen(toQColor(m_state.textColor));
    m_painter->drawText(area, flags, qtext);
    m_painter->restore();
    return logicalHeight;
}

// Chooses the font as DrawText does, so it also works before StartDoc. The result is in logical
// units: 48 pixels in MM_LOENGLISH at 96 dpi are 50.
CSize CDC::GetTextExtent(std::wstring_view text) const {
    const QFont font =
        m_painter ? m_painter->font() : (m_state.font ? m_state.font->toQFont(scaleY()) : QFont());
    const QFontMetricsF metrics(font, m_painter ? m_painter->device() : static_cast<QPaintDevice*>(m_device));
    return CSize(int(std::lround(metrics.horizontalAdvance(toQ(text)) / scaleX())),
                 int(std::lround(metrics.height() / scaleY())));
}

CPoint CDC::MoveTo(int x, int y) {
    // The position stays in logical units until LineTo maps it, and SaveDC and RestoreDC carry it
    // with the rest of m_state.
    return std::exchange(m_state.position, CPoint(x, y));
}

bool CDC::LineTo(int x, int y) {
    if (!m_painter)
        return false;
    m_painter->drawLine(toDevice(m_state.position.x, m_state.position.y), toDevice(x, y));
    // The end becomes the start of the next line, so a run of LineTo calls draws a connected path.
    m_state.position = CPoint(x, y);
    return true;
}

bool CDC::Rectangle(int left, int top, int right, int bottom) {
    if (!m_painter)
        return false;
    const QRectF r = toDevice(CRect(left, top, right, bottom));
    // The right and bottom edges lie outside the rectangle, as in Windows. With a one-pixel pen,
    // (0, 0, 10, 10) covers pixels 0 to 9.
    m_painter->drawRect(r.adjusted(0, 0, -1, -1));
    return true;
}

bool CDC::Ellipse(int left, int top, int right, int bottom) {
    if (!m_painter)
        return false;
    const QRectF box = toDevice(CRect(left, top, right, bottom)).adjusted(0, 0, -1, -1);
    // A box of one pixel or less has nothing left to draw and still counts as success; Chord
    // returns false for it.
    if (box.width() > 0 && box.height() > 0)
        m_painter->drawEllipse(box);
    return true;
}

bool CDC::Chord(int left, int top, int right, int bottom, int startX, int startY, int endX, int endY) {
    if (!m_painter)
        return false;
    const QRectF box = toDevice(CRect(left, top, right, bottom)).adjusted(0, 0, -1, -1);
    if (box.width() <= 0 || box.height() <= 0)
        return false;
    // Angles of the radial points, counter-clockwise on screen from three o'clock.
    const auto angleOf = [&](int x, int y) {
        const QPointF p = toDevice(x, y);
        // Device y grows downward, so it is subtracted from the centre's y to make angles grow
        // counter-clockwise.
        return std::atan2(box.center().y() - p.y(), p.x() - box.center().x()) * 180.0 / std::numbers::pi;
    };
    const double start = angleOf(startX, startY);
    double span = angleOf(endX, endY) - start;
    // Keeps the arc counter-clockwise: from 90 to 0 degrees the span is -90, which becomes 270.
    // Equal angles give the full 360.
    if (span <= 0)
        span += 360.0;
    // Qt takes sixteenths of a degree, so 90 degrees are passed as 1440.
    m_painter->drawChord(box, int(std::lround(start * 16)), int(std::lround(span * 16)));
    return true;
}

void CDC::IntersectClipRect(const CRect& rect) {
    if (m_painter)
        m_painter->setClipRect(toDevice(rect), Qt::IntersectClip);
}

void CDC::FillSolidRect(const CRect& rect, COLORREF color) {
    if (m_painter)
        m_painter->fillRect(toDevice(rect), toQColor(color));
    // Set even without a painter; later opaque text gets this colour behind it.
    m_state.bkColor = color; // as Windows does
}

// Uses the brush passed in, not the selected one, and leaves the background colour alone. Null or
// a brush that is not solid fills nothing.
void CDC::FillRect(const CRect& rect, const CBrush* brush) {
    if (m_painter && brush && brush->solid())
        m_painter->fillRect(toDevice(rect), toQColor(brush->color()));
}

void CDC::Draw3dRect(const CRect& rect, COLORREF topLeft, COLORREF bottomRight) {
    if (!m_painter)
        return;
    const QRectF r = toDevice(rect);
    // The lines are one device pixel thick in each map mode. Top and left stop a pixel short, so
    // the corners they share with the right and bottom lines take the bottomRight colour.
    m_painter->fillRect(QRectF(r.left(), r.top(), r.width() - 1, 1), toQColor(topLeft));
    m_painter->fillRect(QRectF(r.left(), r.top(), 1, r.height() - 1), toQColor(topLeft));
    m_painter->fillRect(QRectF(r.right() - 1, r.top(), 1, r.height()), toQColor(bottomRight));
    m_painter->fillRect(QRectF(r.left(), r.bottom() - 1, r.width(), 1), toQColor(bottomRight));
}

bool CDC::DrawEdge(CRect* rect, UINT edge, UINT flags) {
    if (!rect || !m_painter)
        return false;
    const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
    const COLORREF dark = GetSysColor(COLOR_BTNSHADOW);
    // The rings shrink a copy, and the caller's rectangle stays as it was.
    CRect r = *rect;
    // With y growing upward, moving the top edge inward means a smaller y, so the vertical step
    // changes sign.
    const int inward = m_state.mapMode == MM_TEXT ? 1 : -1;
    if (flags & BF_MONO) {
        Draw3dRect(r, GetSysColor(COLOR_WINDOWTEXT), GetSysColor(COLOR_WINDOWTEXT));
        return true;
    }
    // The outer ring, then the inner one; each is raised, sunken or absent.
    const UINT rings[2] = {edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER), edge & (BDR_RAISEDINNER | BDR_SUNKENINNER)};
    for (const UINT ring : rings) {
        // An absent ring takes no room: without an outer one, the inner ring is drawn on the
        // rectangle's own edge.
        if (ring == 0)
            continue;
        const bool raised = ring & (BDR_RAISEDOUTER | BDR_RAISEDINNER);
        if (flags & BF_FLAT)
            Draw3dRect(r, dark, dark);
        else
            Draw3dRect(r, raised ? light : dark, raised ? dark : light);
        r.DeflateRect(1, inward);
    }
    return true;
}

void CDC::DrawFocusRect(const CRect& rect) {
    if (!m_painter)
        return;
    // The dotted pen and empty brush apply to this frame only; the selected ones come back with
    // restore.
    m_painter->save();
    QPen pen(toQColor(m_state.textColor));
    pen.setStyle(Qt::DotLine);
    m_painter->setPen(pen);
    m_painter->setBrush(Qt::NoBrush);
    m_painter->drawRect(toDevice(rect).adjusted(0, 0, -1, -1));
    m_painter->restore();
}

void CDC::DrawImage(int x, int y, const QPixmap& image) {
    // Only the position is mapped. The map mode does not scale the image.
    if (m_painter)
        m_painter->drawPixmap(toDevice(x, y), image);
}

} // namespace platform::ui
