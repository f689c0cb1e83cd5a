#pragma once

// Vacuum and pressure adjustment: while running, the pumps and valves are switched so that the
// technician can set the instrument's vacuum or pressure with the knobs on its front. The view holds
// the instrument's manual control while running, and stops the outputs when it goes.

#include "minilxgui/service/CServiceView.h"
#include "minilxgui/service/CServiceViewAction.h"

#include <cstdint>

namespace MINI_LX {

class ORVANTA_EXPORT CVacAdjustVw : public CServiceView {
public:
    static constexpr int kInstruction = 3068, kVacuum = 3108, kPressure = 3110, kStart = 3096;
    static constexpr unsigned kStrVacuumText = 355, kStrPressureText = 356, kStrAbort = 705, kStrStart = 706;
    // Pumps on with the three valves switched; the pressure adds the pressure/vacuum valve.
    static constexpr std::uint8_t kVacuumMask = 0x0F, kPressureMask = 0x4F, kStopMask = 0x00;

    CVacAdjustVw(C_Viscometer& instrument, const std::wstring& actionName);
    bool Running() const { return m_running; }

protected:
    bool OnCreated() override;
    void OnCancel() override;
    void OnTick() override;
    void OnDestroy() override;

private:
    void OnModeClicked();
    void OnStart();

    bool m_running = false;
};

class ORVANTA_EXPORT CAdjustVacuumAction : public CServiceViewActionOf<CAdjustVacuumAction, CVacAdjustVw> {
public:
    explicit CAdjustVacuumAction(C_Viscometer& instrument)
        : CServiceViewActionOf(instrument, 3014, L"MiniLX Adjust Vacuum Action") {}
};

} // namespace MINI_LX
