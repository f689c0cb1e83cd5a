#pragma once

// Sets the bath of a low-temperature MiniLX to a target on demand (the monitor's "Force
// Temperature..."): the target within the bath's range in the tube's unit, sent in degrees Celsius
// as the target temperature without storing it. OK waits while the instrument is busy. Modal, GUI thread.

#include "platform/ui/CDialog.h"

#include <cstdint>
#include <memory>

class CNumEdit;

namespace MINI_LX {

class C_Viscometer;

class ORVANTA_EXPORT CForceTempDlg : public platform::ui::CDialog {
public:
    static constexpr unsigned kTemplate = 3029;
    static constexpr int kTemperature = 1058;
    static constexpr platform::ui::UINT_PTR kTimer = 42;
    // Status bits and tube states that keep OK disabled: the bath is not free to take a target.
    static constexpr std::uint8_t kBusyStatus = 0x70, kTubeIdle = 0, kTubeReady = 18;

    CForceTempDlg(C_Viscometer& instrument, platform::ui::CWnd* parent = nullptr);
    ~CForceTempDlg() override;

    bool OnInitDialog() override;
    void OnOK() override;
    // The highest target the edit takes (the lowest is -40 in either unit).
    static double Maximum(bool celsius) { return celsius ? 30.001 : 86.001; }

protected:
    void OnTimer(platform::ui::UINT_PTR id) override;
    void OnDestroy() override;

private:
    void EnableOK();

    C_Viscometer& m_instrument;
    std::unique_ptr<CNumEdit> m_edit;
    bool m_celsius = true;
    bool m_timerRunning = false;
};

} // namespace MINI_LX
