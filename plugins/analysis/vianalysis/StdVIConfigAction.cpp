/*
 * Hands the base class a callback that runs the analysis's Configure; it holds a reference, so the
 * analysis must outlive the action.
 */
#include "plugins/analysis/vianalysis/StdVIConfigAction.h"

#include "plugins/analysis/vianalysis/CStdVIAnalysis.h"
#include "plugins/analysis/vianalysis/VIAnalysisResources.h"

#include "platform/ui/ResourceModuleScope.h"

StdVIConfigAction::StdVIConfigAction(CStdVIAnalysis& analysis)
    : ConfigAction([&analysis] {
          // Stays in force until Configure has returned.
          platform::ui::ResourceModuleScope resources(VIAnalysisModule());
          return analysis.Configure();
      }) {}
