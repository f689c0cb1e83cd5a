#include "plugins/analysis/vianalysis/StdVIConfigAction.h"

#include "plugins/analysis/vianalysis/CStdVIAnalysis.h"
#include "plugins/analysis/vianalysis/VIAnalysisResources.h"

#include "platform/ui/ResourceModuleScope.h"

bool StdVIConfigAction::edit() {
    platform::ui::ResourceModuleScope resources(VIAnalysisModule());
    return m_analysis.Configure();
}
