/*
 * Prints an instrument's settings: one general page, then a page for each tube. edit asks for a
 * printer and brackets Print with StartDoc and EndDoc; Print brackets each page with StartPage and
 * EndPage and draws header, body and footer in between. The body methods place rows by hand in
 * hundredths of an inch, y running negative downwards, so a step of -20 is one row. The two form
 * structs switch the rows that differ between builds. The instrument's data is shared, so its
 * fields are read under its lock.
 */
#include "legacygui/print/CPrintConfigAction.h"

#include "kincoregui/print/KVPrintDialog.h"
#include "legacy/actions/CTrayViscometer.h"
#include "legacygui/ModuleResources.h"
#include "legacygui/print/SettingsPrint.h"
#include "platform/system/Format.h"
#include "platform/ui/CDC.h"

#include <cfenv>
#include <vector>

namespace LX_41 {

namespace ui = platform::ui;
using namespace settingsprint;

namespace {

constexpr unsigned kDescription = 614, kNo = 810, kYes = 811;
// The days and samples strings are formats that take a count; the third is the lead-in placed
// before the first part.
constexpr unsigned kDays = 861, kSamples = 862, kAfter = 863;
// The units, in the user's language: seconds, minutes, and the constants' cSt/s and cSt·s².
constexpr unsigned kSeconds = 940, kMinutes = 941, kUnitC = 943, kUnitE = 944;

} // namespace

// Builds the parts in print order and joins them. With both prompts set, the days part comes first
// and the samples part follows " / "; samplesFirst swaps the two.
std::wstring CheckStandardText(const ViscometerDataFields& data, const std::wstring& no, bool samplesFirst) {
    // Past this return at least one part exists, which parts.front() below depends on.
    if (!data.promptBySamples && !data.promptByDays)
        return no;
    // Each part carries its own count: days with the days, samples with the samples.
    std::vector<std::wstring> parts;
    if (data.promptByDays)
        parts.push_back(Classic(ModuleString(kDays), data.checkStandardDays));
    // Inserting at the beginning puts samples ahead of a days part already there. With no days
    // part, beginning and end are the same place and the flag changes nothing.
    if (data.promptBySamples)
        parts.insert(samplesFirst ? parts.begin() : parts.end(), Classic(ModuleString(kSamples), data.checkStandardSamples));
    std::wstring text = ModuleString(kAfter) + parts.front();
    if (parts.size() > 1)
        text += L" / " + parts.back();
    return text;
}

CPrintConfigAction::CPrintConfigAction(CTrayViscometer& instrument, GeneralPageForm form, TubePageForm tubeForm)
    : CBaseAction(instrument, kDescription), m_form(form), m_tubeForm(tubeForm), m_yes(ModuleString(kYes)),
      m_no(ModuleString(kNo)) {}

bool CPrintConfigAction::edit() {
    // Held from before the dialog opens until printing ends, so a thread waiting for this action
    // also waits for the user's answer.
    std::lock_guard lock(*this);
    KV_COMMONGUI::KVPrintDialog dialog;
    if (dialog.DoModal() != ui::IDOK)
        return false;
    std::unique_ptr<ui::CDC> dc = dialog.CreatePrinterDC();
    if (!dc)
        return false;
    // A printer or file that cannot be opened tells the user so itself: nothing was printed.
    if (dc->StartDoc(L"Test Page") <= 0)
        return false;
    Print(*dc);
    dc->EndDoc();
    // A printer driver may leave floating-point exceptions unmasked or flags raised.
    std::feclearexcept(FE_ALL_EXCEPT);
    // Clearing the flags leaves masks and rounding mode as they are; the default environment
    // resets those as well.
    std::fesetenv(FE_DFL_ENV);
    return true;
}

void CPrintConfigAction::Print(ui::CDC& dc) {
    // Labels are looked up while the rows are drawn, so the scope has to last for all pages.
    ModuleResourceScope resources;
    dc.StartPage();
    PrintPageHeader(dc);
    PrintGeneralSettings(dc);
    PrintPageFooter(dc);
    dc.EndPage();
    std::size_t tubes = 0;
    {
        std::lock_guard lock(Instrument().Data());
        // The stored count is clamped to the array: -1 gives no tube pages, and a count above the
        // array's size gives one page per array element. The lock is dropped before any drawing.
        tubes = std::min<std::size_t>(std::size_t(std::max(0, Instrument().Data().tubeCount)),
                                      Instrument().Data().tubes.size());
    }
    for (std::size_t tube = 0; tube < tubes; ++tube) {
        dc.StartPage();
        PrintPageHeader(dc);
        PrintTubeSettings(dc, tube);
        PrintPageFooter(dc);
        dc.EndPage();
    }
}

void CPrintConfigAction::PrintPageHeader(ui::CDC& dc) { PageHeader(dc, ModuleString(850), Instrument().getDisplayName()); }

void CPrintConfigAction::PrintPageFooter(ui::CDC& dc) { PageFooter(dc); }

void CPrintConfigAction::PrintGeneralSettings(ui::CDC& dc) {
    SavedDC saved(dc);
    dc.SetMapMode(ui::MM_LOENGLISH);
    Rows rows(dc, ModuleString);
    const ViscometerData& data = Instrument().Data();
    // Held while the whole page is drawn, because the rows read the fields straight from the
    // shared record.
    std::lock_guard lock(data);
    auto yesNo = [&](int value) { return value ? m_yes : m_no; };
    rows.title(ModuleString(851));
    rows.row(-160, 866, data.settingsName);
    rows.row(-180, 852, data.name);
    rows.row(-200, 853, data.serialNumber);
    rows.row(-220, 855, Classic(L"%d", data.samplesPerTray));
    rows.row(-240, 856, yesNo(data.dualSolvent));
    // From here positions depend on the optional row. With it the check-standard row lands at -280
    // and the firmware at -300; without it they move up to -260 and -280.
    int y = -260;
    if (m_form.synchronousWashRow) {
        rows.row(y, 860, yesNo(data.synchronousWashOnly));
        y -= 20;
    }
    rows.row(y, 864, CheckStandardText(data, m_no, m_form.samplesFirst));
    rows.row(y - 20, 865, data.firmwareVersion);
}

// Draws one tube's page from a copy of its settings, so the data lock is not held during drawing.
// The index counts from zero and must be below the array's size, which Print ensures; the title
// shows it plus one.
void CPrintConfigAction::PrintTubeSettings(ui::CDC& dc, std::size_t index) {
    SavedDC saved(dc);
    dc.SetMapMode(ui::MM_LOENGLISH);
    Rows rows(dc, ModuleString);
    const ViscometerSettings tube = Instrument().Data().tubes[index]; // a copy, taken under its own lock
    bool dualSolvent = false;
    {
        std::lock_guard lock(Instrument().Data());
        dualSolvent = Instrument().Data().dualSolvent != 0;
    }
    auto yesNo = [&](int value) { return value ? m_yes : m_no; };
    const std::wstring secondsUnit = ModuleString(kSeconds);
    const auto seconds = [&](const wchar_t* format, auto value) { return Classic(format, value) + L' ' + secondsUnit; };
    const DropCriteria& drop = tube.drop;
    rows.title(Classic(ModuleString(870), int(index + 1)));
    rows.row(-160, 871, ModuleString(tube.fastRun ? 872 : 873));
    rows.row(-180, 912, yesNo(tube.wetTube));
    rows.row(-200, 874, tube.name);
    rows.row(-220, 875, Classic(L"%d", drop.maxDeterminations));
    rows.row(-240, 897, Classic(L"%d", drop.requiredDeterminations));
    // Modes 0 and 1 have their own words; every other value prints string 877.
    rows.row(-260, 880, ModuleString(drop.mode == 0 ? 878 : drop.mode == 1 ? 879 : 877));
    rows.row(-280, 876, Classic(L"%.2f", drop.maxPercentDifference));
    rows.row(-300, 902, Classic(L"%.2f", drop.maxAbsoluteDifference));
    // Percent alone gives 907 and absolute alone 908. Both give 909, extended by 910 when
    // useGreater is set; that flag has no effect otherwise. With neither, the text stays empty.
    std::wstring rule;
    if (drop.usePercent)
        rule = drop.useAbsolute ? ModuleString(909) + (drop.useGreater ? ModuleString(910) : L"") : ModuleString(907);
    else if (drop.useAbsolute)
        rule = ModuleString(908);
    // Label 0 makes Rows::row draw the value alone, so the rule appears in the value column
    // without a label.
    rows.row(-320, 0, rule);
    rows.row(-340, 881, seconds(L"%d", int(tube.solventFill)));
    rows.row(-360, 882, seconds(L"%d", int(tube.solventSoak)));
    rows.row(-380, 883, seconds(L"%d", int(tube.solventFlush)));
    rows.row(-400, 884, seconds(L"%d", int(tube.finalDry)));
    // Two more rows follow for a dual-solvent instrument, so the rows after them start at -460
    // instead of -420.
    int top = -420;
    if (dualSolvent) {
        // The selection is read as bits, 1 for the first row and 2 for the second: 3 prints yes
        // twice, 2 prints no and then yes.
        rows.row(top, 903, yesNo(tube.solventSelection & 1));
        rows.row(top - 20, 904, yesNo(tube.solventSelection & 2));
        top -= 40;
    }
    rows.row(top, 886, yesNo(tube.autoRinses));
    rows.row(top - 20, 887, seconds(L"%d", int(tube.maxBulb1Fill)));
    rows.row(top - 40, 888, seconds(L"%.1f", tube.minBulb1Select));
    rows.row(top - 60, 889, seconds(L"%.1f", tube.minBulb2Fill));
    rows.row(top - 80, 890, seconds(L"%d", int(tube.maxBulbEmpty)));
    rows.row(top - 100, 891, seconds(L"%d", int(tube.maxTubeEmpty)));
    // The tables hang from the last row above: z is -520, or -560 with the solvent rows.
    const int z = top - 100;

    // A fast-run tube fills two columns, any other three. Headings and rows both use this count,
    // so they stay aligned.
    const int bulbs = tube.fastRun ? 2 : 3;
    // The heading strings must have consecutive ids, 892 to 894 for three bulbs.
    auto headings = [&](int headingTop) {
        std::vector<std::wstring> texts;
        for (int bulb = 0; bulb < bulbs; ++bulb)
            texts.push_back(ModuleString(unsigned(892 + bulb)));
        rows.tableHeadings(headingTop, texts);
    };
    // Calls value once per bulb with its zero-based index and hands the texts to Rows in column
    // order.
    auto tableRow = [&](int rowTop, unsigned label, auto value) {
        std::vector<std::wstring> values;
        for (int bulb = 0; bulb < bulbs; ++bulb)
            values.push_back(value(std::size_t(bulb)));
        rows.tableRow(rowTop, label, values);
    };
    headings(z - 80);
    tableRow(z - 100, 895, [&](std::size_t b) { return Classic(L"%d", int(tube.rinseA[b])); });
    tableRow(z - 120, 896, [&](std::size_t b) { return Classic(L"%d", int(tube.rinseB[b])); });
    // The temperature is held in Celsius whichever unit is shown: 40 prints as 40.00 °C or as
    // 104.00 °F.
    const std::wstring temperature = tube.celsius ? Classic(L"%.2f \u00B0C", tube.targetTemperature)
                                                  : Classic(L"%.2f \u00B0F", tube.targetTemperature * 1.8 + 32.0);
    rows.boldText(ModuleString(898) + temperature + L")", 100, z - 160, 750, z - 180);
    headings(z - 200);
    const std::wstring unitC = ModuleString(kUnitC), unitE = ModuleString(kUnitE);
    tableRow(z - 220, 899, [&](std::size_t b) { return Classic(L"%.4f ", tube.c[b]) + unitC; });
    tableRow(z - 240, 900, [&](std::size_t b) { return Classic(L"%.4f ", tube.e[b]) + unitE; });
    // The soak row sits at z - 280 below the over-draw row, or takes that row's place at z - 260
    // when it is left out.
    int soakTop = z - 260;
    if (m_tubeForm.overDrawRow) {
        tableRow(soakTop, 911, [&](std::size_t b) { return seconds(L"%d", int(tube.overDraw[b])); });
        soakTop -= 20;
    }
    // Only the unit word changes; the number prints as stored, with no conversion. When
    // soakUnitWord is set, 0 means seconds, 1 minutes, and any other unit prints no word.
    std::wstring unit = secondsUnit;
    if (m_tubeForm.soakUnitWord)
        unit = tube.soakUnits == 0 ? secondsUnit : tube.soakUnits == 1 ? ModuleString(kMinutes) : L"";
    tableRow(soakTop, 901, [&](std::size_t b) { return Classic(L"%d %s", int(tube.soak[b]), unit); });
}

} // namespace LX_41
