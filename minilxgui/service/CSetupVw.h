#pragma once

// The MiniLX instrument setup: writes the instrument's serial number and option flags and shows them
// back from its model-type answer (a simulated instrument keeps its options and the view says so); the options that the firmware does not know stay disabled, and
// options that exclude each other (low temperature against polymer, multi-temperature, high
// temperature and overdraw seconds; the 15- against the 25-position tray) follow each other. It keeps
// the driver's count of tray positions in step with the options and stores the settings when it
// changes. Replies come on the driver's thread: the relay posts them here, and the view changes its
// controls on the GUI thread.

#include "legacygui/config/SetupCommandWait.h"
#include "minilxgui/service/CServiceView.h"
#include "minilxgui/service/CServiceViewAction.h"

#include <cstdint>
#include <memory>

namespace MINI_LX {

class ReplyRelay;

class ORVANTA_EXPORT CSetupVw : public CServiceView {
public:
    static constexpr int kSerialNumber = 1069, kUpdateSerial = 1076, kUpdateOptions = 1077, kClose = 1047;
    static constexpr int kMotorTray = 3189, kRs485 = 1001, kLowTemperature = 3022, kVacuumChoke = 1094,
                         kTray25 = 1093, kPolymer = 3156, kMultiTemperature = 3161, kOptical = 3163,
                         kWasteValve = 3164, kSingleBulb = 3165, kTray15 = 1095, kHighTemperature = 3023,
                         kThreeSolvents = 3024, kOverdrawSeconds = 3026, kShaftStirring = 3025;
    static constexpr platform::ui::UINT kShowFailure = 34373, kShowSettings = 34374, kAskModel = 34375,
                                        kReply = 38416;
    static constexpr unsigned kStrNotTaken = 306, kStrSimulatedKeepsOptions = 307,
                               kStrSimulatedKeepsSerial = 308;
    static constexpr std::size_t kSerialLength = 16;

    CSetupVw(C_Viscometer& instrument, const std::wstring& actionName);
    ~CSetupVw() override;

    // Tray positions by the option bytes (pure, tested).
    static int TrayPositions(std::uint8_t optionsA, std::uint8_t optionsB);
    // The option bytes the boxes say; bits without a box keep what the instrument has (pure on the
    // boxes' states, tested through the view).
    std::pair<std::uint8_t, std::uint8_t> OptionBytes() const;
    bool Waiting() const { return m_wait.Pending(); }
    void ShowSettings();

protected:
    bool OnCreated() override;
    void OnTick() override;
    void OnDestroy() override;

private:
    struct Option {
        int box;
        int byte; // 1 or 2
        std::uint8_t bit;
        int firmware; // hundredths from which the instrument knows it
    };
    static const Option kOptions[15];

    int Firmware() const;
    bool Checked(int box) const { return IsDlgButtonChecked(box) != 0; }
    void Set(int box, bool checked);
    void Disable(int box); // unchecked and disabled
    void OnUpdateSerialNumber();
    void OnUpdateOptions();
    void StartWaiting();
    void EnableUpdates(bool on);
    void TakeReplies();
    void ShowFailure();
    // A simulated instrument keeps the options it was set up with: the changed ones are named, the
    // boxes show the instrument's again, and nothing is sent. False when no option changed.
    bool RefusedBySimulation(std::uint8_t a, std::uint8_t b);
    void TellSimulationKeeps(const std::wstring& text);
    // The click rules.
    void OnMotorTray();
    void OnLowTemperature();
    void OnExcludingLowTemperature();

    std::unique_ptr<ReplyRelay> m_replies;
    LX_41::SetupCommandWait m_wait{{L"SN", L"SO"}};
};

class ORVANTA_EXPORT CSetupAction : public CServiceViewActionOf<CSetupAction, CSetupVw> {
public:
    explicit CSetupAction(C_Viscometer& instrument) : CServiceViewActionOf(instrument, 601, L"MiniLX Setup") {}
};

} // namespace MINI_LX
