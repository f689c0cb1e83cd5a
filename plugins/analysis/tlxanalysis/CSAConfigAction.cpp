#include "plugins/analysis/tlxanalysis/CSAConfigAction.h"

#include "plugins/analysis/tlxanalysis/TLXAnalysisResources.h"
#include "plugins/analysis/tlxanalysis/TLXSampleAnalysis.h"

#include "platform/ui/ResourceModuleScope.h"

bool CSAConfigAction::edit() {
    platform::ui::ResourceModuleScope resources(TLXAnalysisModule());
    return m_analysis.Configure();
}
