#pragma once

// The MiniLX calibration view: fits the C and E constants of one bulb of the tube to the samples of
// known viscosity stored for the tube and its bath temperature, writes them into the instrument's
// settings and keeps the tube's calibration record ("<port>:<address>-<tube>:<temperature>.MINILXCAL",
// the legacy record layout with tube index 0); "Show Calibration Data" lists the stored record
// instead. One calibration view is open in the whole module. It opens at any level; below the
// action's, "Update bulb" is disabled and the red note says so. GUI thread.

#include "appcore/database/SampleArchiveFilter.h"
#include "legacygui/calibration/CalibrationForm.h"
#include "minilxgui/service/CServiceView.h"
#include "minilxgui/service/CServiceViewAction.h"

#include <string>

namespace MINI_LX {

class ORVANTA_EXPORT C_CalVw : public CServiceView, public SampleArchiveFilter, private LX_41::CalibrationSubject {
public:
    using Form = LX_41::CalibrationForm;
    static constexpr unsigned kTemplate = 179, kTitle = 613;
    static constexpr int kDays = 3061, kDaysSpin = 1072, kBulb = 3049, kBulbSpin = 3034, kToggle = 3087;
    static constexpr int kPrint = Form::kPrint, kList = Form::kList, kCalculate = Form::kCalculate;
    static constexpr int kLimitE = Form::kLimitE, kC = Form::kC, kE = Form::kE, kUpdate = Form::kUpdate;
    static constexpr platform::ui::UINT kRefreshMessage = 38409;
    static constexpr wchar_t kRecordSuffix[] = L"MINILXCAL";

    C_CalVw(C_Viscometer& instrument, const std::wstring& actionName);
    ~C_CalVw() override;

    bool Accept(Sample) override { return true; }
    // The samples of known viscosity run on this tube and bulb (CalibrationForm::StandardsQuery).
    platform::database::BoundQuery GetSql() override { return m_form.StandardsQuery(); }

    void RefreshSamples() { m_form.Refresh(*this); }
    void RecalculateColumns() { m_form.RecalculateColumns(); }
    void CalculateConstants() { m_form.CalculateConstants(); }
    void UpdateBulb() { m_form.UpdateBulb(*this); }
    void ToggleCalibrationData() { m_form.Toggle(kRefreshMessage); }
    void Print() { m_form.Print(); }
    bool ShowingRecord() const { return m_form.ShowingRecord(); }
    // The record's name of the tube as it is now.
    std::wstring RecordName() override;

protected:
    bool OnCreated() override;
    bool OpensBelowLevel() const override { return true; }
    void OnTick() override;

private:
    void OnOK();

    LX_41::CalibrationTube Tube() override;
    void SetConstants(int bulb, double c, double e) override;
    int RecordTube() override { return 0; }
    std::wstring UserName() override;
    std::wstring Text(unsigned id) override;
    bool MayUpdate() override { return LevelReached(); }
    void ReportReadFailure(const ArchiveException& error) override;
    void ReportStoreFailure(const ArchiveException& error) override { ReportReadFailure(error); }

    LX_41::CalibrationForm m_form;
};

class ORVANTA_EXPORT C_CalAction : public CServiceViewActionOf<C_CalAction, C_CalVw> {
public:
    explicit C_CalAction(C_Viscometer& instrument) : CServiceViewActionOf(instrument, 613, L"Calibration Action") {}

protected:
    // One calibration frame in the module, whichever instrument it shows.
    std::wstring FrameKey() override { return L"MiniLX\n" + getName(); }
};

} // namespace MINI_LX
