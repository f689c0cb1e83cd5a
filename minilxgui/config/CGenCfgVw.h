#pragma once

// General settings of one MiniLX: its ID, the check-standard reminders, what happens when the tray
// is finished and the empty-waste reminder; its identity shown read-only. A plain form with its own
// OK, Defaults, Cancel and Help: OK writes the instrument record and stores it, nothing is sent to
// the instrument. Below the action's level every editable control is disabled and the red note
// shows; OK still stores the values as they stand. GUI thread.

#include "minilxgui/service/CServiceView.h"
#include "minilxgui/service/CServiceViewAction.h"

#include <memory>

class CNumEdit;

namespace LX_41 {
class CIdEdit;
}

namespace MINI_LX {

class ViscometerData;

class ORVANTA_EXPORT CGenCfgVw : public CServiceView {
public:
    static constexpr unsigned kTemplate = 147, kTitle = 603;
    static constexpr platform::ui::UINT_PTR kTimer = 16;
    static constexpr int kDefaults = 3, kHelp = 57670, kId = 1014, kSerial = 1069, kFirmware = 1070, kPort = 1115,
                         kAddress = 1116, kPromptSamples = 1046, kSamples = 1073, kPromptDays = 1045, kDays = 1072,
                         kClearTray = 1111, kSignalTray = 3165, kWaste = 1047, kRinses = 1074;

    CGenCfgVw(C_Viscometer& instrument, std::wstring actionName);
    ~CGenCfgVw() override;

    // The record's options into the controls.
    void ShowSettings(const ViscometerData& record);

protected:
    bool OnCreated() override;
    void OnTick() override;
    bool OpensBelowLevel() const override { return true; }

private:
    void OnOK();
    void OnDefaults();
    void OnWaste();
    // "Signal When Tray Is Finished" means nothing when the tray is cleared.
    void ApplyClearTrayRule();

    std::unique_ptr<LX_41::CIdEdit> m_id;
    std::unique_ptr<CNumEdit> m_samples, m_days, m_rinses;
    // The reminder was switched on while the rinse count stood apart from the limit: OK restarts it.
    bool m_resetWaste = false;
};

class ORVANTA_EXPORT CGenConfigAction : public CServiceViewActionOf<CGenConfigAction, CGenCfgVw> {
public:
    explicit CGenConfigAction(C_Viscometer& instrument)
        : CServiceViewActionOf(instrument, CGenCfgVw::kTitle, L"General Configuration") {}
};

} // namespace MINI_LX
