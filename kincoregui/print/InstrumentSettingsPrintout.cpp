/*
 * Draws the instrument settings as a paged document on a device context. print() opens the
 * document and writes the instrument page, the trays and the chosen methods; their pages begin
 * with startPage, take line positions from nextLine and finish with endPage. m_y holds the top of
 * the next free line, while m_title and m_titleRight are kept so that nextLine can open a
 * continuation page. Drawing code saves the context before selecting fonts and restores it
 * afterwards.
 */
#include "kincoregui/print/InstrumentSettingsPrintout.h"

#include "framework/IConfigParameter.h"
#include "framework/IConfigurable.h"
#include "framework/IConvertibleParameter.h"
#include "framework/ItemDescription.h"
#include "kincore/IKinematicInstrument.h"
#include "kincore/ITestMethod.h"
#include "kincoregui/print/CalibrationDataFile.h"
#include "kincoregui/GuiResources.h"
#include "platform/system/Format.h"
#include "platform/system/UserNumbers.h"
#include "platform/ui/CDC.h"

#include <chrono>

namespace KV_COMMONGUI {

namespace {

namespace ui = platform::ui;

constexpr ORVANTA_CMN::UserAccessLevel kPrintedLevel = ORVANTA_CMN::UserAccessLevel3;
constexpr ORVANTA_CMN::UserAccessLevel kMethodPrintedLevel = ORVANTA_CMN::UserAccessLevel2;
// Index passed for the instrument's own parameters; trays pass their number, counted from 0,
// instead.
constexpr std::uint8_t kInstrumentLevel = 255;
constexpr ui::UINT kTextFormat = ui::DT_SINGLELINE | ui::DT_BOTTOM;
constexpr int kLineHeight = 20;
// Tops run from -160 to -940 in steps of 20, which makes 40 lines a page; the last one ends at
// -960, above the footer.
constexpr int kFirstLine = -160;
// The lowest top a line may have: the footer begins at -980.
constexpr int kLastLine = -940;

void arial(ui::CFont& font, int height, bool bold) {
    // TrueType precision, variable pitch, Swiss family.
    font.CreateFont(height, 0, 0, 0, bold ? ui::FW_BOLD : ui::FW_NORMAL, false, false, false, 0, 4, 0, 0, 0x22,
                    L"Arial");
}

void drawText(ui::CDC& dc, const std::wstring& text, int left, int top, int right, int bottom, ui::UINT format = kTextFormat) {
    ui::CRect rect(left, top, right, bottom);
    dc.DrawText(text, &rect, format);
}

std::tm localNow() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm parts{};
    localtime_r(&now, &parts);
    return parts;
}

} // namespace

std::uint8_t CountTubes(const KV_COMMON::IKinematicInstrument& driver) {
    unsigned tubes = 0;
    for (std::uint8_t bath = 0; bath < driver.numBaths(); ++bath)
        tubes += driver.numTubesInBath(bath);
    // The sum is narrowed to 8 bits, so the baths together must not hold more than 255 tubes.
    return std::uint8_t(tubes);
}

InstrumentSettingsPrintout::InstrumentSettingsPrintout(ui::CDC& dc, const KV_COMMON::IKinematicInstrument& driver,
                                                       std::wstring model)
    : printTime(localNow()), m_dc(dc), m_driver(driver), m_model(std::move(model)) {}

void InstrumentSettingsPrintout::print(const std::vector<MethodToPrint>& methods) {
    m_dc.StartDoc(L"Test Page");
    PrintInstrument();
    // Trays are numbered through all baths: two baths of two tubes give trays 0 to 3.
    for (std::uint8_t tray = 0; tray < CountTubes(m_driver); ++tray)
        PrintTray(tray);
    for (const MethodToPrint& chosen : methods)
        PrintMethod(chosen.method, chosen.tube);
    m_dc.EndDoc();
}

void InstrumentSettingsPrintout::startPage(const std::wstring& title, int titleRight) {
    m_title = title;
    m_titleRight = titleRight;
    m_dc.StartPage();
    // Coordinates count in hundredths of an inch with y growing upwards, so the mode is set before
    // the first drawing and positions down the sheet are negative.
    m_dc.SetMapMode(ui::MM_LOENGLISH);
    PrintHeader();
    const int saved = m_dc.SaveDC();
    ui::CFont font;
    arial(font, 16, false);
    m_dc.SelectObject(&font);
    drawText(m_dc, m_title, COL1A, -120, m_titleRight, -140);
    // Restoring puts the earlier font back before the local font object is destroyed, as a
    // selected font must not be deleted.
    m_dc.RestoreDC(saved);
    m_y = kFirstLine;
}

void InstrumentSettingsPrintout::endPage() {
    PrintFooter();
    m_dc.EndPage();
}

// The break comes only when another line is asked for, so a list of exactly 40 lines leaves no
// empty page behind: the 40th finds m_y at -940 and is placed, the 41st finds -960 and starts a
// page.
int InstrumentSettingsPrintout::nextLine() {
    if (m_y < kLastLine) {
        endPage();
        // The arguments are the very members startPage assigns to; assigning a string to itself
        // leaves it unchanged.
        startPage(m_title, m_titleRight);
    }
    const int y = m_y;
    m_y -= kLineHeight;
    return y;
}

void InstrumentSettingsPrintout::PrintHeader() {
    const int saved = m_dc.SaveDC();
    ui::CFont normal;
    ui::CFont bold;
    arial(normal, 20, false);
    arial(bold, 20, true);
    m_dc.SelectObject(&normal);
    drawText(m_dc, guiString(39000), COL1A, -50, COL2B, -90);
    m_dc.SelectObject(&bold);
    drawText(m_dc, m_model, COL3A, -50, COL3B, -90);
    m_dc.RestoreDC(saved);
}

void InstrumentSettingsPrintout::PrintFooter() {
    const int saved = m_dc.SaveDC();
    ui::CFont font;
    arial(font, 16, false);
    m_dc.SelectObject(&font);
    drawText(m_dc, FormatUserTime(printTime, L"%c"), COL5A, -980, COL6B, -1020, kTextFormat | ui::DT_RIGHT);
    m_dc.RestoreDC(saved);
}

void InstrumentSettingsPrintout::printParameterLine(const ORVANTA_CMN::IConfigurable& owner, const std::wstring& key,
                                                    std::uint8_t index, const std::wstring& label) {
    const std::shared_ptr<ORVANTA_CMN::IConfigParameter> parameter = owner.getConfigParameter(key, index);
    // Leaving before nextLine keeps an absent parameter from using up a line.
    if (!parameter)
        return;
    const auto* convertible = dynamic_cast<const ORVANTA_CMN::IConvertibleParameter*>(parameter.get());
    const std::wstring value = convertible ? convertible->toString(true, parameter->format())
                                           : parameter->toString(parameter->format());
    // Must come before SaveDC: it may end the page and start another, which has to happen outside
    // the save and restore pair.
    const int y = nextLine();
    const int saved = m_dc.SaveDC();
    ui::CFont normal;
    ui::CFont bold;
    arial(normal, 16, false);
    arial(bold, 16, true);
    m_dc.SelectObject(&normal);
    drawText(m_dc, label, COL2A, y, COL2B, y - kLineHeight);
    m_dc.SelectObject(&bold);
    drawText(m_dc, value, COL3A, y, COL3B, y - kLineHeight);
    m_dc.RestoreDC(saved);
}

void InstrumentSettingsPrintout::PrintInstrument() {
    startPage(guiString(39001), COL2B);
    std::vector<std::wstring> groups;
    m_driver.classifications(groups);
    for (const std::wstring& group : groups) {
        std::vector<ORVANTA_CMN::ItemDescription> items;
        m_driver.configParameters(items, group, kPrintedLevel, 0);
        for (const ORVANTA_CMN::ItemDescription& item : items)
            printParameterLine(m_driver, item.key, kInstrumentLevel, item.label);
    }
    endPage();
}

void InstrumentSettingsPrintout::PrintTray(std::uint8_t tray) {
    startPage(platform::numbers::toUserText(guiString(39002), int(tray) + 1), COL2B);
    std::vector<std::wstring> groups;
    m_driver.classifications(groups);
    for (const std::wstring& group : groups) {
        std::vector<ORVANTA_CMN::ItemDescription> items;
        m_driver.configParameters(items, group, kPrintedLevel, 0);
        bool headed = false;
        for (const ORVANTA_CMN::ItemDescription& item : items) {
            // The item query does not name the tray, so items without a parameter for this tray
            // are skipped here. The group heading waits for the first item that has one, so no
            // group is headed without a line to follow.
            if (!m_driver.getConfigParameter(item.key, tray))
                continue;
            if (!headed) {
                const int y = nextLine();
                const int saved = m_dc.SaveDC();
                ui::CFont font;
                arial(font, 16, false);
                m_dc.SelectObject(&font);
                drawText(m_dc, group, COL1A, y, COL2B, y - kLineHeight);
                m_dc.RestoreDC(saved);
                headed = true;
            }
            printParameterLine(m_driver, item.key, tray, item.label);
        }
    }
    endPage();
}

void InstrumentSettingsPrintout::PrintMethod(const ORVANTA_CMN::ActionDescription& description, std::uint8_t tube) {
    // The shared pointer keeps the copy alive while the plain pointer below is used. The cast also
    // yields null for an empty copy, so a method that cannot be had prints nothing.
    const std::shared_ptr<KV_COMMON::ITestMethod> copy = m_driver.getTestMethodCopy(description, tube);
    const auto* method = dynamic_cast<const ORVANTA_CMN::IConfigurable*>(copy.get());
    if (!method)
        return;
    std::vector<std::wstring> groups;
    method->classifications(groups);
    for (const std::wstring& group : groups) {
        startPage(platform::numbers::toUserText(guiString(39003), description.displayName, group, int(tube) + 1),
                  COL3B);
        std::vector<ORVANTA_CMN::ItemDescription> items;
        method->configParameters(items, group, kMethodPrintedLevel, 0);
        for (const ORVANTA_CMN::ItemDescription& item : items)
            printParameterLine(*method, item.key, 0, item.label);
        endPage();
    }
}

} // namespace KV_COMMONGUI
