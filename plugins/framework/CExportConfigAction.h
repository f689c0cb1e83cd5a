#pragma once

// The configuration action of an export module: edit runs the module's configuration.

#include "plugins/framework/ConfigAction.h"

class CASCIIPortOutput;

class CExportConfigAction : public ConfigAction {
public:
    explicit CExportConfigAction(CASCIIPortOutput& module);

    // Editing the settings is no task with steps: there is never progress to report.
    virtual int getProgress() { return 0; }
};
