#pragma once

// The status bar of an instrument group's window: a dialog bar that an instrument module derives
// from and returns from its group's createStatusBar. The group window passes every sampleStatus of
// its trays on to it, on the instrument's thread: an implementation that touches its controls posts
// itself a message first. The group's main view tells it which tray is selected (selectTray), on
// the GUI thread.

#include "platform/system/Export.h"
#include "platform/ui/CDialogBar.h"

#include <string>

class ORVANTA_EXPORT TrayStatusBar : public platform::ui::CDialogBar {
public:
    // The status text of the running sample of a tray; does nothing by default.
    virtual void setSampleStatus(int tray, int sample, std::wstring status);
    // A status text of one of the group's trays; discarded by default.
    virtual void setTrayStatusText(int tray, std::wstring text);
    // Shows the state of the group's tray from now on; false when the tray cannot be shown (no
    // instrument), the bar then goes on showing the tray it showed. False by default.
    virtual bool selectTray(int tray);
};
