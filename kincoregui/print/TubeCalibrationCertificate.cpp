/*
 * Turns a calibration record into texts and draws them on one printed page.
 * PrintTubeCalibrationCertificate formats the record into CertificateTexts and hands them to
 * PrintCertificatePage, which can equally be called with texts from elsewhere. The drawing steps
 * run in a fixed order: the tables come first because their filled boxes would cover text drawn
 * earlier. The steps share one CertificatePage for scaling, and each restores the surface's state
 * through a DrawingStep, so fonts and colours don't carry over to the next.
 */
#include "kincoregui/print/TubeCalibrationCertificate.h"

#include "kincore/TlxCalArchiveData.h"
#include "kincoregui/GuiResources.h"
#include "kincoregui/print/CalibrationDataFile.h"
#include "platform/system/Format.h"
#include "platform/ui/CDC.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace KV_COMMONGUI {

namespace {

namespace ui = platform::ui;

constexpr ui::COLORREF kBlack = ui::RGB(0, 0, 0);
constexpr ui::COLORREF kWhite = ui::RGB(255, 255, 255);
constexpr ui::COLORREF kGrey = ui::RGB(230, 230, 230);
constexpr unsigned kAnsiCharset = 0;
constexpr unsigned kSwiss = 0x20;
// The data table's headings: the first lines of columns 2 to 9, the second lines of columns 1 to 9.
constexpr unsigned kFirstHeadingLine = 22012;
constexpr unsigned kSecondHeadingLine = 22020;

// The classic locale keeps the decimal separator the same whatever the user's regional settings
// are.
std::wstring fixed(const wchar_t* format, double value) {
    return platform::format::formatW(std::locale::classic(), format, value);
}

// Positions in hundredths of an inch, drawn at the printer's resolution.
class CertificatePage {
public:
    // Whole device pixels per hundredth of an inch: 600 dpi gives 6, so x = 50 lands on pixel 300.
    // The divisions in width() and centred() need a resolution of at least 100 dpi across.
    explicit CertificatePage(ui::CDC& dc)
        : m_dc(dc), m_ux(dc.GetDeviceCaps(ui::LOGPIXELSX) / 100), m_uy(dc.GetDeviceCaps(ui::LOGPIXELSY) / 100) {}

    // The factor is the font height in hundredths of an inch: 15 at 600 dpi asks for a height of
    // 90 pixels. The caller owns the font and still has to select it.
    void font(ui::CFont& font, std::wstring_view face, int factor, bool bold, bool italic, unsigned family) {
        font.CreateFont(m_uy * factor, 0, 0, 0, bold ? ui::FW_BOLD : ui::FW_NORMAL, italic, false, false, kAnsiCharset,
                        0, 0, 0, family, face);
    }
    void text(int x, int y, std::wstring_view text) { m_dc.TextOut(x * m_ux, y * m_uy, text); }
    // A label and its value: the value at valueX, or just after a label too long to end before it
    // (a translation).
    void labelled(int x, int y, std::wstring_view label, int valueX, std::wstring_view value) {
        text(x, y, label);
        // A label at 60 that is 45 wide ends at 105, so a value meant for 100 moves to 60 + 45 + 3
        // = 108 instead of overprinting it.
        text(std::max(valueX, x + width(label) + kLabelGap), y, value);
    }
    // Rounds up, so a label's last partial unit still counts: 25 pixels at 6 per unit give 5, not
    // 4. The result depends on the font selected at the time.
    int width(std::wstring_view text) { return (m_dc.GetTextExtent(text).cx + m_ux - 1) / m_ux; }
    void centred(int x, int y, std::wstring_view text) {
        const int width = m_dc.GetTextExtent(text).cx;
        // Half the text's width is taken off in whole units: 613 pixels at 6 per unit are 102
        // units, so text centred on 400 starts at 349. y isn't centred; it is passed on as it is.
        m_dc.TextOut((x - (width / m_ux) / 2) * m_ux, y * m_uy, text);
    }
    void box(int left, int top, int right, int bottom) {
        m_dc.Rectangle(left * m_ux, top * m_uy, right * m_ux, bottom * m_uy);
    }
    void line(int x1, int y1, int x2, int y2) {
        m_dc.MoveTo(x1 * m_ux, y1 * m_uy);
        m_dc.LineTo(x2 * m_ux, y2 * m_uy);
    }

    static constexpr int kLabelGap = 3;

    ui::CDC& m_dc;
    const int m_ux;
    const int m_uy;
};

// Saves the surface's objects and colours for one drawing step and puts them back after it.
class DrawingStep {
public:
    // Keeps the level SaveDC returned, so the destructor goes back to exactly this state however
    // many objects were selected in between. Copying is deleted because a second copy would
    // restore the same level again.
    explicit DrawingStep(ui::CDC& dc) : m_dc(dc), m_saved(dc.SaveDC()) {}
    DrawingStep(const DrawingStep&) = delete;
    DrawingStep& operator=(const DrawingStep&) = delete;
    ~DrawingStep() { m_dc.RestoreDC(m_saved); }

private:
    ui::CDC& m_dc;
    int m_saved;
};

void printHeader(CertificatePage& page) {
    DrawingStep step(page.m_dc);
    ui::CFont header;
    page.font(header, L"Times New Roman", 34, true, false, 0);
    page.m_dc.SelectObject(&header);
    page.m_dc.SetTextColor(kBlack);
    page.m_dc.SetBkColor(kWhite);
    page.centred(400, 130, guiString(22004));
    page.centred(400, 160, guiString(22005));
}

void printTables(CertificatePage& page) {
    DrawingStep step(page.m_dc);
    ui::CPen thin(ui::PS_SOLID, 3, kBlack);
    ui::CPen medium(ui::PS_SOLID, 6, kBlack);
    ui::CPen thick(ui::PS_SOLID, 12, kBlack);
    ui::CBrush white(kWhite);
    ui::CBrush grey(kGrey);

    page.m_dc.SelectObject(&thin);
    page.m_dc.SelectObject(&white);
    for (auto [left, right] : {std::pair{50, 283}, {283, 517}, {517, 750}})
        for (auto [top, bottom] : {std::pair{209, 229}, {229, 249}, {249, 270}})
            page.box(left, top, right, bottom);
    page.box(30, 853, 750, 883);
    page.box(30, 883, 750, 913);
    page.line(250, 853, 250, 913);
    page.line(490, 853, 490, 913);
    page.box(50, 330, 110, 750);
    page.box(110, 330, 200, 750);

    // Rectangles are filled with the current brush, so later boxes hide earlier ones. These grey
    // boxes cover the whole data table from 284 to 750; the white box drawn next leaves grey only
    // in the heading band and in the bulb column left of 109.
    page.m_dc.SelectObject(&grey);
    page.m_dc.SelectObject(&medium);
    for (auto [top, bottom] : {std::pair{284, 330}, {330, 470}, {470, 610}, {610, 750}})
        page.box(51, top, 749, bottom);

    page.m_dc.SelectObject(&white);
    page.m_dc.SelectObject(&thin);
    page.box(109, 330, 749, 750);

    // These x positions bound the columns that printDataTableHeader and printData centre their
    // texts in; move them together. For example, 187 to 271 holds the texts centred on 230.
    for (int x : {109, 187, 271, 350, 431, 513, 590, 667})
        page.line(x, 284, x, 750);
    // Rows are 28 high, five to a bulb. The band borders 330, 470 and 610 are left out here since
    // the thick lines below draw them. Starting at 187 keeps the constants' column undivided.
    for (int y : {358, 386, 414, 442, 498, 526, 554, 582, 638, 666, 694, 722})
        page.line(187, y, 748, y);

    // Comes last so that the thick frame and band borders lie on top of the thin lines and fills.
    page.m_dc.SelectObject(&thick);
    for (int y : {284, 330, 470, 610, 750})
        page.line(51, y, 748, y);
    page.line(51, 284, 51, 750);
    page.line(748, 284, 748, 750);
}

void printTopTableData(CertificatePage& page, const CertificateTexts& texts) {
    DrawingStep step(page.m_dc);
    ui::CFont data;
    page.font(data, L"Arial", 15, false, false, kSwiss);
    page.m_dc.SelectObject(&data);
    page.text(60, 210, guiString(22006));
    page.labelled(60, 230, guiString(22007), 100, texts.lastUpdate);
    page.labelled(300, 230, guiString(22008), 390, texts.calibratedBy);
    // Without a label the cell stays blank, even if a serial is given.
    if (!texts.serialLabel.empty())
        page.labelled(530, 230, texts.serialLabel, 625, texts.serial);
    page.labelled(60, 250, texts.instrumentLabel, 160, texts.instrument);
    page.labelled(300, 250, guiString(22010), 380, texts.tubeSerial);
    page.text(530, 250, guiString(22011));
}

void printDataTableHeader(CertificatePage& page) {
    DrawingStep step(page.m_dc);
    ui::CFont header;
    page.font(header, L"Arial", 18, true, false, kSwiss);
    page.m_dc.SelectObject(&header);
    // Text is drawn with its background, so this has to match the grey fill of the heading band;
    // white would leave a pale block behind each word.
    page.m_dc.SetBkColor(kGrey);
    constexpr std::array<int, 9> columns{80, 150, 230, 310, 390, 470, 550, 630, 710};
    // Two lines a column; the first column has only the second line.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        // Column 2 (i = 1) takes string 22012 and column 9 takes 22019; the second lines run from
        // 22020 to 22028. The strings must stay consecutive in this order.
        if (i > 0)
            page.centred(columns[i], 290, guiString(unsigned(kFirstHeadingLine + i - 1)));
        page.centred(columns[i], 308, guiString(unsigned(kSecondHeadingLine + i)));
    }
}

void printBulbColumn(CertificatePage& page, const CertificateTexts& texts) {
    DrawingStep step(page.m_dc);
    ui::CFont bulbFont;
    page.font(bulbFont, L"Arial", 30, false, false, kSwiss);
    page.m_dc.SelectObject(&bulbFont);
    page.m_dc.SetBkColor(kGrey);
    // Places the number about midway in its band: the first band runs from 330 to 470, and a text
    // 30 high starting at 384 ends at 414.
    constexpr std::array<int, 3> rows{384, 524, 664};
    for (std::size_t bulb = 0; bulb < 3; ++bulb) {
        std::wstring label = std::to_wstring(bulb + 1);
        // Needs the bulb's full list of runs; a list already cut to five would never get the mark.
        if (texts.bulbs[bulb].size() > std::size_t(kCertificateRowsPerBulb))
            label += L"*";
        page.centred(80, rows[bulb], label);
    }
}

void printData(CertificatePage& page, const CertificateTexts& texts) {
    DrawingStep step(page.m_dc);
    ui::CFont data;
    page.font(data, L"Arial", 15, false, false, kSwiss);
    page.m_dc.SelectObject(&data);
    for (int bulb = 0; bulb < 3; ++bulb) {
        // A band is five rows of 28, so the constants of the second bulb sit 140 lower than those
        // of the first.
        const int band = bulb * 140;
        page.centred(150, 355 + band, guiString(22029));
        page.centred(150, 405 + band, guiString(22030));
        page.centred(150, 380 + band, texts.c[std::size_t(bulb)]);
        page.centred(150, 430 + band, texts.e[std::size_t(bulb)]);
        int row = 0;
        for (const CertificateRow& run : texts.bulbs[std::size_t(bulb)]) {
            if (row == kCertificateRowsPerBulb)
                break;
            // Seven below the row's upper line: the first run of the second bulb is at 5 * 28 +
            // 337 = 477, in the row that starts at 470.
            const int y = (row + 5 * bulb) * 28 + 337;
            page.centred(230, y, run.name);
            page.centred(310, y, run.known);
            page.centred(390, y, run.calculated);
            page.centred(470, y, run.difference);
            page.centred(550, y, run.flowTime);
            page.centred(630, y, run.spread);
            page.centred(710, y, run.date);
            ++row;
        }
    }
}

void printBottomTableData(CertificatePage& page, const CertificateTexts& texts) {
    DrawingStep step(page.m_dc);
    ui::CFont note;
    page.font(note, L"Times New Roman", 18, false, false, 0);
    page.m_dc.SelectObject(&note);
    page.labelled(40, 860, guiString(22031), 130, texts.calTemperature);
    page.text(278, 860, guiString(22032));
    page.text(518, 860, guiString(22033));
    page.labelled(46, 890, guiString(22034), 130, texts.calDate);
    page.text(260, 890, guiString(22035));
    page.text(500, 890, guiString(22036));
}

void printNotes(CertificatePage& page) {
    DrawingStep step(page.m_dc);
    ui::CFont note;
    ui::CFont italic;
    ui::CFont footnote;
    page.font(note, L"Times New Roman", 18, false, false, 0);
    page.font(italic, L"Times New Roman", 15, false, true, 0);
    page.font(footnote, L"Times New Roman", 14, false, false, 0);
    page.m_dc.SelectObject(&note);
    page.text(40, 760, guiString(22037));
    page.text(40, 780, guiString(22038));
    page.text(40, 800, guiString(22039));
    page.text(40, 825, guiString(22040));
    page.m_dc.SelectObject(&italic);
    page.text(80, 920, guiString(22041));
    page.text(130, 937, guiString(22042));
    page.m_dc.SelectObject(&footnote);
    page.text(70, 960, guiString(22043));
}

} // namespace

// Expects a surface with no document open, since it starts and ends its own.
void PrintCertificatePage(ui::CDC& dc, const CertificateTexts& texts) {
    dc.StartDoc(L"TLX Calibration");
    dc.StartPage();
    CertificatePage page(dc);
    printHeader(page);
    printTables(page);
    printTopTableData(page, texts);
    printDataTableHeader(page);
    printBulbColumn(page, texts);
    printData(page, texts);
    printBottomTableData(page, texts);
    printNotes(page);
    dc.EndPage();
    dc.EndDoc();
}

// Leaves serialLabel empty, so the right-hand cell of the second row stays blank; the instrument's
// ID goes in the third row instead.
void PrintTubeCalibrationCertificate(ui::CDC& dc, const KV_COMMON::TlxCalArchiveData& record) {
    const KV_COMMON::TlxCalDataArchiveFilter identity = record.identity();
    CertificateTexts texts;
    texts.lastUpdate = CalibrationTimeText(record.calibrationDate);
    texts.calibratedBy = record.calibratedBy;
    texts.instrumentLabel = guiString(22009);
    texts.instrument = identity.instrumentID;
    texts.tubeSerial = identity.tubeID;
    texts.calTemperature = fixed(L"%.2f", record.bathTemperature) + L" \u00B0C";
    for (std::size_t bulb = 0; bulb < 3; ++bulb) {
        const KV_COMMON::KVTubeConstants constants = BulbConstants(record, bulb);
        texts.c[bulb] = fixed(L"%.5f", constants.C);
        texts.e[bulb] = fixed(L"%.5f", constants.E);
    }
    // All runs of a bulb are passed on, also those beyond the fifth, because printBulbColumn
    // counts them for its "*". Runs with a bulb index of 3 or more have no band on the page and
    // are dropped. Within a bulb the record's order is kept.
    for (const KV_COMMON::TlxCalSampleData& run : record.samples)
        if (run.bulbIndex < 3)
            texts.bulbs[run.bulbIndex].push_back({run.sampleName, fixed(L"%.2fcSt", run.knownKV),
                                                  fixed(L"%.2fcSt", run.calculatedKV), fixed(L"%.2f%%", run.kvPercentDiff),
                                                  fixed(L"%.2fs", run.averageEfflux),
                                                  fixed(L"%.2f%%", run.effluxPercentDiff),
                                                  CalibrationSampleDate(run.timeStamp)});
    PrintCertificatePage(dc, texts);
}

} // namespace KV_COMMONGUI
