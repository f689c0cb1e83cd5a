/*
 * Turns the matcher settings into one text and back, and splits a domain's tube list into names.
 * The text holds two lines for each domain, low then high, followed by a tab and the
 * invalid-results digit; settingsText and parseSettingsText must agree on this layout.
 */
#include "vicompare/matching/ViSettings.h"

namespace VICOMPARE {

namespace {

// Bounds what the parser takes: 399 lines make 199 whole domains, and the odd last line is
// dropped.
constexpr std::size_t kMaxLines = 399;

std::wstring listLine(const std::wstring& list) {
    return list.empty() ? std::wstring(L" ") : list;
}

} // namespace

// One domain with low "A,B", an empty high list and invalid results refused gives "A,B\n \n\t0".
// The empty list reads back as a single space.
std::wstring settingsText(const ViSettings& settings) {
    std::wstring text;
    for (const ViDomain& domain : settings.domains)
        text += listLine(domain.low) + L"\n" + listLine(domain.high) + L"\n";
    text += settings.allowInvalid ? L"\t1" : L"\t0";
    return text;
}

ViSettings parseSettingsText(const std::wstring& text) {
    std::vector<std::wstring> lines;
    std::size_t start = 0;
    for (std::size_t end = text.find(L'\n'); end != std::wstring::npos && lines.size() < kMaxLines;
         end = text.find(L'\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    const std::wstring rest = text.substr(start);

    ViSettings settings;
    const std::size_t tab = rest.find(L'\t');
    if (tab != std::wstring::npos) {
        // A tab at the very end counts as 0; any digit from 1 to 9 means true.
        const wchar_t flag = tab + 1 < rest.size() ? rest[tab + 1] : L'0';
        settings.allowInvalid = flag >= L'1' && flag <= L'9';
    }
    for (std::size_t i = 0; i + 1 < lines.size(); i += 2)
        settings.domains.push_back({lines[i], lines[i + 1]});
    return settings;
}

// Splits at commas, dropping quotes and one space right after a comma: "A", B,C gives A, B and C.
// Quotes do not protect a comma. An empty list gives one empty name, not none.
std::vector<std::wstring> tubeNames(const std::wstring& list) {
    if (list.empty())
        return {L""};
    std::vector<std::wstring> names;
    std::wstring name;
    bool afterSeparator = false;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const wchar_t c = list[i];
        if (afterSeparator) {
            afterSeparator = false;
            if (c == L' ')
                continue;
        }
        if (c == L'"')
            continue;
        if (c == L',') {
            if (i == 0)
                continue;
            names.push_back(std::move(name));
            name.clear();
            afterSeparator = true;
            continue;
        }
        name += c;
    }
    // A comma at the very end adds no empty name, while "A,,B" keeps the one in the middle.
    if (!afterSeparator)
        names.push_back(std::move(name));
    return names;
}

} // namespace VICOMPARE
