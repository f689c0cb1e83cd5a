#include "plugins/framework/ReportAnalysis.h"

#include "appcore/analysis/AnalysisPackages.h"

int VariantType(const CellValue& value) {
    static constexpr int kTypes[] = {0, 2, 3, 4, 5, 7, 8};
    return kTypes[value.index()];
}

std::wstring ReportAnalysis::WindowTitle() {
    return APPCORE::analysisWindowTitle(GetName(), GetType());
}
