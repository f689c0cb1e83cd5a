/*
 * Takes one target temperature from the operator and passes it to the instrument. A timer started
 * in OnInitDialog keeps calling EnableOK, which sets the OK button from the instrument's status,
 * and OnOK goes by that button instead of asking the instrument again. The unit is read once at
 * opening and holds until the dialog closes.
 */
#include "minilxgui/service/CForceTempDlg.h"

#include "appcore/dialogs/CNumEdit.h"
#include "minilx/driver/C_Viscometer.h"
#include "platform/system/UserNumbers.h"
#include "utilities/ConvertToCelsius.h"

#include <mutex>

namespace MINI_LX {

namespace ui = platform::ui;

CForceTempDlg::CForceTempDlg(C_Viscometer& instrument, ui::CWnd* parent)
    : CDialog(kTemplate, parent), m_instrument(instrument) {}

CForceTempDlg::~CForceTempDlg() = default;

bool CForceTempDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    bool celsius = true;
    {
        std::lock_guard lock(m_instrument.Data());
        std::lock_guard tube(m_instrument.Data().tube);
        celsius = m_instrument.Data().tube.celsius;
    }
    m_celsius = celsius;
    // One lower limit serves both units because -40 C and -40 F are the same temperature.
    m_edit = std::make_unique<CNumEdit>(3, 2, -40.001, Maximum(celsius));
    m_edit->SubclassDlgItem(kTemperature, this);
    m_timerRunning = SetTimer(kTimer, 1000) != 0;
    EnableOK();
    return true;
}

void CForceTempDlg::EnableOK() {
    // One set bit of the mask is enough: status 0x21 gives 0x20 and disables OK, while 0x01 gives
    // 0 and leaves the decision to the tube state.
    const bool busy = (m_instrument.GetInstrumentStatus() & kBusyStatus) != 0;
    const std::uint8_t tube = m_instrument.GetTubeStatus();
    if (ui::CWnd* ok = GetDlgItem(ui::IDOK))
        ok->EnableWindow(!busy && (tube == kTubeIdle || tube == kTubeReady));
}

void CForceTempDlg::OnTimer(ui::UINT_PTR id) {
    if (id == kTimer)
        EnableOK();
}

void CForceTempDlg::OnOK() {
    // A click queued before the tick disabled OK must not get past a busy instrument either.
    if (ui::CWnd* ok = GetDlgItem(ui::IDOK); ok && !ok->IsWindowEnabled())
        return;
    double target = 0;
    if (!platform::numbers::fromUserText(GetDlgItemText(kTemperature), target))
        target = 0;
    // The instrument works in degrees Celsius; the same bath range is offered in the tube's unit.
    if (!m_celsius)
        target = HVXCMN::ConvertToCelsius()(target);
    m_instrument.SendTargetTemperature(target, false);
    CDialog::OnOK();
}

void CForceTempDlg::OnDestroy() {
    if (m_timerRunning)
        KillTimer(kTimer);
    m_timerRunning = false;
    CDialog::OnDestroy();
}

} // namespace MINI_LX
