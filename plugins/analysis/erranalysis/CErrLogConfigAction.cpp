#include "plugins/analysis/erranalysis/CErrLogConfigAction.h"

#include "plugins/analysis/erranalysis/CErrLogAnalysis.h"

bool CErrLogConfigAction::edit() {
    return m_analysis.Configure();
}
