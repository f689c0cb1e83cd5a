/*
 * Asks for the methods first and the printer second, and prints only when both dialogs were
 * confirmed and a printer context exists. The two public overloads differ only in how the method
 * dialog gets its list of methods; both hand the rest to printWith.
 */
#include "kincoregui/print/InstrumentSettingsPrinter.h"

#include "kincore/IKinematicInstrument.h"
#include "kincoregui/print/KVPrintDialog.h"

namespace KV_COMMONGUI {

namespace ui = platform::ui;

namespace {

// The chosen methods are read only after the dialog has closed, so the vector passed here must be
// the one that was given to that dialog.
bool printWith(SelectMethodsToPrintDlg& dialog, const std::vector<MethodToPrint>& chosen,
               const KV_COMMON::IKinematicInstrument& driver, const std::wstring& model) {
    if (dialog.DoModal() != ui::IDOK)
        return false;
    KVPrintDialog printDialog;
    if (printDialog.DoModal() != ui::IDOK)
        return false;
    std::unique_ptr<ui::CDC> dc = printDialog.CreatePrinterDC();
    if (!dc)
        return false;
    InstrumentSettingsPrintout(*dc, driver, model).print(chosen);
    return true;
}

} // namespace

bool PrintInstrumentSettings(const KV_COMMON::IKinematicInstrument& driver, SelectMethodsToPrintDlg::MethodLister methods,
                             const std::wstring& model) {
    std::vector<MethodToPrint> chosen;
    SelectMethodsToPrintDlg dialog(std::move(methods), chosen, CountTubes(driver));
    return printWith(dialog, chosen, driver, model);
}

bool PrintInstrumentSettings(const KV_COMMON::IKinematicInstrument& driver, const KV_COMMON::ITestActionFactory& factory,
                             const std::wstring& model) {
    std::vector<MethodToPrint> chosen;
    SelectMethodsToPrintDlg dialog(factory, chosen, driver, CountTubes(driver));
    return printWith(dialog, chosen, driver, model);
}

} // namespace KV_COMMONGUI
