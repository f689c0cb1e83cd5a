/*
 * Passes the address of the caller's own error to the instrument manager; with a null manager
 * nothing is reported.
 */
#include "appcore/common/CoreErrorReport.h"

#include "appcore/instruments/InstrumentManager.h"
#include "viscocommon/CViscoException.h"

namespace APPCORE {

void reportCoreError(CViscoException& error) {
    if (InstrumentManager* manager = GetInstrumentManager())
        manager->reportError(&error);
}

} // namespace APPCORE
