#pragma once

// Test settings: how many determinations a measurement makes and when two efflux times agree. OK
// writes the page into the live settings and stores the instrument; nothing is sent. GUI thread.

#include "minilxgui/config/CConfigView.h"
#include "minilxgui/service/CServiceViewAction.h"

namespace MINI_LX {

class ORVANTA_EXPORT CTestSetup : public CSetupPage {
public:
    static constexpr unsigned kTemplate = 6002;
    explicit CTestSetup(C_Viscometer& instrument);

protected:
    void SetDefaults(ViscometerSettings& copy) override { copy.SetDefaultTestParams(); }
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
