#pragma once

// The parameters of one viscosity action (measure or check standard): the check standard's known
// viscosity, wet tube, run-agreement settings and wash solvents. It edits the copy it is given and
// writes it only on an accepted OK: a refused value keeps the dialog open, Cancel changes nothing.
// The run-agreement settings stay disabled below the "Test Configuration" level. GUI thread, with
// the module's resources current.

#include "legacy/actions/CViscAction.h"
#include "legacygui/controls/DropCriteriaControls.h"
#include "platform/ui/CDialog.h"

#include <memory>

class CNumEdit;

namespace LX_41 {

class CTrayViscometer;

class ORVANTA_EXPORT CViscEditor : public platform::ui::CDialog {
public:
    static constexpr unsigned kTemplate = 3076;
    static constexpr unsigned kStrBadKnownViscosity = 3025;
    static constexpr int kKnownViscosity = 3038, kKnownLabel = 7001, kKnownUnit = 11001, kWetTube = 1153,
                         kPercentLabel = 1060, kAbsoluteLabel = 1061, kSecurityNote = 1052, kSolventA = 1105,
                         kSolventB = 1106, kSolventBoth = 1107;
    // The known viscosity's edit: open range, as its number filter holds it.
    static constexpr double kKnownLower = -0.0001, kKnownUpper = 1000000;

    CViscEditor(CTrayViscometer& instrument, CViscAction::Parameters& parameters, bool hideKnown);
    ~CViscEditor() override;

    bool OnInitDialog() override;
    void OnOK() override;

private:
    CTrayViscometer& m_instrument;
    CViscAction::Parameters& m_parameters;
    const bool m_hideKnown;
    DropCriteriaControls m_criteria;
    std::unique_ptr<CNumEdit> m_known;
};

// Makes CViscEditor the window of every viscosity action's edit.
ORVANTA_EXPORT void RegisterViscEditor();

} // namespace LX_41
