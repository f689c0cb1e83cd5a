/*
 * Connects two menu entries to the printing code: each edit() takes the instrument from the base
 * action, runs the matching dialogs and printing to the end, and returns that code's result. The
 * descriptions come from the GUI string resources.
 */
#include "kincoregui/print/PrintActions.h"

#include "kincoregui/GuiResources.h"
#include "kincoregui/instrument/IInterimViscometerInstrument.h"
#include "kincoregui/instrument/ITestActionManager.h"
#include "kincoregui/print/InstrumentSettingsPrinter.h"
#include "kincoregui/print/TubeCalibrationCertificatePrinter.h"

namespace KV_COMMONGUI {

PrintInstrumentSettingsAction::PrintInstrumentSettingsAction(IInterimViscometerInstrument& instrument,
                                                             std::shared_ptr<ITestActionManager> manager)
    : BaseMaintenanceAction(instrument), m_manager(std::move(manager)) {}

bool PrintInstrumentSettingsAction::edit() {
    // Without a manager there is no factory to list test methods from, so nothing is asked or
    // printed.
    if (!m_manager)
        return false;
    return PrintInstrumentSettings(Instrument().kinematicInstrument(), m_manager->getTestActionFactory(),
                                   Instrument().getType());
}

std::wstring PrintInstrumentSettingsAction::getDescription() {
    return guiString(34500);
}

PrintTubeCalibrationCertificateAction::PrintTubeCalibrationCertificateAction(IInterimViscometerInstrument& instrument)
    : BaseMaintenanceAction(instrument) {}

bool PrintTubeCalibrationCertificateAction::edit() {
    // The printer object lives only for this call.
    return TubeCalibrationCertificatePrinter(Instrument().kinematicInstrument()).edit();
}

std::wstring PrintTubeCalibrationCertificateAction::getDescription() {
    return guiString(34501);
}

} // namespace KV_COMMONGUI
