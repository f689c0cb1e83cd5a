/*
 * Imports sample records from a comma-separated text file and remembers the folder it came from in
 * the registry. ChooseFile asks the user and yields a path; ReadFile takes such a path, skips
 * comments and blank lines and hands the rest to ParseLine. An accepted record adds exactly one
 * entry to each list of the result, so one index means the same sample in all of them. Fields that
 * are absent or unusable get a default and are tallied in the counters instead of stopping the
 * import.
 */
#include "legacygui/views/SettingsFileReader.h"

#include "legacygui/views/GroupUi.h"
#include "platform/system/Registry.h"
#include "platform/ui/CFileDialog.h"
#include "platform/ui/MessageBox.h"
#include "viscocommon/RegistryKey.h"

#include <QStandardPaths>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>

namespace LX_41 {

namespace {

constexpr std::size_t kFieldLength = 21;
constexpr std::uint32_t kFolderLength = 260;
constexpr unsigned kReplaceQuestion = 3022, kDialogTitle = 3023, kDialogFilter = 3024;
const std::vector<std::wstring> kSuiteKey{L"SOFTWARE", L"HalvexInstrument", L"ORVANTA", L"2.0"};
constexpr const wchar_t* kImportDirectory = L"Import Directory";

// Quotes and the control characters go first, so spaces just inside quotes are trimmed too: '" 5
// "' becomes "5". Only spaces are trimmed, not tabs, and the cut to 21 characters comes last.
std::string Clean(const std::string& piece) {
    std::string kept;
    for (char ch : piece)
        if (ch != '\'' && ch != '"' && ch != 0x1B && ch != 0x08 && ch != 0x7F)
            kept += ch;
    const auto first = kept.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    kept = kept.substr(first, kept.find_last_not_of(' ') - first + 1);
    return kept.substr(0, kFieldLength);
}

// The whole text as a decimal number, independent of the process locale.
std::optional<double> Number(const std::string& text) {
    if (text.empty())
        return std::nullopt;
    // from_chars takes a minus sign but no plus, so a leading plus is stepped over here.
    const char* begin = text.data() + (text[0] == '+' ? 1 : 0);
    double value = 0;
    const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
    // Anything left after the number makes the text invalid: "1.5x" gives no value, not 1.5.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

} // namespace

// A missing key, a missing value and a failed read all come back as an empty folder.
std::wstring SettingsFileReader::ReadImportDirectory() {
    RegistryKey key;
    std::wstring folder;
    if (key.OpenPath(platform::registry::kLocalMachine, kSuiteKey, false, platform::registry::kKeyRead) !=
            platform::registry::kSuccess ||
        key.QueryString(kImportDirectory, folder, kFolderLength) != platform::registry::kSuccess)
        folder.clear();
    return folder;
}

bool SettingsFileReader::WriteImportDirectory(const std::wstring& folder) {
    RegistryKey key;
    return key.OpenPath(platform::registry::kLocalMachine, kSuiteKey, false, platform::registry::kKeyWrite) ==
               platform::registry::kSuccess &&
           key.SetString(kImportDirectory, folder, std::uint32_t(folder.size())) == platform::registry::kSuccess;
}

std::wstring SettingsFileReader::DefaultImportDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdWString();
}

// The question comes before the dialog and has No as its default button. Both folder and path stay
// as they were unless the user confirms a file; folder is also the dialog's starting place when it
// is not empty.
bool SettingsFileReader::ChooseFile(std::wstring& folder, std::wstring& path) {
    namespace ui = platform::ui;
    if (ui::AfxMessageBox(ViewString(kReplaceQuestion), ui::MB_YESNO | ui::MB_ICONQUESTION | ui::MB_DEFBUTTON2) !=
        ui::IDYES)
        return false;
    ui::CFileDialog dialog(true, L"hvx", {}, ui::OFN_HIDEREADONLY, ViewString(kDialogFilter));
    dialog.SetTitle(ViewString(kDialogTitle));
    if (!folder.empty())
        dialog.SetInitialDirectory(folder);
    if (dialog.DoModal() != ui::IDOK)
        return false;
    path = dialog.GetPathName();
    folder = std::filesystem::path(path).parent_path().wstring();
    // Not remembering the folder only costs the user a longer walk next time.
    WriteImportDirectory(folder);
    return true;
}

void SettingsFileReader::ParseLine(const std::string& line, ImportedSamples& result, ImportCounters& counters) const {
    std::vector<std::string> pieces;
    std::size_t at = 0;
    // Empty pieces are dropped, as strtok does, so "1,,5" gives two pieces and 5 is read as field
    // 2. A piece of blanks or quotes is kept and holds its place, though Clean later empties it.
    while (at <= line.size()) {
        const std::size_t comma = line.find(',', at);
        const std::string piece = line.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        if (!piece.empty())
            pieces.push_back(piece);
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
    if (pieces.empty())
        return;
    // The kind is cut to a whole number before the lookup, so "3.7" looks for kind 3. An unknown
    // kind returns before anything is appended, which keeps the lists equally long.
    const auto kindValue = Number(Clean(pieces[0]));
    const auto known = kindValue ? m_kinds.find(std::int32_t(std::trunc(*kindValue))) : m_kinds.end();
    if (known == m_kinds.end()) {
        ++counters.rejectedRecords;
        return;
    }
    // The mask decides only which bad fields are counted; a field whose bit is clear is still read
    // and used when valid.
    const std::uint32_t mask = known->second;
    const std::int32_t kind = known->first;
    result.kinds.push_back(kind);
    bool ranOut = false;
    // The piece of field i (2 to 8), or none; the first field without a piece reads as empty.
    auto field = [&](std::size_t i, std::uint32_t bit, auto&& valid) -> bool {
        if (i - 1 < pieces.size() && valid(Clean(pieces[i - 1])))
            return true;
        // The first field past the end counts as invalid and the later ones as missing. With five
        // pieces and all bits set, field 6 adds one to invalidFields, and fields 7 and 8 add two
        // to missingFields.
        const bool missing = i - 1 >= pieces.size() && ranOut;
        if (i - 1 >= pieces.size())
            ranOut = true;
        if (mask & bit)
            ++(missing ? counters.missingFields : counters.invalidFields);
        return false;
    };
    std::wstring text;
    auto textField = [&](const std::string& s) { return !s.empty() && (text = Wide(s), true); };
    // The number follows the entries already in the list, including those the caller passed in:
    // after two samples the fallback is "SAMPLE 3".
    if (!field(2, 0x01, textField))
        text = L"SAMPLE " + std::to_wstring(result.identifiers.size() + 1);
    result.identifiers.push_back(text);
    if (!field(3, 0x02, textField))
        text = L"Unity Reference";
    result.referenceNames.push_back(text);
    // A number outside 0 to high is replaced by the fallback, not clamped: 120 in field 4, whose
    // limit is 99.999, becomes 0.5. The value is appended either way.
    auto number = [&](std::size_t i, std::uint32_t bit, double high, double fallback, std::vector<double>& into) {
        double value = fallback;
        field(i, bit, [&](const std::string& s) {
            const auto read = Number(s);
            if (!read || *read < 0 || *read > high)
                return false;
            value = *read;
            return true;
        });
        into.push_back(value);
    };
    number(4, 0x04, 99.999, 0.5, result.valuesA);
    number(5, 0x08, 9.9999, 1.0, result.valuesB);
    number(6, 0x10, 9999.9999, 1.0, result.valuesC);
    // A file value of 0 gives true and 1 gives false; anything else, or no field, leaves true.
    bool flag = true;
    field(7, 0x20, [&](const std::string& s) {
        const auto read = Number(s);
        if (!read || (*read != 0 && *read != 1))
            return false;
        flag = *read == 0; // the record keeps the opposite of the file's value
        return true;
    });
    result.flags.push_back(flag);
    number(8, 0x40, 999999.9999, 1.0, result.valuesD);
}

bool SettingsFileReader::ReadFile(const std::wstring& path, ImportedSamples& result, ImportCounters& counters) const {
    std::ifstream file{std::filesystem::path(path)};
    if (!file)
        return false;
    // Success means that this file added a record, so entries from an earlier call do not count. A
    // file of comments or rejected records alone answers false.
    const std::size_t before = result.kinds.size();
    try {
        std::string line;
        while (std::getline(file, line)) {
            // getline removes only the line feed, so the carriage return of a CRLF file may remain
            // and would spoil the last field.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            // A comment needs its # in the first column; after a leading space the line is parsed
            // and counted as a rejected record.
            if (line.empty() || line[0] == '#')
                continue;
            ParseLine(line, result, counters);
        }
        // The loop also ends on a read error, which is told apart from the end of the file here.
        // Records read before it stay in result.
        if (file.bad())
            return false;
    } catch (const std::exception&) {
        return false;
    }
    return result.kinds.size() > before;
}

} // namespace LX_41
