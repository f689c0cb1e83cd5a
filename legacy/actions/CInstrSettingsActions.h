#pragma once

// Saving and restoring the instrument's settings and trays through the instrument archive's dialogs.
// Both bear one name, so a lookup by name always yields the save action.

#include "legacy/actions/CBaseAction.h"

namespace LX_41 {

class C_Viscometer;

// While the instrument's stored settings could not be read, tells the user that its settings are
// neither saved under a name nor restored (C_Viscometer::UnreadSettingsRefusal) and answers true: the
// command does nothing more. Every family's save and restore commands ask it first.
ORVANTA_EXPORT bool TellSettingsUnread(C_Viscometer& instrument);

class ORVANTA_EXPORT CSaveInstrAction : public CBaseAction {
public:
    explicit CSaveInstrAction(CTrayViscometer& instrument) : CBaseAction(instrument, 615) {}
    std::wstring getName() override { return L"LX41 Instrument Settings"; }
    // The archive's save dialog, when the user's level allows it and the settings were read; true.
    bool edit() override;
};

class ORVANTA_EXPORT CLoadInstrAction : public CBaseAction {
public:
    static constexpr unsigned kStrConstantsNotSent = 36001;

    explicit CLoadInstrAction(CTrayViscometer& instrument) : CBaseAction(instrument, 616) {}
    std::wstring getName() override { return L"LX41 Instrument Settings"; }
    // The archive's restore dialog, once the stored settings were read; when more than sample
    // information was restored, sends the restored settings to the instrument (reporting bulb
    // constants that cannot be sent). True.
    bool edit() override;
};

} // namespace LX_41
