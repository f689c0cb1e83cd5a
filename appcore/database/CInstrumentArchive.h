/*
 * Lets callers keep and restore instrument settings by id without handling the stored text. The
 * class joins the record storage of CStateArchive to the InstrumentArchive interface. An
 * instrument is given by pointer or by its group and instrument indexes, with the same result.
 */
#pragma once

#include "appcore/database/CStateArchive.h"
#include "appcore/database/InstrumentArchive.h"

// The instrument archive over the shared State table implementation. Settings are stored under the
// instrument's type (ViscometerInstrument::getType) with the text of ViscometerInstrument::saveTray.
class CInstrumentArchive final : public CStateArchive, public InstrumentArchive {
public:
    void deleteState(std::wstring id) override;
    void loadSettings(std::wstring id, ViscometerInstrument* instrument, int restoreFlags) override;
    void loadSettings(std::wstring id, int groupIndex, int instrumentIndex, int restoreFlags) override;
    // Returns the dialog's own DoModal result, not an instrument or a record id.
    int chooseSettings(ViscometerInstrument* instrument) override;
    int chooseGroup(const int* leaveOut) override;
    void listStates(std::vector<std::wstring>& output, std::wstring type) override;
    void saveGroupSettingsAs(const int* leaveOut) override;
    void saveSettingsAs(ViscometerInstrument* instrument) override;
    void saveSettingsAs(int groupIndex, int instrumentIndex) override;
    void saveSettings(std::wstring id, int groupIndex, int instrumentIndex) override;
    // The instrument must not be null: its type is part of the record's key.
    void saveSettings(std::wstring id, ViscometerInstrument* instrument) override;

    void ListRecords(std::vector<std::wstring>& output, std::wstring type) override;
};
