#pragma once

// Keys typed while a pop-up menu holds the keyboard can reach the display server only after the
// program has closed the menu (a slow program reads the choice late): the X server still addresses
// them to the menu's window, which Qt destroys as the menu closes and whose events it then drops, so
// a user typing "F5 1 Down" would lose the Down. From a menu's closing until the server reports that
// window unmapped, after which no key can be addressed to it, such keys go to the top-level window
// the menu was opened from, in the order typed. Only the X11 platform addresses keys to windows this
// way; elsewhere nothing is done. GUI thread.

class QMenu;
class QWidget;

namespace platform::ui {

// The menu is closing, its window still there; owner is a widget of the window it was opened from.
// Replaces what an earlier menu asked for.
void redirectKeysOfClosingMenu(QMenu& menu, QWidget& owner);

} // namespace platform::ui
