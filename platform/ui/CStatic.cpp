/*
 * Puts the text and icon calls of a static control onto the QLabel behind it. When the window is
 * missing or is not a QLabel, setters do nothing and the text reads empty.
 */
#include "platform/ui/CStatic.h"

#include "platform/ui/ControlFactory.h"

#include <QLabel>

namespace platform::ui {

bool CStatic::Create(std::wstring_view text, DWORD style, const CRect& rect, CWnd* parent, int id) {
    // The low five bits of the style hold one type value, not separate flags, so they are masked
    // and compared as a whole.
    const bool icon = (style & 0x1F) == SS_ICON;
    return CreateControl(icon ? ControlKind::Icon : ControlKind::Static, style | WS_CHILD, text, rect, parent,
                         id);
}

void CStatic::SetWindowText(std::wstring_view text) {
    if (auto* label = qobject_cast<QLabel*>(widget()))
        ControlFactory::setStaticText(label, std::wstring(text));
}

std::wstring CStatic::GetWindowText() const {
    auto* label = qobject_cast<QLabel*>(widget());
    if (!label)
        return {};
    // The label's own text can differ from what was set, so the raw text kept in the property
    // wins; a label without that property gives its displayed text.
    const QVariant raw = label->property("orvantaText");
    return (raw.isValid() ? raw.toString() : label->text()).toStdWString();
}

void CStatic::SetIcon(const QPixmap& icon) {
    if (auto* label = qobject_cast<QLabel*>(widget()))
        label->setPixmap(icon);
}

} // namespace platform::ui
