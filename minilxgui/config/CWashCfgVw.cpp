/*
 * Edits the wash programme of one instrument on a dialog page and sends it. The model decides
 * once, in OfferedBy, which controls exist for the user. Values then travel from the working copy
 * through ShowSettings into the controls, and on OK through WriteSettings into the live settings,
 * from where CWashCfgVw::Send starts the transfer. ClearHidden runs on both ways, so a value
 * behind a hidden control cannot slip through unnoticed.
 */
#include "minilxgui/config/CWashCfgVw.h"

#include "minilx/actions/ParameterStateMachines.h"
#include "minilx/driver/C_Viscometer.h"
#include "platform/ui/CSpinButtonCtrl.h"

namespace MINI_LX {

namespace ui = platform::ui;

CWashSetup::CWashSetup(C_Viscometer& instrument)
    : CSetupPage(instrument, kTemplate, L"Wash_configuration.htm"), m_offered(OfferedBy(Model())) {
    std::lock_guard lock(Copy());
    ClearHidden(Copy());
}

// Bit 0x80 of model.a swaps pause for skip: a = 0x00 offers the pause, a = 0x80 the skip, and a =
// 0x01 neither. Firmware is compared as a whole number, 227 standing for 2.27.
CWashSetup::Offered CWashSetup::OfferedBy(const MiniLXModel& model) {
    const bool multiTemperature = (model.a & 0x80) != 0;
    return {.solventEmpty = model.firmware >= 227,
            .pause = !(model.a & 0x01) && !multiTemperature,
            .bulb2Rinses = !model.LowTemperature(),
            .skip = multiTemperature,
            .solventC = (model.b & 0x20) != 0};
}

void CWashSetup::ClearHidden(ViscometerSettingsFields& record) const {
    if (!m_offered.pause)
        record.pauseBeforeWash = false;
    // Index 1 of each rinse pair is bulb 2; bulb 1's count stays as it is.
    if (!m_offered.bulb2Rinses)
        record.rinseA[1] = record.rinseB[1] = record.rinseC[1] = 0;
    if (!m_offered.skip)
        record.skipWash = false;
    if (!m_offered.solventC) {
        record.rinseC = {0, 0};
        record.fillC = record.flushC = 0;
    }
}

void CWashSetup::Hide(std::initializer_list<int> ids) {
    for (int id : ids)
        if (ui::CWnd* control = GetDlgItem(id))
            control->ShowWindow(ui::SW_HIDE);
}

bool CWashSetup::OnInitDialog() {
    for (std::size_t i = 0; i < kSpins; ++i)
        if (auto* spin = GetDlgItemAs<ui::CSpinButtonCtrl>(kSpin[i])) {
            // The buddy is found by offset, so spin 3000 drives edit 3200. A control missing from
            // the template is skipped.
            spin->SetBuddy(GetDlgItem(kSpin[i] + kEditOffset));
            spin->SetRange(kMin[i], kMax[i]);
        }
    const auto hideSpin = [this](Spin spin) { Hide({kSpin[spin], kSpin[spin] + kEditOffset}); };
    if (!m_offered.solventEmpty) {
        hideSpin(kSolventEmpty);
        Hide({kSolventEmptyLabel});
    }
    if (!m_offered.pause)
        Hide({kPause});
    if (!m_offered.bulb2Rinses) {
        for (Spin spin : {kRinseA2, kRinseB2, kRinseC2})
            hideSpin(spin);
        Hide({kBulb2Labels[0], kBulb2Labels[1], kBulb2Labels[2]});
    }
    if (!m_offered.skip)
        Hide({kSkip});
    if (!m_offered.solventC) {
        for (Spin spin : {kRinseC1, kRinseC2, kFillC, kFlushC})
            hideSpin(spin);
        // The third bulb 2 label belongs to the solvent C row, so it goes here too, even on a
        // model that has bulb 2 rinses.
        Hide({kSolventCFrame, kBulb2Labels[2], kSolventCLabels[0], kSolventCLabels[1], kSolventCLabels[2]});
    }
    return CSetupPage::OnInitDialog();
}

// Locks are taken in the order instrument data, tube, working copy. The tube's lock is released
// before the copy's is taken, while the data lock is held to the end.
void CWashSetup::RefreshTubeType() {
    C_Viscometer& instrument = Viscometer();
    std::lock_guard lock(instrument.Data());
    int fastRun = 0;
    {
        std::lock_guard tube(instrument.Data().tube);
        fastRun = instrument.Data().tube.fastRun;
    }
    std::lock_guard copy(Copy());
    Copy().fastRun = fastRun;
}

void CWashSetup::ShowSettings() {
    if (!IsWindow())
        return;
    ViscometerSettingsFields shown;
    {
        std::lock_guard lock(Copy());
        // Defaults bring back values the model has no control for.
        ClearHidden(Copy());
        shown = Copy();
    }
    // The order must match the Spin enumeration, because the loop below pairs values and controls
    // by index alone.
    const std::array<int, kSpins> values{shown.rinseA[0], shown.rinseA[1], shown.rinseB[0], shown.rinseB[1],
                                         shown.rinseC[0], shown.rinseC[1], shown.fillA,     shown.flushA,
                                         shown.fillB,     shown.flushB,    shown.fillC,     shown.flushC,
                                         shown.tipSoak,   shown.airDry,    shown.cupEmpty,  shown.solventEmpty};
    for (std::size_t i = 0; i < kSpins; ++i)
        if (auto* spin = GetDlgItemAs<ui::CSpinButtonCtrl>(kSpin[i]))
            spin->SetPos(values[i]);
    CheckDlgButton(kPause, shown.pauseBeforeWash ? 1 : 0);
    CheckDlgButton(kSkip, shown.skipWash ? 1 : 0);
}

// A missing control counts as 0.
int CWashSetup::Position(Spin spin) const {
    auto* control = GetDlgItemAs<ui::CSpinButtonCtrl>(kSpin[spin]);
    return control ? control->GetPos() : 0;
}

void CWashSetup::WriteSettings(ViscometerSettings& live) {
    const auto byte = [this](Spin spin) { return std::uint8_t(Position(spin)); };
    live.rinseA = {byte(kRinseA1), byte(kRinseA2)};
    live.rinseB = {byte(kRinseB1), byte(kRinseB2)};
    live.rinseC = {byte(kRinseC1), byte(kRinseC2)};
    live.fillA = byte(kFillA);
    live.flushA = byte(kFlushA);
    live.fillB = byte(kFillB);
    live.flushB = byte(kFlushB);
    live.fillC = byte(kFillC);
    live.flushC = byte(kFlushC);
    live.tipSoak = byte(kTipSoak);
    // Air dry goes up to 600 and needs 16 bits; cut to a byte, 600 would become 88. The other
    // ranges end at 255 or below.
    live.airDry = std::uint16_t(Position(kAirDry));
    live.cupEmpty = byte(kCupEmpty);
    live.solventEmpty = byte(kSolventEmpty);
    live.pauseBeforeWash = IsDlgButtonChecked(kPause) != 0;
    live.skipWash = IsDlgButtonChecked(kSkip) != 0;
    // Hidden spins and check boxes still report a state, so this has to come after all the reads.
    ClearHidden(live);
}

// ---- CWashCfgVw ----

CWashCfgVw::CWashCfgVw(C_Viscometer& instrument, std::wstring actionName)
    : CConfigView(instrument, std::move(actionName), kTitle, kTimer, 1000),
      m_page(std::make_shared<CWashSetup>(instrument)) {}

void CWashCfgVw::Send() { CWashConfigAction::SendWashParams(Viscometer()); }

void CWashConfigAction::SendWashParams(C_Viscometer& instrument) {
    RunSettingsMachine(instrument, [](LX_41::ActionRunRecord& run) { return CSetWashParamsStateMachine::Create(run, 1); });
}

} // namespace MINI_LX
