#pragma once

// The MiniLX's printed settings report: a page of instrument settings, then a page of tray settings
// for the tube, each under the report's title and the instrument's name and over the date and time.
// Drawn in hundredths of an inch (y upwards). The Configure menu's print action calls
// PrintMiniLXSettings (the module registers it as that action's printer). GUI thread.

#include "platform/system/Export.h"

#include <string>

namespace platform::ui {
class CDC;
}

namespace MINI_LX {

class C_Viscometer;

class ORVANTA_EXPORT CSettingsReport {
public:
    explicit CSettingsReport(C_Viscometer& instrument);

    // Every page, on a document the caller started.
    void Print(platform::ui::CDC& dc);
    void PrintHeader(platform::ui::CDC& dc);
    void PrintInstrumentSettings(platform::ui::CDC& dc);
    void PrintTraySettings(platform::ui::CDC& dc, int tube);
    void PrintFooter(platform::ui::CDC& dc);

private:
    C_Viscometer& m_instrument;
    const std::wstring m_yes, m_no;
};

// Asks for a printer and prints the report; false when the print dialog was not confirmed.
ORVANTA_EXPORT bool PrintMiniLXSettings(C_Viscometer& instrument);

} // namespace MINI_LX
