/*
 * Builds a configuration action that runs the report's Configure with the plug-in's resource
 * module current and passes on its result.
 */
#include "plugins/analysis/tlxanalysis/CSAConfigAction.h"

#include "plugins/analysis/tlxanalysis/TLXAnalysisResources.h"
#include "plugins/analysis/tlxanalysis/TLXSampleAnalysis.h"

#include "platform/ui/ResourceModuleScope.h"

// The callback keeps a reference, so the analysis must outlive the action.
CSAConfigAction::CSAConfigAction(TLXSampleAnalysis& analysis)
    : ConfigAction([&analysis] {
          platform::ui::ResourceModuleScope resources(TLXAnalysisModule());
          return analysis.Configure();
      }) {}
