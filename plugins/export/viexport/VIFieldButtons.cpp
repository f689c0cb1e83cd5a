/*
 * Lays out the buttons that insert VI tokens into a template on the configuration sheet. Each
 * button takes its texts from VIExportString and carries either a fixed token or a pattern into
 * which the chosen width and precision are put. The tags written here are the ones
 * CVIRecordFields::fieldValue compares in exact spelling, and GetKVFormats looks for some of them
 * in the finished template, so a tag renamed here must be renamed there as well.
 */
#include "plugins/export/viexport/VIFieldButtons.h"

#include "plugins/export/viexport/VIExportResources.h"
#include "plugins/framework/TokenButtons.h"

namespace {

// Preset, the viscosities print with four significant figures, as the VI report shows them by
// default. At the dialog's lowest precision they printed one figure ("7.e+01" for 68.00).
constexpr int kViscosityPrecision = 4;

} // namespace

// In the patterns "%%" stands for a single percent sign and "%d" for a chosen number.
// "[ID,%%-%d.%ds]" with 9 and 9 becomes "[ID,%-9.9s]", where the minus aligns the text to the
// left. "[KV40C,%%#%d.%dg]" with 9 and 4 becomes "[KV40C,%#9.4g]", where the "#" keeps trailing
// zeros, so that 68 prints as 68.00. The fixed tokens are not patterns of this kind: "[LDATE,%x]"
// has a single percent sign and goes into the template as it stands.
std::vector<TokenPage> VITokenPages() {
    // The order of the entries is the order of the buttons, and the string after each list belongs
    // to the page as a whole. "\\r" and "\\n" are a backslash and a letter in the template text,
    // not control characters. The C or F behind the bracket of a temperature token is plain text,
    // so "[LTEMPC,%5.1f]C" prints 40 degrees as " 40.0C".
    return {
        {{
            TextTokenButton(VIExportString(200), VIExportString(300), 0, 50, L"[ID,%%-%d.%ds]"),
            NumberTokenButton(VIExportString(201), VIExportString(301), L"[VI,%%%d.%df]", L"[VI,%%#%d.%dg]", false),
            NumberTokenButton(VIExportString(202), VIExportString(302), L"[KV40C,%%%d.%df]", L"[KV40C,%%#%d.%dg]", true,
                              kViscosityPrecision),
            NumberTokenButton(VIExportString(203), VIExportString(303), L"[KV100C,%%%d.%df]", L"[KV100C,%%#%d.%dg]", true,
                              kViscosityPrecision),
            NumberTokenButton(VIExportString(204), VIExportString(304), L"[KV100F,%%%d.%df]", L"[KV100F,%%#%d.%dg]", true,
                              kViscosityPrecision),
            NumberTokenButton(VIExportString(205), VIExportString(305), L"[KV210F,%%%d.%df]", L"[KV210F,%%#%d.%dg]", true,
                              kViscosityPrecision),
            NumberTokenButton(VIExportString(206), VIExportString(306), L"[LKV,%%%d.%df]", L"[LKV,%%#%d.%dg]", true,
                              kViscosityPrecision),
            NumberTokenButton(VIExportString(207), VIExportString(307), L"[HKV,%%%d.%df]", L"[HKV,%%#%d.%dg]", true,
                              kViscosityPrecision),
            TextTokenButton(VIExportString(208), VIExportString(308), 0, 20, L"[LTUBE,%%%d.%ds]"),
            IntegerTokenButton(VIExportString(209), VIExportString(309), 1, 10, L"[LTRAY,%%%d.d]"),
            IntegerTokenButton(VIExportString(210), VIExportString(310), 1, 10, L"[LCUP,%%%d.d]"),
            IntegerTokenButton(VIExportString(211), VIExportString(311), 1, 10, L"[LBULB,%%%d.d]"),
            TextTokenButton(VIExportString(212), VIExportString(312), 0, 20, L"[HTUBE,%%%d.%ds]"),
            IntegerTokenButton(VIExportString(213), VIExportString(313), 1, 10, L"[HTRAY,%%%d.d]"),
            IntegerTokenButton(VIExportString(214), VIExportString(314), 1, 10, L"[HCUP,%%%d.d]"),
            IntegerTokenButton(VIExportString(215), VIExportString(315), 1, 10, L"[HBULB,%%%d.d]"),
            AsciiTokenButton(VIExportString(216)),
            FixedTokenButton(VIExportString(217), L"\\r"),
            FixedTokenButton(VIExportString(218), L"\\n"),
         },
         VIExportString(250)},
        {{
            NumberTokenButton(VIExportString(219), VIExportString(316), L"[LSUS,%%%d.%df]", L"[LSUS,%%#%d.%dg]", false),
            NumberTokenButton(VIExportString(220), VIExportString(317), L"[HSUS,%%%d.%df]", L"[HSUS,%%#%d.%dg]", false),
            TextTokenButton(VIExportString(221), VIExportString(318), 0, 50, L"[LTECH,%%%d.%ds]"),
            TextTokenButton(VIExportString(222), VIExportString(319), 0, 50, L"[HTECH,%%%d.%ds]"),
            NumberTokenButton(VIExportString(223), VIExportString(320), L"[LTEMPC,%%%d.%df]C", L"[LTEMPC,%%#%d.%dg]C", false),
            NumberTokenButton(VIExportString(224), VIExportString(321), L"[HTEMPC,%%%d.%df]C", L"[HTEMPC,%%#%d.%dg]C", false),
            NumberTokenButton(VIExportString(225), VIExportString(322), L"[LTEMPF,%%%d.%df]F", L"[LTEMPF,%%#%d.%dg]F", false),
            NumberTokenButton(VIExportString(226), VIExportString(323), L"[HTEMPF,%%%d.%df]F", L"[HTEMPF,%%#%d.%dg]F", false),
            TextTokenButton(VIExportString(227), VIExportString(324), 1, 30, L"[LINSTR,%%%d.%ds]"),
            TextTokenButton(VIExportString(228), VIExportString(325), 1, 30, L"[LITYPE,%%%d.%ds]"),
            TextTokenButton(VIExportString(229), VIExportString(326), 1, 30, L"[HINSTR,%%%d.%ds]"),
            TextTokenButton(VIExportString(230), VIExportString(327), 1, 30, L"[HITYPE,%%%d.%ds]"),
            FixedTokenButton(VIExportString(231), L"[LDATE,%x]"),
            FixedTokenButton(VIExportString(232), L"[LTIME,%H:%M:%S]"),
            FixedTokenButton(VIExportString(233), L"[HDATE,%x]"),
            FixedTokenButton(VIExportString(234), L"[HTIME,%H:%M:%S]"),
            DelayTokenButton(VIExportString(235), L"[DELAY, %d]"),
            FixedTokenButton(VIExportString(236), L"\\r"),
            FixedTokenButton(VIExportString(237), L"\\n"),
         },
         VIExportString(251)},
    };
}
