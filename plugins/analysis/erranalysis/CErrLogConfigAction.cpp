/*
 * Ties the configuration action to one report by reference; the report must outlive it.
 */
#include "plugins/analysis/erranalysis/CErrLogConfigAction.h"

#include "plugins/analysis/erranalysis/CErrLogAnalysis.h"

CErrLogConfigAction::CErrLogConfigAction(CErrLogAnalysis& analysis)
    : ConfigAction([&analysis] { return analysis.Configure(); }) {}
