#pragma once

#include "appcore/instruments/HVXViscometerGroup.h"

#include <string>

namespace ORVANTA_CMN {
class EthernetServer;
}

namespace TLX_62 {

// The TLX62 instruments of one port (the simulated port or the Ethernet server's), with the kinematic
// tray manager as the window's view and the module's tray status bar. Made by the factory, which
// hands it to the core once it holds an instrument. The search runs on the thread of the module's
// CreateInstruments (the instrument manager's search thread in the program) and gives up at once when
// the search is asked to stop (APPCORE::SearchStop); the rest on the GUI thread, as the base.
class TLX62Group : public APPCORE::HVXViscometerGroup {
public:
    // Response time-out of the search on the simulated port, ms.
    static constexpr std::int64_t kSimulatedResponseTimeout = 500;

    TLX62Group(std::wstring portName, bool simulated, int maximumInstruments);
    ~TLX62Group() override;

    std::wstring getHelpName() override { return {}; }
    std::wstring getType() override;
    bool usesTrays() override { return true; }
    // Probes the addresses not yet in use and adds every TLX62 that answers and whose model could be
    // read (the models of the instruments found are read side by side, while the probing goes on),
    // read, up to the group's maximum.
    void searchForInstruments() override;
    void restoreConfiguration() override {}
    void saveConfiguration() override {}

    platform::ui::CView* createMainView() override;
    platform::ui::CView* createSecondView() override { return nullptr; }
    platform::ui::CControlBar* createStatusBar(CChildFrame* frame, platform::ui::CView* mainView) override;

private:
    void EnableSimulatedPortPacing(const std::wstring& port);

    ORVANTA_CMN::EthernetServer* m_server;
    bool m_simulated;
};

} // namespace TLX_62
