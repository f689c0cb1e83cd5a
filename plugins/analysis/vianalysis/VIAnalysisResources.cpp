#include "plugins/analysis/vianalysis/VIAnalysisResources.h"

#include <vector>

platform::resources::Module VIAnalysisModule() {
    return platform::resources::findModule("vianalysis");
}

std::wstring VIAnalysisString(unsigned id) {
    return platform::resources::loadString(VIAnalysisModule(), id);
}

std::wstring VIAnalysisMessage(unsigned id, std::initializer_list<std::wstring> arguments) {
    const std::wstring pattern = VIAnalysisString(id);
    const std::vector<std::wstring> values(arguments);
    std::wstring text;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == L'%' && i + 1 < pattern.size() && pattern[i + 1] >= L'1' && pattern[i + 1] <= L'9') {
            const std::size_t index = std::size_t(pattern[i + 1] - L'1');
            if (index < values.size()) {
                text += values[index];
                ++i;
                continue;
            }
        }
        text += pattern[i];
    }
    return text;
}
