#include "minilxgui/service/CSetBitsVw.h"

#include "minilx/actions/CMiniLXAction.h"
#include "minilx/driver/C_Viscometer.h"

namespace MINI_LX {

namespace ui = platform::ui;

CSetBitsVw::CSetBitsVw(C_Viscometer& instrument, const std::wstring& actionName)
    : CServiceView(instrument, actionName, 101, 605, 42, unsigned(std::max(1, instrument.GetPollInterval() / 2)),
                   L"miniLX.chm::/html/General_configuration.htm") {
    for (const Output& output : kOutputs)
        onControl(output.box, ui::BN_CLICKED, [this, mask = output.mask] { OnToggleBit(mask); });
    onCommand(ui::IDOK, [this] { CloseFrame(); });
}

bool CSetBitsVw::OnCreated() {
    // The instrument's outputs are not read back: the view starts from all unchecked.
    for (const Output& output : kOutputs)
        CheckDlgButton(output.box, 0);
    return true;
}

void CSetBitsVw::OnToggleBit(std::uint8_t mask) {
    // The box has changed its own state with the click; the bit follows it.
    m_mask ^= mask;
    Viscometer().QueueCommand(m_mask); // nothing goes to a simulated instrument
}

void CSetBitsVw::OnTick() {
    const auto busy = BusyFlags();
    if (busy[CMiniLXAction::kTrayRun] || busy[CMiniLXAction::kTrayPaused] || busy[CMiniLXAction::kServiceAction] ||
        busy[CMiniLXAction::kSensorTraining])
        ReleaseManualControl();
    else
        HoldManualControl();
}

void CSetBitsVw::OnDestroy() {
    if (m_mask) {
        m_mask = 0;
        Viscometer().QueueCommand(0);
    }
    ReleaseManualControl();
    CServiceView::OnDestroy();
}

} // namespace MINI_LX
