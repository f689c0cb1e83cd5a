/*
 * Writes and reads the two extra sample flags of the configuration text, each stored as 1 or 0 and
 * closed by a vertical tab.
 */
#include "plugins/export/common/CSampleExportConfig.h"

#include <cwchar>

namespace {

bool flagField(const std::wstring& field) {
    return std::wcstol(field.c_str(), nullptr, 10) != 0;
}

} // namespace

void CSampleExportConfig::writeExtraFields(std::wstring& text) const {
    text += std::wstring(outputUnsuccessfulSamples ? L"1" : L"0") + L'\v';
    text += std::wstring(outputInvalidSamples ? L"1" : L"0") + L'\v';
}

void CSampleExportConfig::readExtraFields(const std::vector<std::wstring>& fields) {
    // Index 16 is field 17; a text without it leaves the flag unchanged.
    if (fields.size() > 16)
        outputUnsuccessfulSamples = flagField(fields[16]);
    if (fields.size() > 17)
        outputInvalidSamples = flagField(fields[17]);
}
