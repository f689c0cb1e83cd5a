#pragma once

// The TLX62 service windows: motor control, temperature calibration, sensor training (with its power
// level dialog) and tube wash, each a service view (ServiceView.h) with one page per tray.

#include "tlx60gui/ServiceView.h"

#include "platform/ui/CDialog.h"

#include <memory>
#include <vector>

class CNumEdit;

namespace ORVANTA_CMN {
class IConfigParameter;
}

namespace HVXCMN {
class HVXLED;
}

namespace TLX60 {

// Home the tray motors, move the tray to a position with the elevator down, in the middle or up,
// engage or disengage the preheat arm.
class CMotorControlPage : public CServicePage {
public:
    static constexpr platform::ui::UINT kTemplateId = 7002;
    static constexpr int kStartId = 3078;
    static constexpr int kHomeId = 3120;
    static constexpr int kPositionId = 3123;
    static constexpr int kSpinId = 1068;
    static constexpr int kElevatorId = 3133;
    static constexpr int kDisengageId = 5010;
    static constexpr int kEngageId = 5009;
    static constexpr int kCurrentPositionId = 5008;

    CMotorControlPage(KV_COMMON::IKinematicInstrument* instrument, int index);
    bool OnInitDialog() override;
    void RefreshControls() override;

private:
    void OnStart();
    void OnHomeMotors();
    void OnSequenceFinished() override;
    bool hasPreheatArm() const;
    void enableSetUp(bool enable);

    bool homeChecked = false;
};

// Correct a bath's temperature reading against a reference thermometer, or clear the correction.
class CTemperatureCalibrationPage : public CServicePage {
public:
    static constexpr platform::ui::UINT kTemplateId = 3017;
    static constexpr int kReferenceId = 1079;
    static constexpr int kUnitId = 3074;
    static constexpr int kCalibrateId = 1080;
    static constexpr int kClearId = 1081;
    static constexpr int kTargetId = 7032;
    static constexpr int kCurrentId = 7033;

    CTemperatureCalibrationPage(KV_COMMON::IKinematicInstrument* instrument, int bath);
    ~CTemperatureCalibrationPage() override;
    bool OnInitDialog() override;
    void RefreshControls() override;

private:
    void OnCalibrate();
    void OnClearOffset();
    void OnSequenceFinished() override;
    void showTemperatures();

    std::unique_ptr<CNumEdit> m_reference;
};

// Teach a tube's sensors their trip points: home, optional wash, training, position to the oil cup
// and trip points; the sensors' learned, open and shorted lamps.
class CTrainSensorsPage : public CServicePage {
public:
    static constexpr platform::ui::UINT kTemplateId = 3021;
    static constexpr int kStartId = 3078;
    static constexpr int kPrewashId = 3079;
    static constexpr int kTripPointsOnlyId = 3084;
    static constexpr int kPowerLevelId = 1148;
    static constexpr int kFirstLabelId = 5002;
    static constexpr int kFirstLearnedId = 2500;
    static constexpr int kFirstOpenedId = 2504;
    static constexpr int kFirstShortedId = 2508;
    static constexpr int kTargetId = 7032;
    static constexpr int kCurrentId = 7033;

    CTrainSensorsPage(KV_COMMON::IKinematicInstrument* instrument, int tube);
    ~CTrainSensorsPage() override;
    bool OnInitDialog() override;
    void RefreshControls() override;
    // The training action of the page, which keeps the power level set for it.
    const std::shared_ptr<ORVANTA_CMN::IAction>& trainAction() const { return m_trainAction; }

private:
    void OnStart();
    void OnSetPowerLevel();
    void OnSequenceFinished() override;
    void EnableControls(bool enable, int skip);
    void ShowSensorColumns();

    std::vector<std::unique_ptr<HVXCMN::HVXLED>> m_learned, m_opened, m_shorted;
    std::shared_ptr<ORVANTA_CMN::IAction> m_trainAction;
    int skipIndex = -1;
};

// Wash one tube on demand, homing the tray first when its motors have not been homed.
class CWashTubePage : public CServicePage {
public:
    static constexpr platform::ui::UINT kTemplateId = 176;
    static constexpr int kBeginId = 1087;
    static constexpr int kBypassId = 1049;
    static constexpr int kWarningId = 1050;
    static constexpr int kLastSampleId = 5011;
    static constexpr int kDefaultId = 5012;
    static constexpr int kStatusId = 1088;

    CWashTubePage(KV_COMMON::IKinematicInstrument* instrument, int tube);
    bool OnInitDialog() override;
    void RefreshControls() override;

private:
    void OnBeginWash();
    void OnBypass();
    void OnSequenceFinished() override;
    void EnableControls(bool enable, int skip);

    int skipIndex = -1;
};

} // namespace TLX60

namespace TLX60GUI {

// The training power in µW, 1 to 10000.
class SetPowerLevelDlg : public platform::ui::CDialog {
public:
    static constexpr platform::ui::UINT kTemplateId = 5000;
    static constexpr int kLevelId = 5006;

    explicit SetPowerLevelDlg(std::shared_ptr<ORVANTA_CMN::IConfigParameter> powerLevel,
                              platform::ui::CWnd* parent = nullptr);
    ~SetPowerLevelDlg() override;
    std::intptr_t DoModal() override;
    bool OnInitDialog() override;
    void OnOK() override;

private:
    std::shared_ptr<ORVANTA_CMN::IConfigParameter> powerLevel;
    std::unique_ptr<CNumEdit> m_level;
};

} // namespace TLX60GUI

namespace TLX60 {

class CMotorControlServiceView : public CServiceView {
public:
    explicit CMotorControlServiceView(KV_COMMONGUI::IInterimViscometerInstrument& instrument);
};

class CTemperatureCalibrationView : public CServiceView {
public:
    explicit CTemperatureCalibrationView(KV_COMMONGUI::IInterimViscometerInstrument& instrument);
};

class CTrainSensorsView : public CServiceView {
public:
    explicit CTrainSensorsView(KV_COMMONGUI::IInterimViscometerInstrument& instrument);
};

class CWashServiceView : public CServiceView {
public:
    explicit CWashServiceView(KV_COMMONGUI::IInterimViscometerInstrument& instrument);
};

} // namespace TLX60
