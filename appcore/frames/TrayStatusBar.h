#pragma once

// The status bar of an instrument group's window: a dialog bar that an instrument module derives
// from and returns from its group's createStatusBar. The group window passes every sampleStatus of
// its trays on to it, on the instrument's thread: an implementation that touches its controls posts
// itself a message first.

#include "platform/system/Export.h"
#include "platform/ui/CDialogBar.h"

#include <string>

class ORVANTA_EXPORT TrayStatusBar : public platform::ui::CDialogBar {
public:
    // The status text of the running sample of a tray; does nothing by default.
    virtual void setSampleStatus(int tray, int sample, std::wstring status);
    // The tray now selected in the group's tray manager; false when the bar does not follow it (the default).
    virtual bool selectTray(int tray);
};
