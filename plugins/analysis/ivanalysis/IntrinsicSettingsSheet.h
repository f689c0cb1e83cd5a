#pragma once

// The settings sheet of the intrinsic viscosity report ("Polymer Analysis Configuration") and its
// own report page: the report head texts, the target temperature and its unit, the number format and
// the Mark-Houwink constants. The page writes into the record when the sheet is confirmed; with
// molecular weight asked, K, a and G must be above zero. GUI thread, with the report's resources
// current.

#include "plugins/analysis/common/ReportConfigSheet.h"
#include "plugins/analysis/ivanalysis/IntrinsicConfig.h"

#include "platform/ui/CNumberEdit.h"
#include "platform/ui/CPropertyPage.h"
#include "platform/ui/CSpinButtonCtrl.h"

#include <memory>

class CIntrinsicReportPage : public platform::ui::CPropertyPage {
public:
    static constexpr platform::ui::UINT kTemplateId = 107;
    enum Control {
        kCustomerId = 1049, kDesignationId = 1050, kSolventId = 1051, kTemperatureId = 1052, kCelsiusId = 1003,
        kFahrenheitId = 1004, kPrecisionId = 1016, kPrecisionSpinId = 1017, kDecimalPlacesId = 1018,
        kSignificantId = 1019, kMolecularWeightId = 1053, kKId = 1054, kAId = 1055, kGId = 1056
    };

    explicit CIntrinsicReportPage(CIntrinsicRunConfig& settings);
    ~CIntrinsicReportPage() override;
    bool OnInitDialog() override;
    bool OnApply() override;

    // The six items the page writes as the report's columns, in this language.
    static std::wstring FixedReportItems();

private:
    CIntrinsicRunConfig& m_settings;
    platform::ui::CNumberEdit m_temperature, m_k, m_a, m_g;
    platform::ui::CSpinButtonCtrl m_precision;
};

// The date and sample filter pages on the record's filter fields, the sample lists narrowed to
// polymer runs, then the report page.
class CIntrinsicSettingsSheet : public CReportConfigSheet {
public:
    explicit CIntrinsicSettingsSheet(CIntrinsicRunConfig& settings, platform::ui::CWnd* parent = nullptr,
                                     ListSource source = {});
    ~CIntrinsicSettingsSheet() override;
    std::intptr_t DoModal() override;

    CIntrinsicReportPage& reportPage() { return m_report; }
    // The copy the pages edit; the live record takes it on OK.
    CIntrinsicRunConfig& working() { return m_working; }

protected:
    void OnInitDialog() override;

private:
    CIntrinsicRunConfig& m_settings;
    CIntrinsicRunConfig m_working;
    CIntrinsicReportPage m_report;
};
