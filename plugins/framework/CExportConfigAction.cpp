#include "plugins/framework/CExportConfigAction.h"

#include "plugins/framework/CASCIIPortOutput.h"

bool CExportConfigAction::edit() {
    return m_module.RunConfiguration();
}
