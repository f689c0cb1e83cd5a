#pragma once

// The MiniLX calibration view: fits the C and E constants of one bulb of the tube to the samples of
// known viscosity stored for the tube and its bath temperature, writes them into the instrument's
// settings and keeps the tube's calibration record ("<port>:<address>-<tube>:<temperature>.MINILXCAL",
// the legacy record layout with tube index 0); "Show Calibration Data" lists the stored record
// instead. One calibration view is open in the whole module. It opens at any level; below the
// action's, "Update bulb" is disabled and the red note says so. GUI thread.

#include "appcore/database/ArrayOfSamples.h"
#include "appcore/database/SampleArchiveFilter.h"
#include "minilxgui/service/CServiceView.h"
#include "minilxgui/service/CServiceViewAction.h"

#include <memory>
#include <string>

class CNumEdit;
namespace KV_COMMONGUI {
class HVXListCtrl;
}
namespace platform::ui {
class CSpinButtonCtrl;
}

namespace MINI_LX {

class ORVANTA_EXPORT C_CalVw : public CServiceView, public SampleArchiveFilter {
public:
    static constexpr unsigned kTemplate = 179, kTitle = 613;
    static constexpr int kDays = 3061, kDaysSpin = 1072, kBulb = 3049, kBulbSpin = 3034, kToggle = 3087;
    static constexpr int kPrint = 57671, kList = 1093, kCalculate = 1098, kLimitE = 1147, kC = 1096, kE = 1097;
    static constexpr int kUpdate = 1099;
    static constexpr platform::ui::UINT kRefreshMessage = 38409;
    static constexpr unsigned kStrNotCalibrated = 531, kStrShowData = 532, kStrShowSamples = 533;
    static constexpr wchar_t kRecordSuffix[] = L"MINILXCAL";

    C_CalVw(C_Viscometer& instrument, const std::wstring& actionName);
    ~C_CalVw() override;

    bool Accept(Sample) override { return true; }
    // The samples of known viscosity run on this tube and bulb within 0.051 degrees of its bath
    // temperature, newer than the chosen days. Every value is bound.
    platform::database::BoundQuery GetSql() override;

    void RefreshSamples();
    void RecalculateColumns();
    void CalculateConstants();
    void UpdateBulb();
    void ToggleCalibrationData();
    void Print();
    bool ShowingRecord() const { return m_showingRecord; }
    // The record's name of the tube as it is now.
    std::wstring RecordName();

protected:
    bool OnCreated() override;
    bool OpensBelowLevel() const override { return true; }
    void OnTick() override;

private:
    int BulbIndex() const;
    void ShowConstants(double c, double e);
    // Writes the edits' constants into the bulb and stores the instrument's settings.
    void ApplyConstants();
    // The samples of the query; false, reported, when the archive fails.
    bool QuerySamples(ArrayOfSamples& out);
    // The stored record; a missing one gives missing = true and an empty text. False, reported,
    // when it cannot be read (or is missing and reportMissing is set).
    bool LoadRecord(const std::wstring& name, std::wstring& text, bool reportMissing);
    void OnOK();

    std::unique_ptr<KV_COMMONGUI::HVXListCtrl> m_list;
    std::unique_ptr<platform::ui::CSpinButtonCtrl> m_bulbSpin, m_daysSpin;
    std::unique_ptr<CNumEdit> m_cEdit, m_eEdit;
    ArrayOfSamples m_samples;
    double m_c = -1.0;
    double m_e = -1.0;
    bool m_showingRecord = false;
};

class ORVANTA_EXPORT C_CalAction : public CServiceViewActionOf<C_CalAction, C_CalVw> {
public:
    explicit C_CalAction(C_Viscometer& instrument) : CServiceViewActionOf(instrument, 613, L"Calibration Action") {}

protected:
    // One calibration frame in the module, whichever instrument it shows.
    std::wstring FrameKey() override { return L"MiniLX\n" + getName(); }
};

} // namespace MINI_LX
