/*
 * An owner-drawn button that stands for one instrument, or for none when its pointer is null, and
 * holds the error records queued for it until takeRecords hands them over. DrawItem paints it from
 * the highlight state and the caption, shortened to the window's width. A right click looks for
 * the instrument's group and opens its view. The button tells its exception view when it goes, and
 * viewGone drops the pointer the other way.
 */
#include "mainprogram/MonitorButton.h"

#include "appcore/instruments/InstrumentManager.h"
#include "appcore/instruments/ViscometerGroup.h"
#include "forwarders/EntryPointForwarders.h"
#include "mainprogram/CExceptionView.h"
#include "platform/ui/CDC.h"
#include "platform/ui/CFont.h"
#include "platform/ui/MessageBox.h"
#include "viscocommon/ActionException.h"
#include "viscocommon/ExceptionInfo.h"
#include "viscocommon/InvalidException.h"

#include <QFontMetricsF>
#include <QString>
#include <QWidget>

#include <cmath>

namespace ui = platform::ui;

namespace {

constexpr wchar_t kEllipsis[] = L"...";
// The raised edge takes a pixel on each side.
constexpr int kEdge = 1;
constexpr int kFocusInsetX = 6;
constexpr int kFocusInsetY = 4;

ui::CFont captionFont() {
    ui::CFont font;
    font.CreateFont(MonitorButton::kFontHeight, 0, 0, 0, ui::FW_NORMAL, false, false, false, 0, 0, 0, 0, 0,
                    L"Sans Serif");
    return font;
}

} // namespace

MonitorButton::MonitorButton(std::wstring caption, ViscometerInstrument* instrument)
    : m_caption(std::move(caption)), m_instrument(instrument) {
    onMessage(ui::WM_RBUTTONUP, [this](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
        showInstrumentGroup();
        return 0;
    });
}

MonitorButton::~MonitorButton() {
    // The window's list stays open as it is, without this button.
    if (m_view)
        m_view->buttonGone();
    if (IsWindow())
        DestroyWindow();
}

void MonitorButton::setCaption(std::wstring caption) {
    m_caption = std::move(caption);
    if (IsWindow())
        Invalidate();
}

// Only stores the state and repaints nothing; the background colour follows setHighlighted.
void MonitorButton::setFlashing(bool flashing) {
    m_flashing = flashing;
}

void MonitorButton::setHighlighted(bool highlighted) {
    m_highlighted = highlighted;
    Invalidate();
}

// The comparison keeps a newer view's pointer when an older view reports its end late.
void MonitorButton::viewGone(CExceptionView* view) {
    if (m_view == view)
        m_view = nullptr;
}

void MonitorButton::queueRecord(std::unique_ptr<ExceptionInfo> record) {
    m_records.push_back(std::move(record));
}

std::vector<std::unique_ptr<ExceptionInfo>> MonitorButton::takeRecords() {
    // Ownership passes to the caller, and the queue is left empty for the next records.
    return std::exchange(m_records, {});
}

void MonitorButton::showInstrumentGroup() {
    if (m_instrument) {
        InstrumentManager* manager = GetInstrumentManager();
        // Groups and their positions are walked by index until InvalidException marks the end. A
        // group whose view call returns false does not stop the search; the beep sounds when no
        // group was shown or the button has no instrument.
        for (int g = 0;; ++g) {
            ViscometerGroup* group = nullptr;
            try {
                group = manager->getGroup(g);
            } catch (const InvalidException&) {
                break;
            }
            bool found = false;
            for (int k = 0; !found; ++k) {
                try {
                    found = group->getViscometerInstrument(k) == m_instrument;
                } catch (const ActionException&) {
                    continue; // an empty position
                } catch (const InvalidException&) {
                    break;
                }
            }
            if (found && group->view(g, false))
                return;
        }
    }
    ui::MessageBeep();
}

int MonitorButton::textWidth(const std::wstring& text) const {
    const QFontMetricsF metrics(captionFont().toQFont(1.0), widget());
    // Rounded up, so a fraction of a pixel counts as a whole one.
    return int(std::ceil(metrics.horizontalAdvance(QString::fromStdWString(text))));
}

int MonitorButton::fullWidth() const {
    return textWidth(m_caption) + 2 * (kCaptionMargin + kEdge);
}

std::wstring MonitorButton::shownCaption() const {
    const int width = (widget() ? widget()->width() : 0) - 2 * (kCaptionMargin + kEdge);
    std::wstring base = m_caption;
    std::wstring text = m_caption;
    // Each try is cut from base, so the dots do not pile up: "General" becomes "Genera...", then
    // "Gener...". When not even one letter fits, the dots alone are returned, whatever the width;
    // without a widget the width is negative and ends there too.
    while (textWidth(text) > width) {
        if (base.empty())
            return kEllipsis;
        base.pop_back();
        text = base + kEllipsis;
    }
    return text;
}

void MonitorButton::DrawItem(ui::DRAWITEMSTRUCT* item) {
    if (!item || !item->hDC)
        return;
    ui::CDC& dc = *item->hDC;
    const int saved = dc.SaveDC();
    const ui::COLORREF background = ui::GetSysColor(m_highlighted ? ui::COLOR_ACTIVECAPTION : ui::COLOR_BTNFACE);
    ui::CRect rect = item->rcItem;
    dc.FillSolidRect(rect, background);
    if (item->itemState & ui::ODS_SELECTED) {
        ui::CRect edge = rect;
        dc.DrawEdge(&edge, ui::EDGE_SUNKEN, ui::BF_RECT);
        // The pressed caption moves a pixel right and down; the focus rectangle is taken from the
        // item again and stays put.
        rect.OffsetRect(1, 1);
    } else {
        ui::CRect edge = rect;
        dc.DrawEdge(&edge, ui::EDGE_RAISED, ui::BF_RECT);
    }
    ui::CFont font = captionFont();
    dc.SelectObject(&font);
    dc.SetTextColor(ui::GetSysColor(ui::COLOR_BTNTEXT));
    dc.SetBkColor(background);
    dc.SetBkMode(ui::TRANSPARENT);
    const std::wstring text = shownCaption();
    ui::CRect textRect(rect.left + kCaptionMargin, rect.top, rect.right - kCaptionMargin, rect.bottom);
    dc.DrawText(text, &textRect, ui::DT_CENTER | ui::DT_VCENTER | ui::DT_SINGLELINE | ui::DT_NOPREFIX);
    if (item->itemState & ui::ODS_FOCUS) {
        ui::CRect focus = item->rcItem;
        focus.DeflateRect(kFocusInsetX, kFocusInsetY);
        dc.DrawFocusRect(focus);
    }
    // Takes the local font out of the context before its destructor runs.
    dc.RestoreDC(saved);
}
