/*
 * Stores and reads the trays of instruments as text records, each keyed by an ID and the
 * instrument's type. The overloads taking group and instrument indexes look the instrument up in
 * the instrument manager and pass it to the pointer overloads, which do the work. Listing and
 * deleting go straight to the record operations.
 */
#include "appcore/CInstrumentArchive.h"

#include "appcore/InstrumentManager.h"
#include "appcore/ViscometerInstrument.h"
#include "mainprogram/common/InvalidException.h"

void CInstrumentArchive::deleteState(std::wstring id) {
    RemoveRecord(std::move(id));
}

void CInstrumentArchive::loadSettings(std::wstring id, ViscometerInstrument* instrument, int restoreFlags) {
    // The instrument must not be null: its type selects the record. The text is read in full
    // before loadTray gets it, so an exception from ReadRecord leaves the tray untouched.
    asArchiveFailure([&] {
        std::wstring settings;
        ReadRecord(std::move(id), instrument->getType(), settings);
        instrument->loadTray(restoreFlags, settings);
    });
}

void CInstrumentArchive::loadSettings(std::wstring id, int groupIndex, int instrumentIndex, int restoreFlags) {
    // The lookup runs inside the wrapper too, so an exception from getInstrument takes the same
    // path as one from reading.
    asArchiveFailure([&] {
        loadSettings(std::move(id), GetInstrumentManager()->getInstrument(groupIndex, instrumentIndex),
                     restoreFlags);
    });
}

// The settings dialogs are not part of this library yet: the operations that show them refuse.
int CInstrumentArchive::chooseSettings(ViscometerInstrument*) {
    throw InvalidException();
}

int CInstrumentArchive::chooseGroup(const int*) {
    throw InvalidException();
}

void CInstrumentArchive::saveGroupSettingsAs(const int*) {
    throw InvalidException();
}

void CInstrumentArchive::saveSettingsAs(ViscometerInstrument*) {
    throw InvalidException();
}

void CInstrumentArchive::saveSettingsAs(int groupIndex, int instrumentIndex) {
    // Ends in the pointer overload's InvalidException, raised inside the wrapper, even when the
    // lookup succeeds.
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

void CInstrumentArchive::saveSettings(std::wstring id, ViscometerInstrument* instrument) {
    asArchiveFailure([&] { WriteRecord(std::move(id), instrument->getType(), instrument->saveTray()); });
}

void CInstrumentArchive::ListRecords(std::vector<std::wstring>& output, std::wstring type) {
    CStateArchive::ListRecords(output, std::move(type));
}
