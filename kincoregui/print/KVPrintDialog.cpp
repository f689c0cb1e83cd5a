/*
 * Runs the standard print dialog with fixed options and resets the floating-point state
 * afterwards.
 */
#include "kincoregui/print/KVPrintDialog.h"

#include <cfenv>

namespace KV_COMMONGUI {

namespace ui = platform::ui;

KVPrintDialog::KVPrintDialog()
    : CPrintDialog(false, ui::PD_ALLPAGES | ui::PD_NOPAGENUMS | ui::PD_NOSELECTION | ui::PD_HIDEPRINTTOFILE) {
    SetOrientation(ui::PageOrientation::Portrait);
}

std::intptr_t KVPrintDialog::DoModal() {
    // The reset sits in a destructor so that it also runs when the base call throws.
    struct ResetFloatingPoint {
        ~ResetFloatingPoint() {
            std::feclearexcept(FE_ALL_EXCEPT);
            std::fesetenv(FE_DFL_ENV);
        }
    } reset;
    return CPrintDialog::DoModal();
}

} // namespace KV_COMMONGUI
