/*
 * Turns an instrument's settings into stored text and back, and runs the dialogs in which a user
 * picks what to load or save. Calls that take indexes look the instrument up through the
 * instrument manager and hand it to the overload that takes a pointer, where the work is done.
 * Reading, writing and index lookups run inside asArchiveFailure; the dialogs given this archive
 * can call back into it.
 */
#include "appcore/database/CInstrumentArchive.h"

#include "appcore/common/CoreLibrary.h"
#include "appcore/dialogs/CGroupLoad.h"
#include "appcore/dialogs/CInstrLoad.h"
#include "appcore/dialogs/CInstrSave.h"
#include "appcore/dialogs/CInstrStr.h"
#include "appcore/instruments/InstrumentManager.h"
#include "appcore/instruments/ViscometerInstrument.h"
#include "platform/ui/UiDefs.h"

void CInstrumentArchive::deleteState(std::wstring id) {
    RemoveRecord(std::move(id));
}

// The record is read in full before loadTray runs, so a read that throws leaves the instrument as
// it was.
void CInstrumentArchive::loadSettings(std::wstring id, ViscometerInstrument* instrument, int restoreFlags) {
    asArchiveFailure([&] {
        std::wstring settings;
        ReadRecord(std::move(id), instrument->getType(), settings);
        instrument->loadTray(restoreFlags, settings);
    });
}

void CInstrumentArchive::loadSettings(std::wstring id, int groupIndex, int instrumentIndex, int restoreFlags) {
    asArchiveFailure([&] {
        loadSettings(std::move(id), GetInstrumentManager()->getInstrument(groupIndex, instrumentIndex),
                     restoreFlags);
    });
}

int CInstrumentArchive::chooseSettings(ViscometerInstrument* instrument) {
    CInstrLoad dialog(instrument, nullptr, this);
    APPCORE::CoreResourceScope resources;
    return static_cast<int>(dialog.DoModal());
}

// Gives -1 unless the dialog ends with IDOK; the selection is read while the dialog still exists.
int CInstrumentArchive::chooseGroup(const int* leaveOut) {
    CGroupLoad dialog(leaveOut);
    APPCORE::CoreResourceScope resources;
    return dialog.DoModal() == platform::ui::IDOK ? dialog.selectedGroup() : -1;
}

void CInstrumentArchive::saveGroupSettingsAs(const int* leaveOut) {
    CInstrStr dialog(leaveOut, nullptr, this);
    APPCORE::CoreResourceScope resources;
    dialog.DoModal();
}

void CInstrumentArchive::saveSettingsAs(ViscometerInstrument* instrument) {
    CInstrSave dialog(instrument, nullptr, this);
    APPCORE::CoreResourceScope resources;
    dialog.DoModal();
}

void CInstrumentArchive::saveSettingsAs(int groupIndex, int instrumentIndex) {
    asArchiveFailure(
        [&] { saveSettingsAs(GetInstrumentManager()->getInstrument(groupIndex, instrumentIndex)); });
}

void CInstrumentArchive::listStates(std::vector<std::wstring>& output, std::wstring type) {
    ListRecords(output, std::move(type));
}

void CInstrumentArchive::saveSettings(std::wstring id, int groupIndex, int instrumentIndex) {
    asArchiveFailure([&] {
        saveSettings(std::move(id), GetInstrumentManager()->getInstrument(groupIndex, instrumentIndex));
    });
}

// The type and the tray text are made before WriteRecord is entered: if saveTray throws, nothing
// is written.
void CInstrumentArchive::saveSettings(std::wstring id, ViscometerInstrument* instrument) {
    asArchiveFailure([&] { WriteRecord(std::move(id), instrument->getType(), instrument->saveTray()); });
}

// The base is named explicitly; an unqualified call would come back here without end.
void CInstrumentArchive::ListRecords(std::vector<std::wstring>& output, std::wstring type) {
    CStateArchive::ListRecords(output, std::move(type));
}
