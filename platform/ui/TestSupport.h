#pragma once

// Helpers for tests and reviews of windows (the modal hook is in ModalHook.h).

#include "platform/system/Export.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <string>
#include <vector>

class QWindow;

namespace platform::ui {

class CWnd;

// Renders the window (shown or not) into a PNG file; false when it has no widget or the file
// cannot be written.
ORVANTA_EXPORT bool saveWindowImage(const CWnd& window, const std::string& pngPath);
ORVANTA_EXPORT bool saveWidgetImage(QWidget* widget, const std::string& pngPath);

// What a user would see wrong in the window as it is laid out (shown or not), one line per fault
// naming the control by its id and text: a shown control that does not lie whole inside each widget
// it stands in, two shown controls of one parent over each other (a group box around others aside),
// or a text that does not fit its control as the control shows it (a static's text wrapped to its
// width with no word wider than it, a button's, check box's or group box's on one line, each tab's
// title on its tab), measured with the control's font as the dialog layer sizes controls.
ORVANTA_EXPORT std::vector<std::string> layoutFaults(QWidget* window);
// The same for these controls of the window only, for a window with parts a test does not judge.
ORVANTA_EXPORT std::vector<std::string> layoutFaults(QWidget* window, const std::vector<QWidget*>& controls);

// The text of a static, button or group box as drawn: without the "&" that marks a mnemonic.
ORVANTA_EXPORT QString shownText(const QWidget* control);

// Queues the presses and releases of keys for the window as the system does for a typist quicker than
// the program: none is handled before the caller runs the event loop, and each goes to whatever has
// the keyboard when its turn comes. Words are separated by spaces: a key's name (F1 to F12, Return,
// Escape, Tab, Up, Down, Left, Right, Delete, Insert) or text, typed a character at a time.
ORVANTA_EXPORT void postKeys(QWindow* window, const std::string& keys);

// Queues the keys for the next pop-up menu's own window as soon as it shows, as the system does for
// keys typed while a menu holds the keyboard.
ORVANTA_EXPORT void postKeysToNextMenu(const std::string& keys);

// While it lives, the window that was active when a pop-up menu opened is active again as soon as the
// menu closes, as on a desktop; the offscreen platform leaves no window active, and typed keys would
// reach no widget. (Pop-up menus are shown for real only while no modal hook is set.)
class ORVANTA_EXPORT ActiveAfterMenus : public QObject {
public:
    ActiveAfterMenus();
    ~ActiveAfterMenus() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_active;
};

} // namespace platform::ui
