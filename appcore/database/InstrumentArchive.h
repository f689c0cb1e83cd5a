#pragma once

// The instrument archive: the State table as the instruments use it, for their saved settings
// (ID "<name>.<instrument type>"). Failures throw ArchiveException (a load of a record that is not
// there: ArchiveException::recordNotFound, unlike one that could not be read). Handed out by
// GetInstrumentArchive; lives until the process ends.

#include "platform/system/Export.h"

#include <string>
#include <vector>

class ViscometerInstrument;

class ORVANTA_EXPORT InstrumentArchive {
public:
    // Restore flags of loadSettings, added together.
    static constexpr int kRestoreServiceSettings = 8;
    static constexpr int kRestoreInstrumentSettings = 4;
    static constexpr int kRestoreTraySettings = 2;
    static constexpr int kRestoreSampleInformation = 1;

    virtual void deleteState(std::wstring id) = 0;
    virtual void loadSettings(std::wstring id, ViscometerInstrument* instrument, int restoreFlags) = 0;
    virtual void loadSettings(std::wstring id, int groupIndex, int instrumentIndex, int restoreFlags) = 0;
    virtual int chooseSettings(ViscometerInstrument* instrument) = 0;
    // leaveOut: group indices not offered, ended by -1, or null. Returns -1 when cancelled.
    virtual int chooseGroup(const int* leaveOut) = 0;
    virtual void listStates(std::vector<std::wstring>& output, std::wstring type) = 0;
    virtual void saveGroupSettingsAs(const int* leaveOut) = 0;
    virtual void saveSettingsAs(ViscometerInstrument* instrument) = 0;
    virtual void saveSettingsAs(int groupIndex, int instrumentIndex) = 0;
    virtual void saveSettings(std::wstring id, int groupIndex, int instrumentIndex) = 0;
    virtual void saveSettings(std::wstring id, ViscometerInstrument* instrument) = 0;
    virtual ~InstrumentArchive() = default;
};

extern "C" ORVANTA_EXPORT InstrumentArchive* GetInstrumentArchive();
