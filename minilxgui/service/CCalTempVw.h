#pragma once

// The MiniLX's bath temperature offsets: calibration against a reference thermometer at the
// configured temperature (CCalTempVw) and the clearing of offsets (CZeroCalTempVw). Each change is
// sent with the target temperature, put back when the instrument does not take it, and stored with
// the instrument's settings. The target-temperature machine runs to its end on the GUI thread.

#include "minilxgui/service/CServiceView.h"
#include "minilxgui/service/CServiceViewAction.h"

#include <memory>

namespace MINI_LX {

// Runs the target-temperature machine for the temperature on a run of its own, waiting only for the
// instrument to take the command; store sets the command's store (calibration) flag. Throws
// ActionException when the instrument refuses it or does not answer.
ORVANTA_EXPORT void RunSetTargetTemperature(C_Viscometer& instrument, double temperature, bool store);
// The temperature-offset entries the instrument uses: 81, 86 (firmware 2.01) or 136 (2.28) on
// standard models, 81 on low-temperature models.
ORVANTA_EXPORT int OffsetEntriesInUse(C_Viscometer& instrument);
// The configured temperature to the nearest 0.00001, at which offsets are calibrated.
ORVANTA_EXPORT double CalibrationTemperature(C_Viscometer& instrument);

class ORVANTA_EXPORT CCalTempVw : public CServiceView {
public:
    static constexpr unsigned kTemplate = 3017, kTitle = 599;
    static constexpr int kStatus = 3076, kGoto = 3142, kReferenceLabel = 3071, kReference = 1079, kUnit = 3074,
                         kCurrentOffset = 1027, kGeneralOffset = 1028, kCalibrate = 1080, kCalTempValue = 7032,
                         kActualValue = 7033;
    static constexpr unsigned kStrCelsius = 482, kStrFahrenheit = 483, kStrLimited = 484, kStrEnterReference = 2007;
    static constexpr double kMaxCorrection = 5.0;

    CCalTempVw(C_Viscometer& instrument, const std::wstring& actionName);
    ~CCalTempVw() override;

    void OnGotoCalibrationTemperature();
    void OnCalibrate();
    bool GotoPending() const { return m_gotoPending; }

protected:
    bool OnCreated() override;
    void OnTick() override;
    void OnDestroy() override;

private:
    class ReferenceEdit;
    void SetRange();
    bool Idle() const;

    std::unique_ptr<ReferenceEdit> m_reference;
    bool m_celsius = true;
    bool m_lowTemperature = false;
    bool m_gotoPending = false;
};

class ORVANTA_EXPORT CZeroCalTempVw : public CServiceView {
public:
    static constexpr unsigned kTemplate = 3020, kTitle = 598;
    static constexpr int kClearCurrent = 3075, kClearAll = 1029, kClearGeneral = 3077;

    CZeroCalTempVw(C_Viscometer& instrument, const std::wstring& actionName);
    void OnOK();

protected:
    void OnTick() override;
};

class ORVANTA_EXPORT CCalTempAction : public CServiceViewActionOf<CCalTempAction, CCalTempVw> {
public:
    explicit CCalTempAction(C_Viscometer& instrument)
        : CServiceViewActionOf(instrument, CCalTempVw::kTitle, L"Calibrate Temperature") {}
};

class ORVANTA_EXPORT CZeroCalTempAction : public CServiceViewActionOf<CZeroCalTempAction, CZeroCalTempVw> {
public:
    explicit CZeroCalTempAction(C_Viscometer& instrument)
        : CServiceViewActionOf(instrument, CZeroCalTempVw::kTitle, L"Zero Temperature Offsets") {}
};

} // namespace MINI_LX
