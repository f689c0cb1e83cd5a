#include "plugins/framework/FrameworkResources.h"

#include <vector>

platform::resources::Module FrameworkModule() {
    return platform::resources::findModule("analysisframework");
}

std::wstring FrameworkString(unsigned id) {
    return platform::resources::loadString(FrameworkModule(), id);
}

std::wstring FrameworkMessage(unsigned id, std::initializer_list<std::wstring> arguments) {
    const std::wstring pattern = FrameworkString(id);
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
