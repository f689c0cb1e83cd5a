#pragma once

// The configuration command of the VI report: edit runs the report's configuration.

#include "plugins/framework/ConfigAction.h"

class CStdVIAnalysis;

class StdVIConfigAction : public ConfigAction {
public:
    explicit StdVIConfigAction(CStdVIAnalysis& analysis);
};
