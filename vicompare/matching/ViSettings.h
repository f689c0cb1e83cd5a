#pragma once

// The matcher's settings: its VI domains (each a low and a high tube list, as the configuration view
// writes them, "T12, T15") and whether invalid results may be paired. Kept in the instrument archive
// as one text: for each domain the low list and the high list, each on a line of its own (a single
// blank for an empty list), then "\t1" or "\t0" for the invalid-results switch.

#include <string>
#include <vector>

namespace VICOMPARE {

struct ViDomain {
    std::wstring low;
    std::wstring high;
    friend bool operator==(const ViDomain&, const ViDomain&) = default;
};

struct ViSettings {
    std::vector<ViDomain> domains;
    bool allowInvalid = true;
    friend bool operator==(const ViSettings&, const ViSettings&) = default;
};

std::wstring settingsText(const ViSettings& settings);
// Reads what settingsText wrote: at most 399 lines are taken, in pairs (an odd last line is
// dropped); after them a tab followed by a non-zero digit, or no tab at all, allows invalid results.
ViSettings parseSettingsText(const std::wstring& text);

// The tube names a list text selects: entries split at commas, the one blank after a comma and every
// double quote dropped, a comma at the very start and a trailing comma ignored. An empty list
// selects the one empty name. Each name is bound into the query as a value of its own.
std::vector<std::wstring> tubeNames(const std::wstring& list);

} // namespace VICOMPARE
