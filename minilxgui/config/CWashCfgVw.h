#pragma once

// Wash settings: the wash programme the instrument runs after each sample. OK writes the page into
// the live settings, sends them (CPW) and stores the instrument; a refused or unanswered CPW stores
// nothing. GUI thread.

#include "minilxgui/config/CConfigView.h"
#include "minilxgui/service/CServiceViewAction.h"

namespace MINI_LX {

class ORVANTA_EXPORT CWashSetup : public CSetupPage {
public:
    static constexpr unsigned kTemplate = 160;
    explicit CWashSetup(C_Viscometer& instrument);

protected:
    void SetDefaults(ViscometerSettings& copy) override { copy.SetDefaultWashParams(); }
};

class ORVANTA_EXPORT CWashCfgVw : public CConfigView {
public:
    static constexpr unsigned kTitle = 608;
    static constexpr platform::ui::UINT_PTR kTimer = 13;
    CWashCfgVw(C_Viscometer& instrument, std::wstring actionName);

protected:
    std::shared_ptr<CSetupPage> Page() override { return m_page; }
    void Send() override;

private:
    std::shared_ptr<CWashSetup> m_page;
};

class ORVANTA_EXPORT CWashConfigAction : public CServiceViewActionOf<CWashConfigAction, CWashCfgVw> {
public:
    explicit CWashConfigAction(C_Viscometer& instrument)
        : CServiceViewActionOf(instrument, CWashCfgVw::kTitle, L"Wash Configuration") {}
    // Sends the live wash parameters (CPW) and waits for the answer on the calling thread;
    // ActionException with the machine's text when the instrument does not take them.
    static void SendWashParams(C_Viscometer& instrument);
};

} // namespace MINI_LX
