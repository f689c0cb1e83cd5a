/*
 * Turns one button into a start/abort toggle that queues an output mask to the instrument and
 * takes or gives back manual control. The checked radio button picks the mask only at the moment
 * of starting; from then on both radio buttons and Cancel stay disabled until the run is stopped.
 * If the window is destroyed during a run, the stop mask is queued before control is released.
 */
#include "minilxgui/service/CVacAdjustVw.h"

#include "minilx/actions/CMiniLXAction.h"
#include "minilx/driver/C_Viscometer.h"
#include "minilxgui/ModuleResources.h"

namespace MINI_LX {

namespace ui = platform::ui;

CVacAdjustVw::CVacAdjustVw(C_Viscometer& instrument, const std::wstring& actionName)
    : CServiceView(instrument, actionName, 3024, 3014, 43, unsigned(std::max(1, instrument.GetPollInterval() / 2)),
                   L"miniLX.chm::/html/Adjust_Vacuum_Pressure.htm") {
    onControl(kVacuum, ui::BN_CLICKED, [this] { OnModeClicked(); });
    onControl(kPressure, ui::BN_CLICKED, [this] { OnModeClicked(); });
    onControl(kStart, ui::BN_CLICKED, [this] { OnStart(); });
}

void CVacAdjustVw::OnCancel() {
    if (!m_running)
        CloseFrame();
}

bool CVacAdjustVw::OnCreated() {
    CheckRadioButton(kVacuum, kPressure, kVacuum);
    OnModeClicked();
    return true;
}

void CVacAdjustVw::OnModeClicked() {
    SetDlgItemText(kInstruction, ModuleString(IsDlgButtonChecked(kVacuum) ? kStrVacuumText : kStrPressureText));
}

void CVacAdjustVw::OnStart() {
    m_running = !m_running;
    std::uint8_t mask = kStopMask;
    if (m_running)
        mask = IsDlgButtonChecked(kVacuum) ? kVacuumMask : kPressureMask;
    Viscometer().QueueCommand(mask); // nothing goes to a simulated instrument
    SetDlgItemText(kStart, ModuleString(m_running ? kStrAbort : kStrStart));
    if (m_running)
        HoldManualControl();
    else
        ReleaseManualControl();
    // Applies the new enabled states at once instead of leaving them to the next tick.
    OnTick();
}

void CVacAdjustVw::OnTick() {
    const auto flags = BusyFlags();
    const bool busy = flags[CMiniLXAction::kServiceView] || flags[CMiniLXAction::kServiceAction] ||
                      flags[CMiniLXAction::kSensorTraining] || flags[CMiniLXAction::kTrayRun];
    // The button stays enabled during its own run even if a busy flag is set, because it is also
    // the abort button.
    EnableControl(kStart, !busy || m_running);
    EnableControl(kVacuum, !busy && !m_running);
    EnableControl(kPressure, !busy && !m_running);
    EnableControl(ui::IDCANCEL, !m_running);
}

void CVacAdjustVw::OnDestroy() {
    if (m_running) {
        m_running = false;
        Viscometer().QueueCommand(kStopMask);
    }
    ReleaseManualControl();
    CServiceView::OnDestroy();
}

} // namespace MINI_LX
