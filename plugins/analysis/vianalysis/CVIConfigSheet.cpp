#include "plugins/analysis/vianalysis/CVIConfigSheet.h"

#include "plugins/analysis/vianalysis/CVIConfig.h"

bool RunVIConfigSheet(CVIConfig&) {
    // The sheet's pages come with the report configuration pages.
    return false;
}
