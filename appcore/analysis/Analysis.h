#pragma once

// An open analysis: an instance of an analysis or export plug-in, created by the plug-in's
// "CreateAnalysis" export and owned by the analysis manager, which deletes it through the virtual
// destructor (that stops the plug-in's worker and destroys its window). GUI thread.
// The order of the operations is shared with separately built plug-ins and must not change.

#include <string>

class Action;

namespace platform::ui {
class CWnd;
}

class Analysis {
public:
    virtual ~Analysis() = default;
    // Refreshes the analysis's view from the database (on the plug-in's worker); nothing while no
    // view is open.
    virtual void Refresh() = 0;
    // Opens the plug-in's MDI child frame with its view; the frame window, or null.
    virtual platform::ui::CWnd* OpenView() = 0;
    // For 0, a new configuration action bound to the plug-in, which the caller deletes; any other
    // index throws InvalidException.
    virtual Action* CreateConfigAction(int index) = 0;
    // The display name of the instance.
    virtual std::wstring GetName() = 0;
    // The plug-in's settings as one text.
    virtual std::wstring GetConfiguration() = 0;
    // The type given to "CreateAnalysis".
    virtual std::wstring GetType() = 0;
    virtual void SetName(std::wstring name) = 0;
    // Replaces the settings with those parsed from the text.
    virtual void SetConfiguration(std::wstring configuration) = 0;
};

// The plug-in export "CreateAnalysis" (C linkage): a new analysis of the type, or null when the
// plug-in offers no such type.
using CreateAnalysisFunction = Analysis*(const std::wstring* type);
