/*
 * Carries out the run, resume and wash commands for the instruments on one port and fills the
 * group by searching that port. Each command first asks SingleInstrument for a sole instrument and
 * acts on it directly; with none or several it falls back to the base group's version. The search
 * hands every driver it makes to the group, where the commands later find it by tray.
 */
#include "minilxgui/CViscometerGroup.h"

#include "appcore/instruments/UnwashedTubes.h"
#include "legacygui/dialogs/CGroupArchiveDlg.h"
#include "minilx/actions/CTrayViscometer.h"
#include "minilxgui/MINILXFinder.h"
#include "minilxgui/dialogs/CAutoMsgBox.h"

namespace MINI_LX {

namespace {
// "A" to "F" are never asked: no MiniLX is set to them.
constexpr std::wstring_view kAddresses = L"0123456789";
} // namespace

CViscometerGroup::CViscometerGroup(std::wstring port, LX_41::GroupSetup setup)
    : HVXViscometerGroup(std::move(port), kMaxInstruments, kTraysPerInstrument), m_setup(std::move(setup)) {}

CViscometerGroup::~CViscometerGroup() { CleanUp(); }

// Writes the group-wide tray number to its argument. A count other than one leaves the argument
// untouched, so it means something only beside a non-null result.
ViscometerInstrument* CViscometerGroup::SingleInstrument(int& tray) {
    if (getViscometerCount() != 1)
        return nullptr;
    for (tray = 0; tray < getMaxTrayCount(); ++tray)
        if (ViscometerInstrument* instrument = getInstrumentForTray(tray))
            return instrument;
    return nullptr;
}

void CViscometerGroup::restoreConfiguration() {
    LX_41::RunConfigurationDialog(*this, LX_41::CGroupArchiveDlg::kRestore);
}

void CViscometerGroup::saveConfiguration() {
    LX_41::RunConfigurationDialog(*this, LX_41::CGroupArchiveDlg::kSave);
}

void CViscometerGroup::executeTrays(TrayWatcher* watcher) {
    int tray = 0;
    if (ViscometerInstrument* instrument = SingleInstrument(tray)) {
        // The modulo turns the group's tray number into the instrument's own: in slot 2 with one
        // tray each, 2 % 1 gives 0. A refusal ends the command without trying the base version.
        if (APPCORE::confirmRunOnUnwashedTube(*instrument, tray % instrument->getTrayCount()))
            instrument->executeTray(tray, watcher);
    } else {
        HVXViscometerGroup::executeTrays(watcher);
    }
}

void CViscometerGroup::resumeTrays() {
    int tray = 0;
    if (ViscometerInstrument* instrument = SingleInstrument(tray))
        instrument->resumeTray(tray % instrument->getTrayCount());
    else
        HVXViscometerGroup::resumeTrays();
}

void CViscometerGroup::washTrays(TrayWatcher* watcher) {
    int tray = 0;
    ViscometerInstrument* instrument = SingleInstrument(tray);
    if (!instrument) {
        HVXViscometerGroup::washTrays(watcher);
        return;
    }
    // Starts at the tray just found. The cast gives null for an empty slot or another instrument
    // type, and then nothing is washed.
    for (; tray < getMaxTrayCount(); ++tray)
        if (auto* driver = dynamic_cast<C_Viscometer*>(getInstrumentForTray(tray))) {
            driver->washTray(tray, watcher);
            return;
        }
}

void CViscometerGroup::searchForInstruments() {
    MINILXFinder finder;
    // One simulated instrument per port, never at "0".
    LX_41::SearchGroupPort(*this, m_setup, finder, kAddresses, 1, [this](const LX_41::ViscometerSetup& setup) {
        // Held by the unique_ptr until release, so an exception while showing notices still
        // destroys the driver.
        std::unique_ptr<CTrayViscometer> driver = CTrayViscometer::Create(setup);
        ShowNoticesOf(*driver);
        // The address's code is never a position 1 to 4: the instrument takes the first free slot.
        AddInstrument(driver.release(), int(setup.address)); // the group owns it
    });
}

} // namespace MINI_LX
