/*
 * Sample status is accepted and ignored; the call changes nothing.
 */
#include "appcore/TrayStatusBar.h"

void TrayStatusBar::setSampleStatus(int, int, std::wstring) {}
