/*
 * Runs the base class's print dialog under a local guard whose destructor resets the
 * floating-point environment.
 */
#include "mainprogram/COrvantaPrintDlg.h"

#include <cfenv>

std::intptr_t COrvantaPrintDlg::DoModal() {
    struct ResetFloatingPoint {
        ~ResetFloatingPoint() {
            std::feclearexcept(FE_ALL_EXCEPT);
            std::fesetenv(FE_DFL_ENV);
        }
    } reset;
    return CPrintDialog::DoModal();
}
