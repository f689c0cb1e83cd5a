#pragma once

// Builds a template's controls into a window (dialogs, property pages, dialog bars), placed by
// dialog units of the template's font, or laid out automatically (internal; exported for the tests
// that lay out every template of the suite).
//
// Placed templates come from a Windows resource editor and keep its conventions, which the layer
// turns into what a Qt window needs:
// - a drop-down's template height is the height of its opened list; closed, it is as high as the
//   control itself;
// - a text (label, button, check box, group title) longer than its space, as translations often
//   are, grows its control, and the controls beyond it move over and the window grows with them,
//   rather than the text being cut.

#include "platform/system/Export.h"
#include "platform/ui/DialogTemplate.h"

#include <QFont>
#include <QString>
#include <QSize>

class QWidget;

namespace platform::ui {

class CWnd;

// The text as a control draws it: a single "&" marks the next character's key and is not drawn.
ORVANTA_EXPORT QString withoutMnemonic(const QString& text, bool prefixes = true);

struct DialogUnits {
    int baseX = 0; // average character width in pixels
    int baseY = 0; // character height in pixels
    int x(int units) const { return (units * baseX + 2) / 4; }
    int y(int units) const { return (units * baseY + 4) / 8; }
};

class ORVANTA_EXPORT DialogBuilder {
public:
    static QFont templateFont(const DialogTemplate& dialog);
    static DialogUnits unitsOf(const QFont& font);
    // Creates the controls as children of container, their wrappers owned by owner; sets the container's
    // font and, for a positioned template, its fixed size. Returns the size the content needs.
    static QSize build(const DialogTemplate& dialog, QWidget* container, CWnd& owner);
};

} // namespace platform::ui
