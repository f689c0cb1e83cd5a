#include "plugins/analysis/polyanalysis/PolyAnalysisResources.h"

#include <vector>

platform::resources::Module PolyAnalysisModule() {
    return platform::resources::findModule("polyanalysis");
}

std::wstring PolyAnalysisString(unsigned id) {
    return platform::resources::loadString(PolyAnalysisModule(), id);
}

std::wstring PolyAnalysisMessage(unsigned id, std::initializer_list<std::wstring> arguments) {
    const std::wstring pattern = PolyAnalysisString(id);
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
