#pragma once

// Test settings: how many determinations a measurement makes and when two efflux times agree (the
// percent, absolute and relative-deviation tests with their limits, "use greater" and which
// determinations may be combined), on the shared run-agreement controls. OK writes the page into the
// live settings and stores the instrument; nothing is sent. GUI thread.

#include "minilxgui/config/CConfigView.h"
#include "minilxgui/config/CriteriaControls.h"
#include "minilxgui/service/CServiceViewAction.h"

#include <memory>

namespace MINI_LX {

class ORVANTA_EXPORT CTestSetup : public CSetupPage {
public:
    static constexpr unsigned kTemplate = 6002;
    using Controls = LX_41::DropCriteriaControls;
    // The page's own ids; the others are the shared controls'.
    static constexpr int kUsePercent = 3131, kUseRsd = 1168, kUseAbsolute = 3129, kRsd = 1044,
                         kRequired = 3134, kPercentLabel = 1061, kAbsoluteLabel = 1060, kRsdLabel = 1063;
    static constexpr int kUseGreater = Controls::kUseGreater, kAlwaysMaximum = Controls::kAlwaysMaximum,
                         kSuccessive = Controls::kSuccessive, kAny = Controls::kAny,
                         kPercent = Controls::kPercent, kAbsolute = Controls::kAbsolute,
                         kMaximumSpin = Controls::kMaximumSpin, kMaximum = Controls::kMaximum,
                         kRequiredSpin = Controls::kRequiredSpin, kMaximumLabel = Controls::kMaximumLabel;

    explicit CTestSetup(C_Viscometer& instrument);
    ~CTestSetup() override;

    bool OnInitDialog() override;

protected:
    void ShowSettings() override;
    void WriteSettings(ViscometerSettings& live) override;
    void SetDefaults(ViscometerSettings& copy) override { copy.SetDefaultTestParams(); }

private:
    CriteriaControls m_criteria;
};

class ORVANTA_EXPORT CTestCfgVw : public CConfigView {
public:
    static constexpr unsigned kTitle = 607;
    static constexpr platform::ui::UINT_PTR kTimer = 9;
    CTestCfgVw(C_Viscometer& instrument, std::wstring actionName);

protected:
    std::shared_ptr<CSetupPage> Page() override { return m_page; }

private:
    std::shared_ptr<CTestSetup> m_page;
};

class ORVANTA_EXPORT CTestConfigAction : public CServiceViewActionOf<CTestConfigAction, CTestCfgVw> {
public:
    explicit CTestConfigAction(C_Viscometer& instrument)
        : CServiceViewActionOf(instrument, CTestCfgVw::kTitle, L"Test Configuration") {}
};

} // namespace MINI_LX
