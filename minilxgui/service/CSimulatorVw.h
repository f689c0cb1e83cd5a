#pragma once

// The simulated MiniLX's physical world played by hand: a simulated instrument has no sensors,
// switches or solvent chamber of its own, so a user covers its tube sensors, raises its cup, fills
// its solvent chamber and breaks, learns and enables its sensors here. The pages write straight into
// the simulated instrument; one window per instrument, offered only while simulation is on. Closing
// the window lowers the cup and empties the chamber again. GUI thread.

#include "kincoregui/config/CConfigView.h"
#include "minilx/simulator/SimulatedViscometer.h"
#include "minilxgui/service/CServiceViewAction.h"
#include "platform/ui/CPropertyPage.h"

#include <array>
#include <memory>
#include <string>

class CChildFrame;

namespace HVXCMN {
class IPortSimulatedDevice;
}

namespace MINI_LX {

// The simulated MiniLX behind the instrument's simulated port: the device that owns it (kept alive
// by whoever holds it) and the instrument; both null for a real port or another simulator.
struct ORVANTA_EXPORT SimulatedMiniLXOf {
    explicit SimulatedMiniLXOf(C_Viscometer& instrument);
    std::shared_ptr<HVXCMN::IPortSimulatedDevice> device;
    SimulatedViscometer* simulator = nullptr;
};

// The tube sensors, the sample cup (the tray-in switch on a motorised tray) and the solvent chamber.
class ORVANTA_EXPORT CIOPage : public platform::ui::CPropertyPage {
public:
    static constexpr unsigned kTemplate = 106, kStrCupUp = 345, kStrTrayIn = 346;
    static constexpr int kCupUp = 3027, kFull = 3028, kEmpty = 1009;
    static constexpr std::array<int, 3> kSensor{1006, 1005, 1004}; // bottom, middle, top
    static constexpr platform::ui::UINT_PTR kTimer = 40;

    CIOPage(C_Viscometer& instrument, SimulatedMiniLXOf simulated);
    bool OnInitDialog() override;
    void OnTimer(platform::ui::UINT_PTR id) override;
    void OnDestroy() override;

private:
    void OnSensor(int sensor);
    void OnCupUp();
    void OnFull();
    void OnEmpty();

    SimulatedViscometer& Simulator() { return *m_simulated.simulator; }

    C_Viscometer& m_instrument;
    const SimulatedMiniLXOf m_simulated;
    bool m_motorised = false;
    bool m_timerRunning = false;
};

// The slave micro board's sensors (learned, enabled, opened, shorted) and which of those registers
// the master polls. A box whose change the board would not allow is refused with a beep.
class ORVANTA_EXPORT CSensorControlPage : public platform::ui::CPropertyPage {
public:
    using Register = SimulatedViscometer::SensorRegister;
    static constexpr unsigned kTemplate = 3185;
    static constexpr platform::ui::UINT_PTR kTimer = 41;
    struct Row {
        Register reg;
        int mask;                 // the polling box
        std::array<int, 3> boxes; // sensors 0, 1, 2
    };
    static constexpr std::array<Row, 4> kRows{{{Register::kLearned, 3065, {3032, 3035, 1012}},
                                               {Register::kEnabled, 3067, {1013, 3037, 3038}},
                                               {Register::kOpened, 3070, {3042, 3046, 3050}},
                                               {Register::kShorted, 1025, {3053, 3057, 3062}}}};

    explicit CSensorControlPage(SimulatedMiniLXOf simulated);
    bool OnInitDialog() override;
    void OnTimer(platform::ui::UINT_PTR id) override;
    void OnDestroy() override;

private:
    void OnMask(const Row& row);
    void OnSensor(const Row& row, int sensor);
    // The mask boxes and the rows' enabling from the poll mask, which the procedures change too.
    void RefreshMasks();
    // A box the board refuses: unchecked with a beep.
    void Refuse(int box);
    bool Checked(int box) const { return IsDlgButtonChecked(box) != 0; }
    bool Bit(Register r, int sensor) const;

    SimulatedViscometer& Simulator() const { return *m_simulated.simulator; }

    const SimulatedMiniLXOf m_simulated;
    bool m_timerRunning = false;
};

class ORVANTA_EXPORT CSimulatorVw : public KV_COMMONGUI::CConfigView {
public:
    CSimulatorVw(C_Viscometer& instrument, const std::wstring& actionName);
    // Makes the view in the frame with its two pages, the I/O page active; false (nothing made) when
    // the instrument is not a simulated MiniLX.
    bool CreateView(CChildFrame* frame);

    CIOPage& IOPage() { return *m_io; }
    CSensorControlPage& SensorPage() { return *m_sensors; }

protected:
    void OnOK() override;
    void OnCancel() override;

private:
    void CloseFrame();

    const SimulatedMiniLXOf m_simulated;
    std::shared_ptr<CIOPage> m_io;
    std::shared_ptr<CSensorControlPage> m_sensors;
};

class ORVANTA_EXPORT CSimulatorAction : public CServiceViewActionOf<CSimulatorAction, CSimulatorVw> {
public:
    explicit CSimulatorAction(C_Viscometer& instrument)
        : CServiceViewActionOf(instrument, 611, L"Simulator Service") {}
};

} // namespace MINI_LX
