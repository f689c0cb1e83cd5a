#include "plugins/framework/ReportAnalysis.h"

int VariantType(const CellValue& value) {
    static constexpr int kTypes[] = {0, 2, 3, 4, 5, 7, 8};
    return kTypes[value.index()];
}
