#pragma once

// The sample-run report's configuration action: edit runs the report's configuration command.

#include "plugins/framework/ConfigAction.h"

class TLXSampleAnalysis;

class CSAConfigAction : public ConfigAction {
public:
    explicit CSAConfigAction(TLXSampleAnalysis& analysis);
};
