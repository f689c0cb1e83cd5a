/*
 * Draws the settings report row by row on a printer's device context. PrintMiniLXSettings asks for
 * the printer and opens the document, then Print brackets each page with StartPage and EndPage and
 * puts the header, the body and the footer on it. Each body copies what it needs under the
 * record's lock and draws from the copy, so the lock is not held while printing. Most rows have
 * fixed positions; the per-bulb block at the end moves its own position down, as its rows depend
 * on the model.
 */
#include "minilxgui/config/CSettingsReport.h"

#include "kincoregui/config/CConfigView.h"
#include "kincoregui/print/KVPrintDialog.h"
#include "minilx/driver/C_Viscometer.h"
#include "legacygui/print/SettingsPrint.h"
#include "minilxgui/ModuleResources.h"
#include "minilxgui/config/CAdvCfgVw.h"
#include "platform/system/Format.h"
#include "platform/ui/CDC.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace MINI_LX {

namespace ui = platform::ui;
using LX_41::settingsprint::Classic;

namespace {

constexpr unsigned kNo = 810, kYes = 811, kTitle = 850;
// The row under the absolute difference: which differences the determinations are held to.
constexpr unsigned kDifferencesUsed = 931;
// The tube empty time is a share of the drain time measured on the bulb.
constexpr unsigned kShareOfDrainTime = 932;
// Vent drain on no bulb, and on a model without vent drain.
constexpr unsigned kNoBulb = 933, kNotApplicable = 918;
// The units, in the user's language.
constexpr unsigned kSeconds = 940, kMinutes = 941, kHours = 942, kUnitC = 943, kUnitE = 944;
// Firmware from which the overdraw is a percentage rather than half-seconds.
constexpr int kOverdrawPercentFirmware = 233;

// The device context as the body found it, and the body's rows: labels normal, values bold.
class Body : public LX_41::settingsprint::Rows {
public:
    // m_saved is built before the map mode changes, so it keeps the caller's state. In this mode y
    // grows upwards, so a row at -160 lies 1.6 inches below the origin.
    explicit Body(ui::CDC& dc) : Rows(dc, ModuleString), m_saved(dc) { dc.SetMapMode(ui::MM_LOENGLISH); }

    void heading(unsigned text) { title(ModuleString(text)); }
    // A row of the two-column block: the label, bulb 1's value and bulb 2's (none when empty).
    void pair(int top, unsigned label, const std::wstring& bulb1, const std::wstring& bulb2) {
        tableRow(top, label, {bulb1, bulb2});
    }
    void columnHeadings(int top) { tableHeadings(top, {ModuleString(903), ModuleString(904)}); }

private:
    LX_41::settingsprint::SavedDC m_saved;
};

// Codes other than 1 and 2 read as seconds, so an unexpected code still prints a unit.
std::wstring SoakUnit(int code) { return ModuleString(code == 1 ? kMinutes : code == 2 ? kHours : kSeconds); }
// A number of seconds (format: the number's) with its unit.
std::wstring Seconds(const wchar_t* format, auto value) { return Classic(format, value) + L' ' + ModuleString(kSeconds); }

} // namespace

CSettingsReport::CSettingsReport(C_Viscometer& instrument)
    : m_instrument(instrument), m_yes(ModuleString(kYes)), m_no(ModuleString(kNo)) {}

void CSettingsReport::Print(ui::CDC& dc) {
    // Taken here as well as in PrintMiniLXSettings, because Print is public and can be called
    // without it.
    ModuleResourceScope resources;
    dc.StartPage();
    PrintHeader(dc);
    PrintInstrumentSettings(dc);
    PrintFooter(dc);
    dc.EndPage();
    // A trayCount of 0 or less gives the instrument page alone; 1 or 12 gives one tray page after
    // it.
    int tubes = 0;
    {
        std::lock_guard lock(m_instrument.Data());
        // The record holds one tube, whatever count it says.
        tubes = std::clamp(m_instrument.Data().trayCount, 0, 1);
    }
    for (int tube = 0; tube < tubes; ++tube) {
        dc.StartPage();
        PrintHeader(dc);
        PrintTraySettings(dc, tube);
        PrintFooter(dc);
        dc.EndPage();
    }
}

void CSettingsReport::PrintHeader(ui::CDC& dc) {
    LX_41::settingsprint::PageHeader(dc, ModuleString(kTitle), m_instrument.getDisplayName());
}

void CSettingsReport::PrintFooter(ui::CDC& dc) { LX_41::settingsprint::PageFooter(dc); }

void CSettingsReport::PrintInstrumentSettings(ui::CDC& dc) {
    Body body(dc);
    ViscometerDataFields data;
    {
        std::lock_guard lock(m_instrument.Data());
        data = m_instrument.Data();
    }
    const auto yesNo = [&](bool value) { return value ? m_yes : m_no; };
    // Stays "no" when neither reminder is on. With both on, the days text and the samples text are
    // joined by a slash; with one on, only its own text follows the prefix.
    std::wstring check = m_no;
    if (data.checkByCount || data.checkByDate) {
        const std::wstring days = Classic(ModuleString(861), data.checkDays);
        const std::wstring samples = Classic(ModuleString(862), data.checkInterval);
        check = ModuleString(863) + (data.checkByCount && data.checkByDate ? days + L" / " + samples
                                     : data.checkByDate                   ? days
                                                                           : samples);
    }
    body.heading(851);
    body.row(-160, 866, KV_COMMONGUI::CConfigView::ShownSettingsName(data.settingsName));
    body.row(-180, 852, data.name);
    body.row(-200, 853, data.serialNumber);
    body.row(-220, 855, Classic(L"%d", data.traySize));
    // The two lowest bits of flagsA are separate yes/no options: 0x02 prints no on this row and
    // yes on the next.
    body.row(-240, 856, yesNo(data.flagsA & 0x01));
    body.row(-260, 857, yesNo(data.flagsA & 0x02));
    body.row(-280, 864, check);
    body.row(-300, 865, data.firmwareVersion);
}

void CSettingsReport::PrintTraySettings(ui::CDC& dc, int) {
    Body body(dc);
    bool lowTemperature = false;
    ViscometerSettings copy;
    {
        // The model flag and the tube are copied under one lock, so the layout chosen below and
        // the values printed in it belong to the same moment.
        std::lock_guard lock(m_instrument.Data());
        lowTemperature = (m_instrument.Data().flagsA & C_Viscometer::kFlagALowTemperature) != 0;
        copy = m_instrument.Data().tube;
    }
    const int firmware = m_instrument.FirmwareHundredths();
    const bool ventDrain = CAdvSetup::VentDrainAvailable(MiniLXModel::Of(m_instrument));
    const ViscometerSettingsFields& s = copy;
    const auto seconds = [](int value) { return Seconds(L"%d", value); };

    body.heading(870);
    // The stored temperatures are in °C whatever the flag says; the flag only chooses how they are
    // printed.
    if (s.celsius) {
        body.row(-160, 898, Classic(L"%.2f", s.targetTemperature) + L" \u00B0C");
        body.row(-180, 914, Classic(L"%.2f", s.equilibrationTolerance) + L" \u00B0C");
    } else {
        // Rounded to 0.1 °F to hide the error of a value stored to 0.01 °C: 37.78 °C is 100.004 °F
        // and prints as 100.00.
        const double bath = std::round((s.targetTemperature * 1.8 + 32.0) * 10.0) / 10.0;
        body.row(-160, 898, Classic(L"%.2f", bath) + L" \u00B0F");
        // A tolerance is a difference of temperatures: it scales, it is not shifted.
        body.row(-180, 914, Classic(L"%.2f", s.equilibrationTolerance * 1.8) + L" \u00B0F");
    }
    // Low temperature is tested first, so on such a model the fast-run setting does not show in
    // this row.
    body.row(-220, 871, ModuleString(lowTemperature ? 913 : s.fastRun == 0 ? 873 : 872));
    body.row(-240, 912, s.wetTube ? m_yes : m_no);
    body.row(-260, 874, s.serialNumber);
    body.row(-280, 875, Classic(L"%d", s.drop.maxDeterminations));
    body.row(-300, 897, Classic(L"%d", s.drop.requiredDeterminations));
    body.row(-320, 880, ModuleString(s.drop.mode == 0 ? 878 : s.drop.mode == 1 ? 879 : 877));
    body.row(-340, 876, Classic(L"%.2f", s.drop.maxPercentDifference) + L" %");
    body.row(-360, 902, Seconds(L"%.2f", s.drop.maxAbsoluteDifference));
    // Stays empty when neither test is on. The "use greater" text is added only when both are on,
    // since it chooses between their two limits.
    std::wstring tests;
    if (s.drop.usePercentDifference && s.drop.useAbsoluteDifference)
        tests = ModuleString(909) + (s.drop.useGreater ? L" " + ModuleString(910) : std::wstring());
    else if (s.drop.usePercentDifference)
        tests = ModuleString(907);
    else if (s.drop.useAbsoluteDifference)
        tests = ModuleString(908);
    body.row(-380, kDifferencesUsed, tests);
    body.row(-400, 881, seconds(s.fillA));
    body.row(-420, 882, seconds(s.flushA));
    body.row(-440, 883, seconds(s.fillB));
    body.row(-460, 884, seconds(s.flushB));
    body.row(-480, 925, seconds(s.fillC));
    body.row(-500, 926, seconds(s.flushC));
    body.row(-520, 885, seconds(s.tipSoak));
    body.row(-540, 922, seconds(s.solventEmpty));
    body.row(-560, 886, seconds(s.airDry));
    body.row(-580, 894, seconds(s.cupEmpty));
    body.row(-600, 887, seconds(s.maxBulb1Fill));
    body.row(-620, 888, Seconds(L"%.1f", s.minBulb1Select));
    body.row(-640, 890, seconds(s.maxBulbEmpty));
    body.row(-660, 891, Classic(ModuleString(kShareOfDrainTime), int(s.maxTubeEmpty)));
    // The value is stored in tenths: 5 prints as 50 %.
    body.row(-680, 889, Classic(L"%d %%", int(s.pullPulseOn) * 10));
    body.row(-700, 915, seconds(s.ventDrainTime));
    // The model is asked first, so bits left in the record do not show where there is no vent
    // drain. Both bits are tested before either alone, otherwise 3 would print as bulb 1. Texts
    // 903 and 904 are also the bulbs' column headings.
    const unsigned drain = !ventDrain                       ? kNotApplicable
                           : (s.ventDrainBulbs & 3) == 3 ? 917
                           : (s.ventDrainBulbs & 1)      ? 903
                           : (s.ventDrainBulbs & 2)      ? 904
                                                         : kNoBulb;
    body.row(-720, 916, ModuleString(drain));

    // With two columns the headings take -800 and the values start at -820; a low-temperature page
    // has no headings and starts its values at -800.
    int top = -800;
    if (!lowTemperature) {
        body.columnHeadings(top);
        top = -820;
    }
    // Bulb 2's value, or none on a low-temperature model.
    const auto second = [&](const std::wstring& value) { return lowTemperature ? std::wstring() : value; };
    // Prints one row and moves top down by 20, so the order of the calls is the order on the page.
    // Both elements are formatted even when the second is then dropped, so values needs two of
    // them.
    const auto perBulb = [&](unsigned label, const auto& values, const wchar_t* format, const std::wstring& unit = {}) {
        const std::wstring after = unit.empty() ? std::wstring() : L' ' + unit;
        body.pair(top, label, Classic(format, values[0]) + after, second(Classic(format, values[1]) + after));
        top -= 20;
    };
    perBulb(895, std::array<int, 2>{s.rinseA[0], s.rinseA[1]}, L"%d");
    perBulb(896, std::array<int, 2>{s.rinseB[0], s.rinseB[1]}, L"%d");
    perBulb(927, std::array<int, 2>{s.rinseC[0], s.rinseC[1]}, L"%d");
    // Leaves one empty row between the rinse counts and the constants.
    top -= 20;
    perBulb(899, s.c, L"%.4f", ModuleString(kUnitC));
    perBulb(900, s.e, L"%.4f", ModuleString(kUnitE));
    // The same stored number has two meanings: 5 prints as 5 from firmware 233 on, and as 2.5
    // seconds before it. The row labels below change with it.
    const bool percent = firmware >= kOverdrawPercentFirmware;
    const auto overdraw = [&](int bulb) {
        return percent ? Classic(L"%d", int(s.overDraw[std::size_t(bulb)]))
                       : Seconds(L"%.1f", s.overDraw[std::size_t(bulb)] * 0.5);
    };
    // Here the two overdraw values get a row each, with their own labels, and the second column
    // stays empty.
    if (lowTemperature) {
        body.pair(top, percent ? 929 : 923, overdraw(0), {});
        top -= 20;
        body.pair(top, percent ? 930 : 924, overdraw(1), {});
        top -= 20;
        // The count is held to the three steps the record has room for, which also keeps the
        // labels within 919 to 921. A count of 2 prints steps 919 and 920.
        const int steps = std::clamp<int>(s.ltSoakCount, 0, 3);
        for (int step = 0; step < steps; ++step) {
            body.pair(top, unsigned(919 + step),
                      Classic(L"%d %s", s.ltSoakTime[std::size_t(step)], SoakUnit(s.ltSoakUnit[std::size_t(step)])), {});
            top -= 20;
        }
    } else {
        // Here the two overdraw values and the two soak times are bulb 1's and bulb 2's, side by
        // side. Both soak times share the one unit.
        body.pair(top, percent ? 928 : 911, overdraw(0), overdraw(1));
        top -= 20;
        body.pair(top, 901, Classic(L"%d %s", int(s.soak[0]), SoakUnit(s.soakUnit)),
                  Classic(L"%d %s", int(s.soak[1]), SoakUnit(s.soakUnit)));
    }
}

// True only after the document has been ended; a cancelled dialog, a missing device context or a
// document that does not start gives false before any page is drawn.
bool PrintMiniLXSettings(C_Viscometer& instrument) {
    ModuleResourceScope resources;
    KV_COMMONGUI::KVPrintDialog dialog;
    if (dialog.DoModal() != ui::IDOK)
        return false;
    std::unique_ptr<ui::CDC> dc = dialog.CreatePrinterDC();
    if (!dc)
        return false;
    // A printer or file that cannot be opened tells the user so itself: nothing was printed.
    if (dc->StartDoc(L"Test Page") <= 0)
        return false;
    // Print opens and closes only pages, so it has to run between StartDoc and EndDoc.
    CSettingsReport(instrument).Print(*dc);
    dc->EndDoc();
    return true;
}

} // namespace MINI_LX
