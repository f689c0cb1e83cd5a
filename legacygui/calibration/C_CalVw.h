#pragma once

// The calibration view of the legacy family's instruments: fits the C and E constants of one bulb of
// a tube to the check standards stored for that tube and temperature, writes them into the instrument
// record and keeps the tube's calibration record under the driver's model ("LX41CAL", "LX42CAL",
// "LX40CAL"); "Show Calibration Data" lists the stored record instead. Every model registers it in
// the catalogue (RegisterViewActions). GUI thread.

#include "appcore/database/SampleArchiveFilter.h"
#include "legacygui/calibration/CalibrationForm.h"
#include "legacygui/config/CFormCfgVw.h"

#include <memory>
#include <string>

namespace platform::ui {
class CSpinButtonCtrl;
}

namespace LX_41 {

class ORVANTA_EXPORT C_CalVw : public CFormCfgVw, public SampleArchiveFilter, private CalibrationSubject {
public:
    static constexpr unsigned kTemplate = 179;
    static constexpr unsigned kTitle = 613;
    static constexpr int kTube = 1022, kTubeSpin = 1095, kSerial = 1094, kBulb = 1018, kBulbSpin = 1011;
    static constexpr int kDays = 1021, kDaysSpin = 1072, kToggle = 3042;
    static constexpr int kList = CalibrationForm::kList, kCalculate = CalibrationForm::kCalculate;
    static constexpr int kC = CalibrationForm::kC, kE = CalibrationForm::kE, kUpdate = CalibrationForm::kUpdate;
    static constexpr int kPrint = CalibrationForm::kPrint, kLimitE = CalibrationForm::kLimitE;
    static constexpr platform::ui::UINT kRefreshMessage = 38400;

    C_CalVw(CTrayViscometer& instrument, std::wstring actionName);
    ~C_CalVw() override;

    bool Accept(Sample) override { return true; }
    // The standards of the selected tube and bulb (CalibrationForm::StandardsQuery).
    platform::database::BoundQuery GetSql() override { return m_form.StandardsQuery(); }

    void RefreshCalibrationData();
    void RecalculateColumns() { m_form.RecalculateColumns(); }
    void CalculateConstants() { m_form.CalculateConstants(); }
    void UpdateBulb() { m_form.UpdateBulb(*this); }
    void ToggleCalibrationData() { m_form.Toggle(kRefreshMessage); }
    void PrintTestPage() { m_form.Print(); }
    bool ShowingRecord() const { return m_form.ShowingRecord(); }

protected:
    bool OnCreated() override;
    void OnTick() override;

private:
    int TubeIndex() const;
    void OnOK();

    CalibrationTube Tube() override;
    void SetConstants(int bulb, double c, double e) override;
    std::wstring RecordName() override;
    int RecordTube() override { return TubeIndex(); }
    std::wstring UserName() override;
    std::wstring Text(unsigned id) override;
    bool MayUpdate() override { return LevelReached(); }
    void ReportReadFailure(const ArchiveException& error) override;
    void ReportStoreFailure(const ArchiveException& error) override;

    CalibrationForm m_form;
    std::unique_ptr<platform::ui::CSpinButtonCtrl> m_tubeSpin;
};

} // namespace LX_41
