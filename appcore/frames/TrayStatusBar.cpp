/*
 * Supplies defaults that discard status texts and decline every tray.
 */
#include "appcore/frames/TrayStatusBar.h"

void TrayStatusBar::setSampleStatus(int, int, std::wstring) {}

void TrayStatusBar::setTrayStatusText(int, std::wstring) {}

bool TrayStatusBar::selectTray(int) {
    return false;
}
