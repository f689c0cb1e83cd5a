/*
 * Builds the buttons that insert tokens into a port's template. Each button pairs a caption with
 * an action that yields the token text, in most cases after a dialog has asked for width and
 * precision. The tags written here are the ones that PolyField later receives when a record is
 * built, so a tag changed in one place must change in the other; a tag that no lookup knows prints
 * nothing. EffluxTimesTokenButton is the one button defined here, and the rest come from the
 * framework's helpers.
 */
#include "plugins/export/polyexport/PolyFieldButtons.h"

#include "plugins/export/polyexport/PolyExportResources.h"
#include "plugins/framework/OutputDialogs.h"
#include "plugins/framework/TokenButtons.h"

#include "platform/ui/UiDefs.h"

// Asks once for the format and the number of iterations, then writes that many tokens in a row,
// numbered from 1. The numbers are Datum positions as effluxTime reads them, so [EFLX1,...] prints
// the first flow time of the row.
TokenButton EffluxTimesTokenButton(std::wstring caption, std::wstring field) {
    // The field name is captured by value because the action runs when the button is pressed, long
    // after this function has returned.
    return {std::move(caption), [field]() -> std::optional<std::wstring> {
                COutputDataFormatDlg dialog(field, 0, 10, 0, 6, false, true);
                // Cancelling returns no value, which differs from the empty string that zero
                // iterations would give.
                if (dialog.DoModal() != platform::ui::IDOK)
                    return std::nullopt;
                // The pattern is formatted twice. FillTokenPattern fills in number, width and
                // precision and turns %% into %, so 1, 8 and 2 give [EFLX1,%8.2f], or
                // [EFLX1,%#8.2g] for significant figures. What remains after the comma is the
                // format applied to the value when a record is built. The # keeps trailing zeros,
                // which %g would otherwise drop.
                const std::wstring pattern = dialog.significantFigures ? L"[EFLX%d,%%#%d.%dg]" : L"[EFLX%d,%%%d.%df]";
                std::wstring tokens;
                // Three iterations at width 8 and precision 2 give
                // [EFLX1,%8.2f][EFLX2,%8.2f][EFLX3,%8.2f], with no separator between them.
                for (int i = 1; i <= dialog.iterations; ++i)
                    tokens += FillTokenPattern(pattern, i, dialog.width, dialog.precision);
                return tokens;
            }};
}

// Each page holds 19 entries, and their order is the order of the buttons on the output page. The
// NoTokenButton entries on the third page fill positions 11 to 16 and show no button, which keeps
// "\\r" and "\\n" at 17 and 18 as on the other pages. Removing or adding an entry therefore shifts
// the ones behind it. The step buttons are not listed here; ConfigurePolySheet sets their
// captions.
std::vector<TokenPage> PolyTokenPages() {
    // In a number button the first pattern is for decimal places and the second for significant
    // figures; the final flag presets significant figures. An empty second pattern, as for %DIFF,
    // gives decimal places whatever is chosen. %DIFF is written with %% so that one percent sign
    // survives the filling: 6 and 2 give [%DIFF,%6.2f]. The C and F after the temperature tokens
    // stand outside the brackets and are printed as plain text.
    return {
        {{
            TextTokenButton(PolyExportString(200), PolyExportString(300), 0, 50, L"[ID,%%-%d.%ds]"),
            NumberTokenButton(PolyExportString(201), PolyExportString(301), L"[RV,%%%d.%df]", L"[RV,%%#%d.%dg]", true),
            NumberTokenButton(PolyExportString(202), PolyExportString(302), L"[AVGEFLX,%%%d.%df]", L"[AVGEFLX,%%#%d.%dg]", false),
            FixedTokenButton(PolyExportString(203), L"[DATE,%x]"),
            TextTokenButton(PolyExportString(204), PolyExportString(303), 0, 50, L"[BLNKID,%%-%d.%ds]"),
            NumberTokenButton(PolyExportString(205), PolyExportString(304), L"[BLNKV,%%%d.%df]", L"[BLNKV,%%#%d.%dg]", true),
            NumberTokenButton(PolyExportString(206), PolyExportString(305), L"[BLNKEFLX,%%%d.%df]", L"[BLNKEFLX,%%#%d.%dg]", false),
            FixedTokenButton(PolyExportString(207), L"[TIME,%H:%M:%S]"),
            NumberTokenButton(PolyExportString(208), PolyExportString(306), L"[TEMPC,%%%d.%df]C", L"[TEMPC,%%#%d.%dg]C", false),
            NumberTokenButton(PolyExportString(209), PolyExportString(307), L"[TEMPF,%%%d.%df]F", L"[TEMPF,%%#%d.%dg]F", false),
            NumberTokenButton(PolyExportString(210), PolyExportString(308), L"[CONC,%%%d.%df]", L"[CONC,%%#%d.%dg]", true),
            NumberTokenButton(PolyExportString(211), PolyExportString(309), L"[DENSITY,%%%d.%df]", L"[DENSITY,%%#%d.%dg]", true),
            TextTokenButton(PolyExportString(212), PolyExportString(310), 0, 20, L"[TUBE,%%%d.%ds]"),
            IntegerTokenButton(PolyExportString(213), PolyExportString(311), 1, 10, L"[TRAY,%%%d.d]"),
            IntegerTokenButton(PolyExportString(214), PolyExportString(312), 1, 10, L"[CUP,%%%d.d]"),
            IntegerTokenButton(PolyExportString(215), PolyExportString(313), 1, 10, L"[BULB,%%%d.d]"),
            SpaceTokenButton(PolyExportString(216), PolyExportString(314)),
            FixedTokenButton(PolyExportString(217), L"\\r"),
            FixedTokenButton(PolyExportString(218), L"\\n"),
         },
         {}},
        {{
            DelayTokenButton(PolyExportString(219), L"[DELAY,%d]"),
            TextTokenButton(PolyExportString(220), PolyExportString(315), 1, 30, L"[ITYPE,%%%d.%ds]"),
            TextTokenButton(PolyExportString(221), PolyExportString(316), 1, 30, L"[INSTR,%%%d.%ds]"),
            AsciiTokenButton(PolyExportString(222)),
            NumberTokenButton(PolyExportString(223), PolyExportString(317), L"[FT1,%%%d.%df]", L"[FT1,%%#%d.%dg]", false),
            NumberTokenButton(PolyExportString(224), PolyExportString(318), L"[FT2,%%%d.%df]", L"[FT2,%%#%d.%dg]", false),
            NumberTokenButton(PolyExportString(225), PolyExportString(319), L"[FT3,%%%d.%df]", L"[FT3,%%#%d.%dg]", false),
            NumberTokenButton(PolyExportString(226), PolyExportString(320), L"[FT4,%%%d.%df]", L"[FT4,%%#%d.%dg]", false),
            TextTokenButton(PolyExportString(227), PolyExportString(321), 0, 50, L"[TECH,%%%d.%ds]"),
            NumberTokenButton(PolyExportString(228), PolyExportString(322), L"[KNOWNRV,%%%d.%df]", L"[KNOWNRV,%%#%d.%dg]", true),
            NumberTokenButton(PolyExportString(229), PolyExportString(323), L"[REDV,%%%d.%df]", L"[REDV,%%#%d.%dg]", false),
            NumberTokenButton(PolyExportString(230), PolyExportString(324), L"[INHV,%%%d.%df]", L"[INHV,%%#%d.%dg]", false),
            NumberTokenButton(PolyExportString(231), PolyExportString(325), L"[BMYR,%%%d.%df]", L"[BMYR,%%#%d.%dg]", false),
            NumberTokenButton(PolyExportString(232), PolyExportString(326), L"[CIUTA,%%%d.%df]", L"[CIUTA,%%#%d.%dg]", false),
            NumberTokenButton(PolyExportString(233), PolyExportString(327), L"[FICK,%%%d.%df]", L"[FICK,%%#%d.%dg]", false),
            NumberTokenButton(PolyExportString(234), PolyExportString(328), L"[STGR,%%%d.%df]", L"[STGR,%%#%d.%dg]", false),
            EffluxTimesTokenButton(PolyExportString(235), PolyExportString(329)),
            FixedTokenButton(PolyExportString(236), L"\\r"),
            FixedTokenButton(PolyExportString(237), L"\\n"),
         },
         {}},
        {{
            NumberTokenButton(PolyExportString(238), PolyExportString(330), L"[VISC,%%%d.%df]", L"[VISC,%%#%d.%dg]", true),
            NumberTokenButton(PolyExportString(239), PolyExportString(331), L"[KV,%%%d.%df]", L"[KV,%%#%d.%dg]", true),
            NumberTokenButton(PolyExportString(240), PolyExportString(332), L"[%%DIFF,%%%d.%df]", L"", false),
            NumberTokenButton(PolyExportString(241), PolyExportString(333), L"[ABSDIFF,%%%d.%df]", L"", false),
            NumberTokenButton(PolyExportString(242), PolyExportString(334), L"[DP4243,%%%d.%df]", L"[DP4243,%%#%d.%dg]", false),
            NumberTokenButton(PolyExportString(243), PolyExportString(335), L"[IV1795,%%%d.%df]", L"[IV1795,%%#%d.%dg]", false),
            NumberTokenButton(PolyExportString(244), PolyExportString(336), L"[ARV,%%%d.%df]", L"[ARV,%%#%d.%dg]", true),
            NumberTokenButton(PolyExportString(245), PolyExportString(337), L"[ARVFCTR,%%%d.%df]", L"[ARVFCTR,%%#%d.%dg]", true),
            TextTokenButton(PolyExportString(246), PolyExportString(338), 0, 50, L"[COMMENT,%%-%d.%ds]"),
            TextTokenButton(PolyExportString(247), PolyExportString(339), 0, 50, L"[METHOD,%%-%d.%ds]"),
            NumberTokenButton(PolyExportString(248), PolyExportString(340), L"[RSD,%%%d.%df]", L"[RSD,%%#%d.%dg]", false),
            NoTokenButton(),
            NoTokenButton(),
            NoTokenButton(),
            NoTokenButton(),
            NoTokenButton(),
            NoTokenButton(),
            FixedTokenButton(PolyExportString(249), L"\\r"),
            FixedTokenButton(PolyExportString(250), L"\\n"),
         },
         {}},
    };
}
