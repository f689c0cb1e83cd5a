/*
 * Takes over a column's form statics so that they paint in the form's own font, and hands progress
 * texts from a worker to the GUI thread. The PaneStatics constructor sets up each control once and
 * keeps the font's face and height, which ShowRunning reuses when it recolours a field.
 * PaneTrayTexts works apart from it: Store fills a slot and posts a message, and Text reads the
 * slot.
 */
#include "legacygui/views/StatusPaneParts.h"

#include "platform/ui/CDC.h"
#include "platform/ui/CWnd.h"
#include "uictrls/FontStatic.h"

#include <QFontInfo>
#include <QLabel>

#include <algorithm>

namespace ui = platform::ui;

namespace LX_41 {

namespace {
constexpr ui::COLORREF kRunningRed = ui::RGB(255, 0, 0), kBlack = 0;

// The alignment the form gives the static.
unsigned AlignmentOf(const QWidget* widget) {
    // Null for a missing widget or one that is no QLabel; both count as left-aligned.
    const auto* label = qobject_cast<const QLabel*>(widget);
    const Qt::Alignment alignment = label ? label->alignment() : Qt::AlignLeft;
    return alignment & Qt::AlignHCenter ? HVXCMN::AlignCenter
           : alignment & Qt::AlignRight ? HVXCMN::AlignRight
                                         : HVXCMN::AlignLeft;
}
} // namespace

PaneStatics::PaneStatics(ui::CWnd& view, int base, std::vector<int> statics, const std::vector<int>& values)
    : m_controls(std::move(statics)) {
    for (int k : m_controls) {
        auto text = std::make_unique<HVXCMN::FontStatic>();
        text->SubclassDlgItem(base + k, &view);
        const bool value = std::find(values.begin(), values.end(), k) != values.end();
        if (const QWidget* widget = text->widget()) {
            m_face = widget->font().family().toStdWString();
            // Negative, as a LOGFONT gives a character height: 13 pixels become -13. Without a
            // widget, the previous static's face and height stay in use.
            m_height = -QFontInfo(widget->font()).pixelSize();
        }
        text->setFontType(m_face, m_height, value ? kBlack : ui::GetSysColor(ui::COLOR_WINDOWTEXT),
                          value ? HVXCMN::AlignCenter : AlignmentOf(text->widget()));
        if (value) {
            text->setBackground(ui::GetSysColor(ui::COLOR_WINDOW));
            text->setBorderStyle(HVXCMN::BorderSunken);
        }
        m_texts.push_back(std::move(text));
    }
}

PaneStatics::~PaneStatics() = default;

HVXCMN::FontStatic* PaneStatics::Of(int control) const {
    // The index found in m_controls is valid in m_texts because the constructor adds one text per
    // control, in the same order.
    const auto at = std::find(m_controls.begin(), m_controls.end(), control);
    return at == m_controls.end() ? nullptr : m_texts[std::size_t(at - m_controls.begin())].get();
}

void PaneStatics::Enable(bool on) {
    for (auto& text : m_texts)
        text->EnableWindow(on);
}

void PaneStatics::ShowRunning(int control, bool running) {
    if (HVXCMN::FontStatic* text = Of(control))
        text->setFontType(m_face, m_height, running ? kRunningRed : kBlack, HVXCMN::AlignCenter);
}

void PaneTrayTexts::Store(ui::CWnd& view, unsigned message, int position, int tray, std::wstring text) {
    {
        std::lock_guard lock(m_lock);
        m_texts[std::size_t(tray & 1)] = std::move(text);
    }
    // Posted after the text is stored and the lock released, so the handler finds the new text.
    // Tray 3 uses slot 1, but the message carries 3.
    view.PostMessage(message, ui::WPARAM(position), ui::LPARAM(tray));
}

std::wstring PaneTrayTexts::Text(int tray) {
    std::lock_guard lock(m_lock);
    return m_texts[std::size_t(tray & 1)];
}

} // namespace LX_41
