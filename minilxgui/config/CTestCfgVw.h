#pragma once

// Test settings: how many determinations a measurement makes and when two efflux times agree (the
// percent, absolute and relative-deviation tests with their limits, "use greater" and which
// determinations may be combined). The page keeps the counts and tests consistent as the user
// changes them: the maximum never below the required count, at least one test on, nothing to
// compare with one determination. OK writes the page into the live settings and stores the
// instrument; nothing is sent. GUI thread.

#include "minilxgui/config/CConfigView.h"
#include "minilxgui/service/CServiceViewAction.h"

#include <memory>

class CNumEdit;

namespace MINI_LX {

class ORVANTA_EXPORT CTestSetup : public CSetupPage {
public:
    static constexpr unsigned kTemplate = 6002;
    static constexpr int kUsePercent = 3131, kUseRsd = 1168, kUseAbsolute = 3129, kUseGreater = 1071,
                         kAlwaysMaximum = 1056, kSuccessive = 1062, kAny = 1065, kPercent = 1042, kRsd = 1044,
                         kAbsolute = 1043, kMaximumSpin = 1010, kMaximum = 1020, kRequiredSpin = 1057,
                         kRequired = 3134, kPercentLabel = 1061, kAbsoluteLabel = 1060, kRsdLabel = 1063,
                         kMaximumLabel = 6004;

    explicit CTestSetup(C_Viscometer& instrument);
    ~CTestSetup() override;

    bool OnInitDialog() override;

protected:
    void ShowSettings() override;
    void WriteSettings(ViscometerSettings& live) override;
    void SetDefaults(ViscometerSettings& copy) override { copy.SetDefaultTestParams(); }

private:
    void OnTestClicked(int clicked);
    void OnCountChanged(bool required);
    void UpdateEnabling();
    int Position(int spin) const;
    void SetPosition(int spin, int position);
    bool Checked(int id) const { return IsDlgButtonChecked(id) != 0; }
    void Enable(int id, bool enable);
    double Limit(int edit, double fallback) const;

    std::unique_ptr<CNumEdit> m_percent, m_rsd, m_absolute;
    bool m_showing = false;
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
