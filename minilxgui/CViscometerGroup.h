#pragma once

// The MiniLX instruments on one port: up to four drivers, one tray each. With a single instrument
// the group's tray commands act on its tray at once, without asking which trays.
//
// searchForInstruments runs on the instrument manager's search thread: it probes the addresses "0"
// to "9" with a MINILXFinder and adds a MINI_LX::C_Viscometer for each MiniLX that answers, or, when
// simulated and the port has no instrument yet, one simulated instrument at the first silent
// address from "1".

#include "appcore/instruments/HVXViscometerGroup.h"
#include "legacy/driver/ModuleSearch.h"
#include "platform/system/Export.h"

namespace MINI_LX {

class ORVANTA_EXPORT CViscometerGroup : public APPCORE::HVXViscometerGroup {
public:
    static constexpr int kMaxInstruments = 4, kTraysPerInstrument = 1;

    CViscometerGroup(std::wstring port, LX_41::GroupSetup setup);
    ~CViscometerGroup() override;

    // Sizes the tray table; call before the first search.
    void Initialize() { HVXViscometerGroup::Initialize(); }

    std::wstring getHelpName() override { return L"Help Exists"; }
    std::wstring getType() override { return L"MiniLX"; }
    bool usesTrays() override { return true; }
    void searchForInstruments() override;
    // The named group configuration dialog, as the TLX-41 group runs it.
    void restoreConfiguration() override;
    void saveConfiguration() override;

    void executeTrays(TrayWatcher* watcher) override;
    void resumeTrays() override;
    void washTrays(TrayWatcher* watcher) override;

    // GUI thread: the group window (views/GroupWindow.cpp), which grows until its views fit whole
    // beside the tray status bar. It holds the tray manager, the machine status window when the
    // group can hold more than one instrument, and the tray status bar.
    bool view(int groupIndex, bool create) override;
    platform::ui::CView* createMainView() override;
    platform::ui::CView* createSecondView() override;
    platform::ui::CControlBar* createStatusBar(CChildFrame* frame, platform::ui::CView* mainView) override;

private:
    // The single instrument and its first tray; null unless the group holds exactly one.
    ViscometerInstrument* SingleInstrument(int& tray);

    LX_41::GroupSetup m_setup;
};

} // namespace MINI_LX
