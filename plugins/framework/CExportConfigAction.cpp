/*
 * Hands the base action a callback that holds the module by reference, so the module must outlive
 * the action.
 */
#include "plugins/framework/CExportConfigAction.h"

#include "plugins/framework/CASCIIPortOutput.h"

CExportConfigAction::CExportConfigAction(CASCIIPortOutput& module)
    : ConfigAction([&module] { return module.RunConfiguration(); }) {}
