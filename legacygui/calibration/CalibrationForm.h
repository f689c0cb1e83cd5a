#pragma once

// What the calibration views of the tray models and of the MiniLX share: the list of the standards
// of one tube and bulb with the viscosity their constants give, the fit of the selected ones, the
// update of the bulb and of the tube's calibration record, the stored record on show and the test
// page. The view keeps its own base and controls that only it has; what differs (the instrument's
// data and locks, the record's name and tube, the texts' module, the reports) it answers through
// CalibrationSubject. GUI thread.

#include "appcore/database/ArrayOfSamples.h"
#include "platform/database/BoundQuery.h"
#include "platform/system/Export.h"

#include <array>
#include <memory>
#include <string>

class CNumEdit;
class SampleArchiveFilter;
class ArchiveException;
namespace KV_COMMONGUI {
class HVXListCtrl;
}
namespace platform::ui {
class CSpinButtonCtrl;
class CWnd;
} // namespace platform::ui

namespace LX_41 {

// The tube on show, copied under the instrument's locks.
struct CalibrationTube {
    std::wstring serial;
    double target = 0;
    bool celsius = true;
    int bulbs = 3; // 2 on a fast-run tube
    std::array<double, 3> c{}, e{};
    int number = 0; // the tube's number on the test page; 0: the instrument has one tube
};

class CalibrationSubject {
public:
    virtual ~CalibrationSubject() = default;
    virtual CalibrationTube Tube() = 0;
    // Writes the bulb's constants into the tube and stores the instrument's settings.
    virtual void SetConstants(int bulb, double c, double e) = 0;
    virtual std::wstring RecordName() = 0;
    // The tube's index in the record's lines.
    virtual int RecordTube() = 0;
    virtual std::wstring UserName() = 0;
    virtual std::wstring Text(unsigned id) = 0;
    virtual bool MayUpdate() = 0;
    virtual void ReportReadFailure(const ArchiveException& error) = 0;
    virtual void ReportStoreFailure(const ArchiveException& error) = 0;
};

// The controls whose ids differ between the forms; the others are the same in both.
struct CalibrationControls {
    int days, daysSpin, bulb, bulbSpin, toggle;
    int tubeSpin = 0; // 0: none
    // Showing the record puts the instrument's constants back in the edits (the tray models) or
    // leaves the edits as they are where the record has none (the MiniLX).
    bool recordResetsEdits = false;
};

class ORVANTA_EXPORT CalibrationForm {
public:
    static constexpr int kList = 1093, kCalculate = 1098, kC = 1096, kE = 1097, kUpdate = 1099, kPrint = 57671;
    static constexpr int kLimitE = 1147;

    CalibrationForm(platform::ui::CWnd& form, CalibrationSubject& subject, const CalibrationControls& controls);
    ~CalibrationForm();

    // Subclasses the controls and fills the list.
    void Create();
    int BulbIndex() const;
    // Brings the bulb's range to the tube's bulbs; true when the chosen bulb had to go back to 1.
    bool KeepBulbInRange();
    // The standards of the tube and bulb: known viscosity, valid, run on this tube within 0.051
    // degrees of its target temperature, newer than the chosen days. Every value is bound.
    platform::database::BoundQuery StandardsQuery() const;

    void Refresh(SampleArchiveFilter& filter);
    void RecalculateColumns();
    void CalculateConstants();
    void UpdateBulb(SampleArchiveFilter& filter);
    // Shows the stored record or back the standards; refreshing is posted as refreshMessage.
    void Toggle(unsigned refreshMessage);
    void Print();
    bool ShowingRecord() const { return m_showingRecord; }

private:
    void ShowConstants(double c, double e);
    void ApplyConstants();
    bool QueryStandards(SampleArchiveFilter& filter, ArrayOfSamples& out);
    // The stored record; a missing one gives an empty text. False, reported, when it cannot be read
    // (or is missing and reportMissing is set).
    bool LoadRecord(const std::wstring& name, std::wstring& text, bool reportMissing);

    platform::ui::CWnd& m_form;
    CalibrationSubject& m_subject;
    CalibrationControls m_controls;
    std::unique_ptr<KV_COMMONGUI::HVXListCtrl> m_list;
    std::unique_ptr<platform::ui::CSpinButtonCtrl> m_bulbSpin, m_daysSpin;
    std::unique_ptr<CNumEdit> m_cEdit, m_eEdit;
    ArrayOfSamples m_samples;
    double m_c = -1.0;
    double m_e = -1.0;
    bool m_showingRecord = false;
};

} // namespace LX_41
