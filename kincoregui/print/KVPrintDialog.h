#pragma once

// The print dialog of the printouts: after it closes (and whatever printer driver it ran) the
// floating-point environment is back to its defaults, whatever the result. Its printouts are drawn
// down an upright sheet, so their jobs print portrait whatever the printer was last turned to.
// GUI thread.

#include "platform/system/Export.h"
#include "platform/ui/CPrintDialog.h"

namespace KV_COMMONGUI {

class ORVANTA_EXPORT KVPrintDialog : public platform::ui::CPrintDialog {
public:
    // All pages, no page numbers, no selection, print to file hidden.
    KVPrintDialog();

    std::intptr_t DoModal() override;
};

} // namespace KV_COMMONGUI
