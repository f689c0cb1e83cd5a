/*
 * Turns stored tube calibration records into the texts shown and exported for them. A record key
 * is split at its last colon into tube serial and temperature, which also give the proposed export
 * name. The writer builds the whole text in memory, grouped by bulb, converts it to UTF-8 and only
 * then opens the file. Sample dates go through FormatUserTime and so follow the user's language.
 */
#include "kincoregui/print/CalibrationDataFile.h"

#include "kincore/TlxCalArchiveData.h"
#include "kincore/TlxCalDataArchiveFilter.h"
#include "platform/system/Format.h"
#include "platform/system/Resources.h"
#include "platform/system/UserNumbers.h"
#include "platform/ui/UserLanguage.h"

#include <QDateTime>

#include <boost/date_time/posix_time/posix_time.hpp>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iomanip>
#include <locale>
#include <sstream>

namespace KV_COMMONGUI {

namespace {

// The user's locale for dates, as the environment names it; classic when none is named or installed.
std::locale userDateLocale() {
    // The first variable that is set and not empty decides alone: when its locale cannot be built,
    // the later ones are not tried.
    for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* name = std::getenv(variable);
        if (name && *name) {
            try {
                return std::locale(name);
            } catch (const std::runtime_error&) {
                return std::locale::classic();
            }
        }
    }
    return std::locale::classic();
}

// Characters Windows and this system refuse in a file name (besides control characters).
bool allowedInFileName(wchar_t c) {
    return c >= 0x20 && std::wstring_view(L"<>:\"/\\|?*").find(c) == std::wstring_view::npos;
}

} // namespace

CalibrationKeyParts ParseCalibrationKey(const std::wstring& key, const KV_COMMON::TlxCalDataArchiveFilter& filter) {
    CalibrationKeyParts parts;
    // The last colon is the one before the temperature; the older key form has another between
    // group and address.
    const std::size_t colon = key.rfind(L':');
    if (colon == std::wstring::npos)
        return parts;
    const std::size_t dot = key.find(L'.', colon);
    // The count reaches two characters past the dot, so a type suffix is cut off: in
    // "A-7:40.00.XCAL" the colon is at 3 and the dot at 6, which gives 5 characters, "40.00".
    parts.temperature = key.substr(colon + 1, dot == std::wstring::npos ? std::wstring::npos : dot - colon + 2);

    const std::wstring current = filter.instrumentID + L"-";
    const std::wstring older = filter.groupName + L":" + std::wstring(1, filter.address) + L"-";
    // An empty instrument ID would leave a bare "-" as prefix, so it is not tried. The older
    // prefix must end by the last colon, or the length would wrap below zero: "G:1-40.00" has its
    // last colon at 1 but a prefix of 4.
    if (!filter.instrumentID.empty() && key.starts_with(current))
        parts.tube = key.substr(current.size(), colon - current.size());
    else if (key.starts_with(older) && older.size() <= colon)
        parts.tube = key.substr(older.size(), colon - older.size());
    return parts;
}

std::filesystem::path DefaultCalibrationDataPath(const std::wstring& folder, const std::wstring& key,
                                                 const KV_COMMON::TlxCalDataArchiveFilter& filter) {
    const std::size_t colon = key.rfind(L':');
    // The last colon is kept here and becomes '_' below, so "A-7:40.00" with type "X" gives
    // "A-7_40.00.XCAL". Only the name is changed, so the folder keeps its separators.
    std::wstring name = key.substr(0, colon == std::wstring::npos ? 0 : colon + 1) +
                        ParseCalibrationKey(key, filter).temperature + L"." + filter.instrumentType + L"CAL";
    for (wchar_t& c : name)
        if (!allowedInFileName(c))
            c = L'_';
    return std::filesystem::path(folder) / name;
}

double CalibrationKeyTemperature(const std::wstring& text) {
    std::wistringstream in(text);
    in.imbue(std::locale::classic());
    double value = 0.0;
    // On overflow the stream fails after storing the largest double, so 0.0 is returned explicitly
    // instead of value.
    if (!(in >> value))
        return 0.0;
    return value;
}

std::wstring CalibrationTimeText(const boost::posix_time::ptime& time) {
    return boost::posix_time::to_simple_wstring(time);
}

std::wstring CalibrationSampleDate(const boost::posix_time::ptime& time) {
    // to_tm throws for the special times, so they are answered first.
    if (time.is_special())
        return L"Invalid DateTime";
    return FormatUserTime(boost::posix_time::to_tm(time), L"%x");
}

std::wstring FormatUserTime(const std::tm& time, const wchar_t* format) {
    const std::wstring_view wanted(format);
    // Only formats made of these conversions and spaces are handled here; one such as "%H:%M" goes
    // to put_time whatever the language.
    if (platform::resources::currentLanguage() != "en" && wanted.find_first_not_of(L"%xXc ") == std::wstring_view::npos) {
        // A user of another language reads the date in it, whatever locales the system has installed:
        // the day as that language writes it short, the time in 24 hours.
        const QLocale locale = platform::ui::userLanguageLocale();
        const QDate day(time.tm_year + 1900, time.tm_mon + 1, time.tm_mday);
        const QTime clock(time.tm_hour, time.tm_min, time.tm_sec);
        std::wstring text;
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            if (wanted[i] != L'%' || i + 1 == wanted.size()) {
                text += wanted[i];
                continue;
            }
            const wchar_t conversion = wanted[++i];
            // "%c" passes all three tests in turn: day, space, time.
            if (conversion == L'x' || conversion == L'c')
                text += locale.toString(day, QLocale::ShortFormat).toStdWString();
            if (conversion == L'c')
                text += L' ';
            if (conversion == L'X' || conversion == L'c')
                text += clock.toString(QStringLiteral("HH:mm:ss")).toStdWString();
        }
        return text;
    }
    std::wostringstream out;
    out.imbue(userDateLocale());
    out << std::put_time(&time, format);
    return out.str();
}

KV_COMMON::KVTubeConstants BulbConstants(const KV_COMMON::TlxCalArchiveData& record, std::size_t bulb) {
    return bulb < record.tubeConstants.size() ? record.tubeConstants[bulb] : KV_COMMON::KVTubeConstants{};
}

bool WriteCalibrationDataFile(const KV_COMMON::TlxCalArchiveData& record, const std::filesystem::path& path) {
    namespace fmt = platform::format;
    const std::locale classic = std::locale::classic();
    const KV_COMMON::TlxCalDataArchiveFilter identity = record.identity();

    std::wstring text;
    text += fmt::formatW(classic, L"Instr S/N: %s\n", identity.instrumentID);
    text += fmt::formatW(classic, L"Tube S/N: %s\n", identity.tubeID);
    text += platform::numbers::toUserText(L"Bath Temp: %.2f \u00B0C\n", record.bathTemperature);
    text += L"Cal Date: " + CalibrationTimeText(record.calibrationDate) + L"\n";
    text += L"Bulb #|C Constant|E Constant|Sample Name|Known KV|Calculated KV|KV % Difference|Average Efflux|"
            L"Efflux % Diff|TimeStamp\n";
    // Bulbs form the outer loop, so rows come out by bulb whatever the order of the samples, and
    // in sample order within a bulb. Runs with a bulbIndex of 3 or more are not written.
    for (std::size_t bulb = 0; bulb < 3; ++bulb) {
        const KV_COMMON::KVTubeConstants constants = BulbConstants(record, bulb);
        for (const KV_COMMON::TlxCalSampleData& run : record.samples) {
            if (run.bulbIndex != bulb)
                continue;
            text += fmt::formatW(classic, L"%d|%.5f|%.5f|%s|%.2f cSt|%.2f cSt|%.2f|%.2f s|%.2f", int(bulb + 1),
                                 constants.C, constants.E, run.sampleName, run.knownKV, run.calculatedKV,
                                 run.kvPercentDiff, run.averageEfflux, run.effluxPercentDiff);
            text += L"|" + CalibrationSampleDate(run.timeStamp) + L"\n";
        }
    }
    text += L"\n\n";

    std::string bytes;
    // The file is opened as binary, so the CR has to be added here. Going byte by byte works
    // because UTF-8 never uses the line feed byte inside a longer character.
    for (char c : fmt::wideToUtf8(text)) {
        if (c == '\n')
            bytes += '\r';
        bytes += c;
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
        return false;
    file.write(bytes.data(), std::streamsize(bytes.size()));
    // Buffered bytes may fail only when they are flushed, so the file is closed before its state
    // is read.
    file.close();
    return !file.fail();
}

} // namespace KV_COMMONGUI
