#pragma once

// Advanced tray settings: the tube's fill, empty and over-draw limits. OK writes the page into the
// live settings, sends them (CPR) and stores the instrument; a refused or unanswered CPR stores
// nothing. GUI thread.

#include "minilxgui/config/CConfigView.h"
#include "minilxgui/service/CServiceViewAction.h"

namespace MINI_LX {

class ORVANTA_EXPORT CAdvSetup : public CSetupPage {
public:
    static constexpr unsigned kTemplate = 174;
    explicit CAdvSetup(C_Viscometer& instrument);

protected:
    void SetDefaults(ViscometerSettings& copy) override { copy.SetDefaultAdvancedParams(); }
};

class ORVANTA_EXPORT CAdvCfgVw : public CConfigView {
public:
    static constexpr unsigned kTitle = 600;
    static constexpr platform::ui::UINT_PTR kTimer = 9;
    CAdvCfgVw(C_Viscometer& instrument, std::wstring actionName);

protected:
    std::shared_ptr<CSetupPage> Page() override { return m_page; }
    void Send() override;

private:
    std::shared_ptr<CAdvSetup> m_page;
};

class ORVANTA_EXPORT CAdvConfigAction : public CServiceViewActionOf<CAdvConfigAction, CAdvCfgVw> {
public:
    explicit CAdvConfigAction(C_Viscometer& instrument)
        : CServiceViewActionOf(instrument, CAdvCfgVw::kTitle, L"Advanced Configuration") {}
    // Sends the live advanced parameters (CPR) and waits for the answer on the calling thread;
    // ActionException with the machine's text when the instrument does not take them.
    static void SendAdvancedParams(C_Viscometer& instrument);
};

} // namespace MINI_LX
