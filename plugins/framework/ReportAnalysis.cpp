/*
 * Gives the shared report code its cell type numbers, two titles built from a configuration's name
 * and type, and the printed header kept in the machine's registry.
 */
#include "plugins/framework/ReportAnalysis.h"

#include "appcore/analysis/AnalysisPackages.h"
#include "platform/system/Registry.h"

#include <algorithm>
#include <cstdint>

int VariantType(const CellValue& value) {
    // Indexed by the alternative's position, so it must keep CellValue's order: a double is
    // alternative 4 and gives 5.
    static constexpr int kTypes[] = {0, 2, 3, 4, 5, 7, 8};
    return kTypes[value.index()];
}

std::wstring ReportAnalysis::WindowTitle() {
    return APPCORE::analysisWindowTitle(GetName(), GetType());
}

std::wstring ReportAnalysis::PrintedTitle() {
    const std::wstring type = GetType();
    const std::wstring name = GetName();
    std::wstring title = APPCORE::analysisDisplayName(type);
    if (!name.empty() && name != type)
        title += L" - " + WindowTitle();
    return title;
}

ReportHeader ReadReportHeader() {
    namespace reg = platform::registry;
    const std::wstring key = L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0\\Report Header";
    ReportHeader header;
    std::wstring text;
    if (reg::readString(reg::kLocalMachine, key, L"Header Text", &text) == reg::kSuccess)
        header.text = text.substr(0, 250);
    std::uint32_t lines = 0;
    // Capped while still unsigned, so 4294967295 becomes 100 and not a negative count.
    if (reg::readDword(reg::kLocalMachine, key, L"Number Lines", &lines) == reg::kSuccess)
        header.lines = int(std::min<std::uint32_t>(lines, 100));
    return header;
}
