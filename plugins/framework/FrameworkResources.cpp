/*
 * Looks up strings in the framework's resource module, fills in their numbered placeholders and
 * opens help topics. FrameworkMessage is ResourceMessage with the framework's own module passed
 * in. The module is found by name again on each lookup, so nothing is kept here between calls.
 */
#include "plugins/framework/FrameworkResources.h"

#include "plugins/framework/ResourceMessage.h"

#include "appcore/common/CoreHelp.h"

#include <vector>

platform::resources::Module FrameworkModule() {
    return platform::resources::findModule("analysisframework");
}

std::wstring FrameworkString(unsigned id) {
    return platform::resources::loadString(FrameworkModule(), id);
}

std::wstring ResourceMessage(platform::resources::Module module, unsigned id,
                             std::initializer_list<std::wstring> arguments) {
    const std::wstring pattern = platform::resources::loadString(module, id);
    const std::vector<std::wstring> values(arguments);
    std::wstring text;
    // One pass from left to right: inserted text is not scanned again, so an argument that itself
    // holds "%1" stays as it is. With the single argument "COM1", "%1 to %2" gives "COM1 to %2",
    // because a placeholder without an argument is copied as it stands. Only one digit counts:
    // "%10" is the first argument followed by "0".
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

std::wstring FrameworkMessage(unsigned id, std::initializer_list<std::wstring> arguments) {
    return ResourceMessage(FrameworkModule(), id, arguments);
}

const wchar_t kDateFilterHelp[] = L"orvanta.chm::/ORVANTA/Date_filter.htm";
const wchar_t kSampleFilterHelp[] = L"orvanta.chm::/ORVANTA/Sample_filter.htm";
const wchar_t kPortOutputHelp[] = L"stdexport.chm::/stdexport/ASCII_port_output_introduction.htm";
const wchar_t kFormatHelp[] = L"stdexport.chm::/stdexport/Format_data_output.htm";
const wchar_t kDelayHelp[] = L"stdexport.chm::/stdexport/Delaying_serial_output.htm";
const wchar_t kHeaderFooterHelp[] = L"stdexport.chm::/stdexport/Adding_a_header_footer.htm";

long ShowFrameworkHelp(std::wstring_view topic) {
    APPCORE::ShowCoreHelpTopic(topic);
    return 1;
}
