/*
 * Converts the error export's settings to and from one text of fields, each ended by a vertical
 * tab. The shared record's text supplies the port lists; the rest is written and read here, so the
 * order in ToString and the indexes in FromString must change together.
 */
#include "plugins/export/errexport/CErrexportConfig.h"

#include "platform/system/Format.h"

#include <cwchar>
#include <locale>

namespace {

constexpr wchar_t kFieldEnd = L'\v';
constexpr std::size_t kPortLists = 7;

} // namespace

std::wstring CErrexportConfig::ToString() const {
    // The port lists are the shared record's first seven fields.
    const std::wstring shared = CPortOutputConfig::ToString();
    std::wstring text;
    std::size_t from = 0;
    for (std::size_t i = 0; i < kPortLists; ++i) {
        // The length end - from + 1 takes the terminator along, so each copied field stays closed.
        const std::size_t end = shared.find(kFieldEnd, from);
        text += shared.substr(from, end - from + 1);
        from = end + 1;
    }
    for (const std::wstring* field : {&technicians, &errorSources, &start, &end})
        text += *field + kFieldEnd;
    // The classic locale keeps the decimal point the same whatever the user's locale.
    text += platform::format::formatW(std::locale::classic(), L"%.15f", window) + kFieldEnd;
    text += std::wstring(dynamicUpdate() ? L"1" : L"0") + kFieldEnd;
    text += std::wstring(hidePreviousSamples() ? L"1" : L"0") + kFieldEnd;
    return text;
}

std::vector<RefusedPort> CErrexportConfig::FromString(const std::wstring& text) {
    std::vector<std::wstring> fields;
    std::size_t from = 0;
    // Only a terminated field counts: text behind the last vertical tab is dropped, and so are
    // fields after the fourteenth.
    for (std::size_t end = text.find(kFieldEnd); end != std::wstring::npos && fields.size() < kFieldCount;
         end = text.find(kFieldEnd, from)) {
        fields.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    if (fields.size() < kFieldCount)
        return {};
    std::vector<RefusedPort> refused = RebuildPortMap({fields.begin(), fields.begin() + kPortLists});
    technicians = fields[7];
    errorSources = fields[8];
    start = fields[9];
    end = fields[10];
    wchar_t* stop = nullptr;
    const double days = std::wcstod(fields[11].c_str(), &stop);
    // stop still at the start means that no number was read, and the window becomes 0.
    setWindow(stop == fields[11].c_str() ? 0.0 : days);
    setFlag(kDynamicUpdate, SettingsInteger(fields[12]) & 1);
    setFlag(kHidePreviousSamples, SettingsInteger(fields[13]) & 1);
    return refused;
}
