#pragma once

// The print dialog of the main program and the older instrument modules: after the dialog (and
// whatever printer driver it ran) the floating-point environment is back to its defaults, whatever
// the result. GUI thread.

#include "platform/ui/CPrintDialog.h"

class COrvantaPrintDlg : public platform::ui::CPrintDialog {
public:
    using CPrintDialog::CPrintDialog;

    std::intptr_t DoModal() override;
};
