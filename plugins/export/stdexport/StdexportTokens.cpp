/*
 * Builds the two palettes of insert buttons and the callbacks behind them. StdexportTokenPages
 * turns the table rows into buttons; a click runs the callback from formatInsert, which shows the
 * dialog and passes the chosen numbers to FillTokenPattern. That step uses up one level of percent
 * signs, so the inserted token still holds a printf-style format of its own.
 */
#include "plugins/export/stdexport/StdexportTokens.h"

#include "plugins/export/stdexport/StdexportResources.h"
#include "plugins/framework/OutputDialogs.h"
#include "plugins/framework/TokenButtons.h"

#include "platform/ui/UiDefs.h"

namespace {

enum class Kind { text, integer, real };

// A button that opens the format dialog. Precision -1: none. The real patterns are the
// significant-figures ("g") one and the decimal-places ("f") one.
struct FormatButton {
    // String ids: the caption is loaded when the pages are built, the title at each click.
    unsigned caption;
    unsigned title;
    int lowestWidth, highestWidth;
    int lowestPrecision, highestPrecision;
    bool significantFigures;
    Kind kind;
    const wchar_t* pattern;
    // Stays null for text and integer rows, which do not read it. A real row must set it: choosing
    // decimal places would otherwise build a string from a null pointer.
    const wchar_t* decimalPattern = nullptr;
    int presetPrecision = 0; // what the dialog opens with (the lowest when 0)
};

// A viscosity preset in significant figures prints four of them: at the lowest precision it printed
// one ("7.e+01" for 68.00).
constexpr int kViscosityPrecision = 4;

// Row order is button order, because the rows are appended. With width 10 and precision 4 the KV
// patterns become [KV,%#10.4g] and [KV,%10.4f]; the # keeps trailing zeros, so 68 prints as 68.00.
const FormatButton kFirstPalette[] = {
    {300, 400, 0, 50, -1, 0, false, Kind::text, L"[ID,%%-%d.%ds]"},
    {301, 401, 1, 30, -1, 0, false, Kind::text, L"[INSTR,%%%d.%ds]"},
    {302, 402, 1, 30, -1, 0, false, Kind::text, L"[ITYPE,%%%d.%ds]"},
    {303, 403, 0, 50, -1, 0, false, Kind::text, L"[TECH,%%%d.%ds]"},
    {304, 404, 0, 10, 0, 6, true, Kind::real, L"[KV,%%#%d.%dg]", L"[KV,%%%d.%df]", kViscosityPrecision},
    {305, 405, 0, 10, 0, 6, true, Kind::real, L"[KNOWNKV,%%#%d.%dg]", L"[KNOWNKV,%%%d.%df]"},
    {306, 406, 0, 10, 0, 6, false, Kind::real, L"[TEMPC,%%#%d.%dg]C", L"[TEMPC,%%%d.%df]C"},
    {307, 407, 0, 10, 0, 6, false, Kind::real, L"[TEMPF,%%#%d.%dg]F", L"[TEMPF,%%%d.%df]F"},
    {308, 408, 0, 20, -1, 0, false, Kind::text, L"[TUBE,%%%d.%ds]"},
    {309, 409, 1, 10, -1, 0, false, Kind::integer, L"[TRAY,%%%d.d]"},
    {310, 410, 1, 10, -1, 0, false, Kind::integer, L"[CUP,%%%d.d]"},
    {311, 411, 1, 10, -1, 0, false, Kind::integer, L"[BULB,%%%d.d]"},
    {312, 412, 0, 10, 0, 6, false, Kind::real, L"[FT1,%%#%d.%dg]", L"[FT1,%%%d.%df]"},
    {313, 413, 0, 10, 0, 6, false, Kind::real, L"[FT2,%%#%d.%dg]", L"[FT2,%%%d.%df]"},
    {314, 414, 0, 10, 0, 6, false, Kind::real, L"[FT3,%%#%d.%dg]", L"[FT3,%%%d.%df]"},
    {315, 415, 0, 10, 0, 6, false, Kind::real, L"[FT4,%%#%d.%dg]", L"[FT4,%%%d.%df]"},
    {316, 416, 0, 10, 0, 6, false, Kind::real, L"[FTDIFF,%%#%d.%dg]", L"[FTDIFF,%%%d.%df]"},
};

// Second palette, by button position (0-based) of those that open the format dialog.
struct PlacedButton {
    // Must stay below 19, the size of the page, and clear of slots 0 to 3 and 16 to 18, which
    // StdexportTokenPages fills itself.
    int position;
    FormatButton button;
};
// Positions 6, 7, 11, 14 and 15 have no row, so their slots stay empty and the later buttons keep
// their places.
const PlacedButton kSecondPalette[] = {
    {4, {324, 424, 0, 10, 0, 6, false, Kind::real, L"[SUS,%%#%d.%dg]", L"[SUS,%%%d.%df]"}},
    {5, {325, 425, 0, 10, 0, 6, false, Kind::real, L"[SUSVI50,%%#%d.%dg] [SUSVI95,%%#%d.%dg] [SUSVI210,%%#%d.%dg]",
         L"[SUSVI50,%%%d.%df] [SUSVI95,%%%d.%df] [SUSVI210,%%%d.%df]"}},
    {8, {329, 429, 0, 10, 0, 6, false, Kind::real, L"[AVGEFLX,%%#%d.%dg]", L"[AVGEFLX,%%%d.%df]"}},
    {9, {330, 430, 0, 10, 0, 6, false, Kind::real, L"[RSD,%%#%d.%dg]", L"[RSD,%%%d.%df]"}},
    {10, {331, 431, 0, 10, 0, 6, false, Kind::real, L"[KE,%%#%d.%dg]", L"[KE,%%%d.%df]"}},
    {12, {333, 433, 0, 50, -1, 0, false, Kind::text, L"[COMMENT,%%-%d.%ds]"}},
    {13, {334, 434, 0, 50, -1, 0, false, Kind::text, L"[METHOD,%%-%d.%ds]"}},
};

using Insert = std::function<std::optional<std::wstring>()>;

// The callback holds its own copy of the row, and the patterns are string literals, so it can
// outlive this call. Cancelling the dialog yields no value rather than an empty token.
Insert formatInsert(const FormatButton& b) {
    return [b]() -> std::optional<std::wstring> {
        COutputDataFormatDlg dialog(StdexportString(b.title), b.lowestWidth, b.highestWidth, b.lowestPrecision,
                                    b.highestPrecision, b.significantFigures);
        dialog.precision = b.presetPrecision;
        if (dialog.DoModal() != platform::ui::IDOK)
            return std::nullopt;
        switch (b.kind) {
        case Kind::text:
        case Kind::integer:
            // One number serves both placeholders of a text pattern: width 20 gives
            // [TUBE,%20.20s], which pads and cuts to 20. An integer pattern has one placeholder,
            // and its final ".d" is copied as it stands.
            return FillTokenPattern(b.pattern, std::vector<int>{dialog.width});
        case Kind::real:
            // The vector form: a pattern may take its values more than once (the three SUSVI fields).
            return FillTokenPattern(dialog.significantFigures ? b.pattern : b.decimalPattern,
                                    std::vector<int>{dialog.width, dialog.precision});
        }
        // A Kind added without a case ends here and inserts nothing.
        return std::nullopt;
    };
}

} // namespace

std::wstring FillTokenPattern(const std::wstring& pattern, const std::vector<int>& values) {
    std::wstring out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // Tested before the placeholder, and both characters are consumed, so "%%%d" with 10 gives
        // "%10" while "%%d" gives a literal "%d".
        if (pattern[i] == L'%' && i + 1 < pattern.size() && pattern[i + 1] == L'%') {
            out += L'%';
            ++i;
        } else if (pattern[i] == L'%' && i + 1 < pattern.size() && pattern[i + 1] == L'd' && !values.empty()) {
            // The index wraps around: the SUSVI pattern has six placeholders, so 8 and 2 are used
            // three times and each field gets 8.2.
            out += std::to_wstring(values[next++ % values.size()]);
            ++i;
        } else {
            // Also takes a lone "%" and, when there are no values, "%d" itself, which keeps the
            // modulo above from dividing by zero.
            out += pattern[i];
        }
    }
    return out;
}

std::vector<TokenPage> StdexportTokenPages(bool serviceUser) {
    TokenPage first;
    for (const FormatButton& b : kFirstPalette)
        first.buttons.push_back({StdexportString(b.caption), formatInsert(b)});
    // The doubled backslash makes this a backslash and an r, not a carriage return character.
    first.buttons.push_back(FixedTokenButton(StdexportString(317), L"\\r"));
    first.buttons.push_back(FixedTokenButton(StdexportString(318), L"\\n"));
    first.turnCaption = StdexportString(319);

    TokenPage second;
    // Sized first because the slots are assigned by index, up to 18.
    second.buttons.resize(19); // no caption: hidden
    second.buttons[0] = DelayTokenButton(StdexportString(320), L"[DELAY,%d]");
    // Percent signs are single here, since this text does not go through FillTokenPattern.
    second.buttons[1] = FixedTokenButton(StdexportString(321), L"[DATE,%x]");
    second.buttons[2] = FixedTokenButton(StdexportString(322), L"[TIME,%H:%M:%S]");
    second.buttons[3] = AsciiTokenButton(StdexportString(323));
    for (const PlacedButton& placed : kSecondPalette) {
        // Position 5 is the SUSVI row. Skipping it leaves its slot hidden without moving the
        // others; if that row moves, this number must follow.
        if (placed.position == 5 && !serviceUser)
            continue;
        second.buttons[std::size_t(placed.position)] = {StdexportString(placed.button.caption),
                                                        formatInsert(placed.button)};
    }
    second.buttons[16] = SpaceTokenButton(StdexportString(337), StdexportString(437));
    second.buttons[17] = FixedTokenButton(StdexportString(317), L"\\r");
    second.buttons[18] = FixedTokenButton(StdexportString(318), L"\\n");
    second.turnCaption = StdexportString(339);
    return {first, second};
}
