#pragma once

// The error log's configuration action: edit runs the report's configuration command.

#include "plugins/framework/ConfigAction.h"

class CErrLogAnalysis;

class CErrLogConfigAction : public ConfigAction {
public:
    explicit CErrLogConfigAction(CErrLogAnalysis& analysis);
};
