#pragma once

// What the instrument settings printout action does: asks which test methods to print, then for the
// printer, then prints.

#include "kincoregui/print/SelectMethodsToPrintDlg.h"
#include "platform/system/Export.h"

#include <string>

namespace KV_COMMONGUI {

// True when the printing was confirmed in the print dialog. model: the instrument's model text.
ORVANTA_EXPORT bool PrintInstrumentSettings(const KV_COMMON::IKinematicInstrument& driver,
                                            SelectMethodsToPrintDlg::MethodLister methods, const std::wstring& model);
ORVANTA_EXPORT bool PrintInstrumentSettings(const KV_COMMON::IKinematicInstrument& driver,
                                            const KV_COMMON::ITestActionFactory& factory, const std::wstring& model);

} // namespace KV_COMMONGUI
