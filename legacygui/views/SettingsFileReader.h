#pragma once

// Sample lists prepared outside the program: ".hvx" settings files, one comma-separated record per
// line (kind, identifier, reference name, three numbers, a flag, a number). Empty lines and lines
// starting with '#' are skipped; consecutive commas count as one. Nothing here throws: a bad record
// is counted, a bad field gets its default.

#include "platform/system/Export.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace LX_41 {

struct ImportedSamples {
    std::vector<std::int32_t> kinds;
    std::vector<std::wstring> identifiers;
    std::vector<std::wstring> referenceNames;
    std::vector<double> valuesA, valuesB, valuesC;
    std::vector<bool> flags;
    std::vector<double> valuesD;
};

struct ImportCounters {
    std::int32_t rejectedRecords = 0, invalidFields = 0, missingFields = 0;
};

class ORVANTA_EXPORT SettingsFileReader {
public:
    // A kind that records may carry; mask: the fields (0x01 identifier ... 0x40 last number) whose
    // trouble is counted for it.
    void RegisterKind(std::int32_t kind, std::uint32_t mask) { m_kinds[kind] = mask; }
    // True when at least one record was accepted.
    bool ReadFile(const std::wstring& path, ImportedSamples& result, ImportCounters& counters) const;
    // One line (without its end) into the result; n: the number the record gets when accepted.
    void ParseLine(const std::string& line, ImportedSamples& result, ImportCounters& counters) const;

    // Asks whether the tray may be replaced, then lets the user pick a ".hvx" file starting in
    // folder; the chosen file's folder becomes folder and is remembered. False when the user
    // declines or cancels. GUI thread, within the module's resource scope.
    static bool ChooseFile(std::wstring& folder, std::wstring& path);
    // The remembered "Import Directory"; empty when missing, unreadable or too long.
    static std::wstring ReadImportDirectory();
    // False when the key cannot be opened (it is never created) or the value not written.
    static bool WriteImportDirectory(const std::wstring& folder);
    // The user's documents folder; empty when there is none.
    static std::wstring DefaultImportDirectory();

private:
    std::map<std::int32_t, std::uint32_t> m_kinds;
};

} // namespace LX_41
