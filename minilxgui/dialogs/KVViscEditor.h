#pragma once

// The editors of the kinematic sample actions (template 3179): on a multi-temperature instrument the
// target temperature, shown in the tube's unit and refused where the instrument is not calibrated or
// its sensors not trained; a check standard's known KV, and on the standard model its preheat and the
// KV tolerance at which the tray pauses; a measurement's preheat. Preheat is offered from firmware
// 2.0 on with the tube's preheat on; hidden, the box keeps the action's value.

#include "minilxgui/dialogs/ViscEditor.h"

#include <memory>

class CNumEdit;

namespace MINI_LX {

class ORVANTA_EXPORT KVViscEditor : public ViscEditor {
public:
    static constexpr unsigned kTemplate = 3179;
    static constexpr int kTargetTemperature = 7032, kTargetLabel = 3162, kTargetUnit = 3126;
    static constexpr unsigned kStrCelsius = 482, kStrFahrenheit = 483, kStrNotCalibrated = 2006,
                              kStrNotTrained = 2010;
    // Open bounds of the target temperature's edit, by the tube's unit.
    static constexpr double kTargetUpperCelsius = 100.001, kTargetUpperFahrenheit = 212.001;

    KVViscEditor(C_Viscometer& instrument, CViscAction& action, unsigned templateId = kTemplate);
    ~KVViscEditor() override;

    // The target temperature in °C as entered, or a refusal said in a message box. Shared with the
    // polymer editors, which take the same temperatures.
    static bool CheckTargetTemperature(ViscEditor& editor, C_Viscometer& instrument, double entered, bool celsius,
                                       double& celsiusValue);
    static double ShownTemperature(double celsius, bool inCelsius);

protected:
    void AttachControls() override;
    void LoadParams() override;
    void ShowControls() override;
    bool CheckEntries() override;
    void WriteParams() override;

private:
    std::unique_ptr<CNumEdit> m_target;
    bool m_celsius = true;
    double m_checkedTarget = 0;
};

// Known KV (with its unit), and the preheat and KV tolerance boxes the subclasses show.
class ORVANTA_EXPORT CKVCheckStdEditor : public KVViscEditor {
public:
    static constexpr int kKnownKV = 1044, kKnownLabel = 7001, kKnownUnit = 3105, kPreheat = 1143, kPause = 1154,
                         kTolerance = 7033, kToleranceUnit = 1166;
    static constexpr unsigned kStrKnownKVLabel = 3170;
    static constexpr double kKnownLower = -0.0001, kKnownUpper = 1000000.0;

    CKVCheckStdEditor(C_Viscometer& instrument, CViscAction& action);
    ~CKVCheckStdEditor() override;

protected:
    void AttachControls() override;
    void LoadParams() override;
    void ShowControls() override;
    void WriteParams() override;

private:
    std::unique_ptr<CNumEdit> m_known, m_tolerance;
};

class ORVANTA_EXPORT CKVMeasureEditor : public KVViscEditor {
public:
    CKVMeasureEditor(C_Viscometer& instrument, CViscAction& action) : KVViscEditor(instrument, action) {}

protected:
    void LoadParams() override;
    void ShowControls() override;
    void WriteParams() override;
};

// The known KV only: a low-temperature standard neither preheats nor pauses the tray.
class ORVANTA_EXPORT CLTCheckStdEditor : public KVViscEditor {
public:
    CLTCheckStdEditor(C_Viscometer& instrument, CViscAction& action);
    ~CLTCheckStdEditor() override;

protected:
    void AttachControls() override;
    void LoadParams() override;
    void ShowControls() override;
    void WriteParams() override;

private:
    std::unique_ptr<CNumEdit> m_known;
};

class ORVANTA_EXPORT CLTMeasureEditor : public KVViscEditor {
public:
    using KVViscEditor::KVViscEditor;
};

} // namespace MINI_LX
