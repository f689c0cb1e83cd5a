/*
 * Builds the text report of one calibration sheet in memory and puts it on disk in a single step.
 * CalibrationDataFileBytes yields the finished byte string, and WriteLegacyCalibrationDataFile
 * sends exactly those bytes to a temporary file, which it then renames onto the target.
 */
#include "legacygui/calibration/LegacyCalibrationDataFile.h"

#include "platform/system/Format.h"

#include <fstream>
#include <system_error>

namespace LX_41 {

std::string CalibrationDataFileBytes(const CalibrationSheet& sheet, const std::wstring& instrumentName,
                                     const std::wstring& instrumentSerial, const std::wstring& tubeSerial) {
    std::wstring text = L"Instr ID: " + instrumentName + L"\nInstr S/N: " + instrumentSerial + L"\nTube S/N: " +
                        tubeSerial + L"\nBath Temp: " + sheet.temperature + L"\nCal Date: " + sheet.lastUpdate +
                        L"\n";
    text += L"Bulb #|C Constant|E Constant|Sample Name|Known KV|Calculated KV|KV % Difference|Average Efflux|"
            L"Efflux % Diff|TimeStamp\n";
    // A bulb without runs adds no row, so an empty sheet still gives the identification lines and
    // the headings.
    for (std::size_t bulb = 0; bulb < 3; ++bulb) {
        for (const CalibrationSheet::Run& run : sheet.bulbs[bulb]) {
            // Values go verbatim: a '%' or '|' in a sample name is written as it stands.
            text += std::to_wstring(bulb + 1) + L'|' + sheet.c[bulb] + L'|' + sheet.e[bulb] + L'|' + run.sample +
                    L'|' + run.known + L'|' + run.calculated + L'|' + run.difference + L'|' + run.flowTime + L'|' +
                    run.spread + L'|' + run.date + L'\n';
        }
    }
    text += L"\n\n";
    std::string bytes;
    // Looking at single bytes works because UTF-8 uses no byte below 0x80 inside a longer
    // sequence, so a '\n' here is a real line end.
    for (char c : platform::format::wideToUtf8(text)) {
        if (c == '\n')
            bytes += '\r';
        bytes += c;
    }
    return bytes;
}

bool WriteLegacyCalibrationDataFile(const std::filesystem::path& path, const CalibrationSheet& sheet,
                                    const std::wstring& instrumentName, const std::wstring& instrumentSerial,
                                    const std::wstring& tubeSerial) {
    const std::string bytes = CalibrationDataFileBytes(sheet, instrumentName, instrumentSerial, tubeSerial);
    std::filesystem::path temporary = path;
    temporary += L".tmp";
    {
        // Binary mode, since the bytes already hold CR LF and a text stream could add a second CR.
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (!file)
            return false;
        file.write(bytes.data(), std::streamsize(bytes.size()));
        // Closed by hand so that an error in the last flush shows up in fail() before the rename.
        file.close();
        if (file.fail()) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code error;
    // The temporary file lies in the target's folder, so the rename need not cross file systems.
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}

} // namespace LX_41
