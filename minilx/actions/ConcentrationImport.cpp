/*
 * Looks up one bottle's concentration in a file whose path ending selects the reader. Both readers
 * scan from the start and return the first match, so a later duplicate is ignored. An unopened
 * file gives the default result, CannotOpen, while a scan that runs out gives NoSuchBottle.
 */
#include "minilx/actions/ConcentrationImport.h"

#include "legacy/record/RecordText.h"
#include "platform/system/Format.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string_view>
#include <vector>

namespace MINI_LX {

namespace {

constexpr std::size_t kRecordSize = 28, kKeySize = 3, kValueOffset = 24;
constexpr std::size_t kCsvFields = 8, kCsvIndexField = 0, kCsvConcentrationField = 5;

std::wstring widened(std::string_view bytes) {
    std::wstring text;
    text.reserve(bytes.size());
    // Going through unsigned char keeps bytes above 127 positive: 0xE9 becomes 0x00E9 and is not
    // sign-extended. No code page is applied.
    for (const char byte : bytes)
        text.push_back(static_cast<unsigned char>(byte));
    return text;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == '\0'; }

// The fields of a line; runs of commas are one separator, so empty fields do not count. Fields
// beyond the line count as "0".
std::vector<std::wstring> csvFields(std::string_view line) {
    std::vector<std::wstring> fields;
    std::size_t start = 0;
    while (start < line.size() && fields.size() < kCsvFields) {
        const std::size_t comma = line.find(',', start);
        const std::size_t end = comma == std::string_view::npos ? line.size() : comma;
        // Skipping empty fields shifts the later ones: "7,,x" yields "7" and "x", with x at index
        // 1. A leading comma is dropped too.
        if (end > start)
            fields.push_back(widened(line.substr(start, end - start)));
        start = end + 1;
    }
    return fields;
}

ConcentrationImport importCsv(const std::filesystem::path& path, const std::wstring& indexText) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return {};
    const int index = LX_41::ParseInt(indexText);
    std::string line;
    std::getline(file, line); // the header
    while (std::getline(file, line)) {
        // The file is opened in binary, so a CR LF line keeps its CR. Removing it also makes a
        // blank line truly empty, and the check below skips it before its first field is read.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::vector<std::wstring> fields = csvFields(line);
        if (fields.empty())
            continue;
        if (LX_41::ParseInt(fields[kCsvIndexField]) != index)
            continue;
        // A matching line with fewer than six fields therefore counts as found, with the
        // concentration text "0".
        fields.resize(kCsvFields, L"0");
        return {ConcentrationImport::Outcome::Found, LX_41::ParseDouble(fields[kCsvConcentrationField])};
    }
    return {ConcentrationImport::Outcome::NoSuchBottle, 0.0};
}

// Only whole records count: a short record at the end of the file is no bottle.
ConcentrationImport importRecords(const std::filesystem::path& path, const std::wstring& indexText) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return {};
    std::array<char, kRecordSize> record{};
    while (file.read(record.data(), record.size())) {
        std::size_t keyLength = kKeySize;
        // Only trailing blanks go: "12 " matches the text "12", but " 12" and "012" do not. A key
        // has at most three characters, so an index of four or more digits finds no record.
        while (keyLength > 0 && isBlank(record[keyLength - 1]))
            --keyLength;
        if (widened(std::string_view(record.data(), keyLength)) != indexText)
            continue;
        std::uint32_t bits = 0;
        // Built byte by byte, so the host's byte order does not matter: 00 00 80 3F gives
        // 0x3F800000, which is 1.0.
        for (std::size_t i = 0; i < 4; ++i)
            bits |= std::uint32_t(static_cast<unsigned char>(record[kValueOffset + i])) << (8 * i);
        return {ConcentrationImport::Outcome::Found, double(std::bit_cast<float>(bits))};
    }
    return {ConcentrationImport::Outcome::NoSuchBottle, 0.0};
}

bool isCsvPath(const std::filesystem::path& path) {
    const std::string text = path.string();
    // Exactly lower-case "csv": a ".CSV" file is read as records.
    return text.size() >= 3 && text.compare(text.size() - 3, 3, "csv") == 0;
}

} // namespace

ConcentrationImport ImportConcentration(const std::filesystem::path& path, const std::wstring& indexText) {
    return isCsvPath(path) ? importCsv(path, indexText) : importRecords(path, indexText);
}

std::wstring ConcentrationText(double concentration) {
    // The classic locale fixes the decimal point; 0.0125 becomes "1.2500".
    return platform::format::formatW(std::locale::classic(), L"%.4f", concentration * 100.0);
}

} // namespace MINI_LX
