#pragma once

// The calibration view of the legacy family's instruments: fits the C and E constants of one bulb of
// a tube to the check standards stored for that tube and temperature, writes them into the instrument
// record and keeps the tube's calibration record under the driver's model ("LX41CAL", "LX42CAL",
// "LX40CAL"); "Show Calibration Data" lists the stored record instead. Every model registers it in
// the catalogue (RegisterViewActions). GUI thread.

#include "appcore/database/ArrayOfSamples.h"
#include "appcore/database/SampleArchiveFilter.h"
#include "legacygui/config/CFormCfgVw.h"

#include <memory>
#include <string>

class CNumEdit;
namespace KV_COMMONGUI {
class HVXListCtrl;
}
namespace platform::ui {
class CSpinButtonCtrl;
}

namespace LX_41 {

class ORVANTA_EXPORT C_CalVw : public CFormCfgVw, public SampleArchiveFilter {
public:
    static constexpr unsigned kTemplate = 179;
    static constexpr unsigned kTitle = 613;
    static constexpr int kTube = 1022, kTubeSpin = 1095, kSerial = 1094, kBulb = 1018, kBulbSpin = 1011;
    static constexpr int kDays = 1021, kDaysSpin = 1072, kList = 1093, kCalculate = 1098, kC = 1096, kE = 1097;
    static constexpr int kUpdate = 1099, kPrint = 57671, kToggle = 3042, kLimitE = 1147;
    static constexpr platform::ui::UINT kRefreshMessage = 38400;

    C_CalVw(CTrayViscometer& instrument, std::wstring actionName);
    ~C_CalVw() override;

    bool Accept(Sample) override { return true; }
    // The standards of the selected tube and bulb: known viscosity, valid, run on this tube within
    // 0.051 °C of its target temperature, newer than the chosen days. Every value is bound.
    platform::database::BoundQuery GetSql() override;

    void RefreshCalibrationData();
    void RecalculateColumns();
    void CalculateConstants();
    void UpdateBulb();
    void ToggleCalibrationData();
    void PrintTestPage();
    bool ShowingRecord() const { return m_showingRecord; }

protected:
    void OnCreated() override;
    void OnTick() override;

private:
    int TubeIndex() const;
    int BulbIndex() const;
    // Writes the edits' constants into the selected bulb and stores the instrument's settings.
    void ApplyConstants();
    // The stored record of the selected tube; its name goes to name. Throws ArchiveException.
    std::wstring LoadCalibrationRecord(std::wstring& name);
    bool QueryStandards(ArrayOfSamples& out);
    void ShowConstants(double c, double e);
    void OnOK();

    std::unique_ptr<KV_COMMONGUI::HVXListCtrl> m_list;
    std::unique_ptr<platform::ui::CSpinButtonCtrl> m_tubeSpin, m_bulbSpin, m_daysSpin;
    std::unique_ptr<CNumEdit> m_cEdit, m_eEdit;
    ArrayOfSamples m_samples;
    double m_c = -1.0;
    double m_e = -1.0;
    bool m_showingRecord = false;
};

} // namespace LX_41
