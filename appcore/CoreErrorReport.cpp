/*
 * Hands a core error to the instrument manager; while there is no manager, it is dropped.
 */
#include "appcore/CoreErrorReport.h"

#include "appcore/InstrumentManager.h"
#include "mainprogram/common/CViscoException.h"

namespace APPCORE {

void reportCoreError(CViscoException& error) {
    if (InstrumentManager* manager = GetInstrumentManager())
        manager->reportError(&error);
}

} // namespace APPCORE
