#include "legacygui/tlx40/ModuleEntry.h"

#include "legacygui/dialogs/CViscEditor.h"
#include "legacygui/tlx40/CViscometerGroup.h"
#include "legacygui/tlx40/Tlx40Windows.h"

#include "appcore/instruments/ViscometerGroupArray.h"
#include "legacy/tlx40/SimulatedTlx40.h"
#include "utilities/ProcessClock.h"

namespace LX_40 {

namespace {
constexpr unsigned kStrGroupFailed = 3013, kStrNoSerialPorts = 3014;
} // namespace

bool IsSimulationEnabled() { return ReadTlx40SimulateSetting(); }

LX_41::GroupSetup ModuleGroupSetup(bool simulated) {
    LX_41::GroupSetup setup;
    setup.simulated = simulated;
    setup.portType = simulated ? HVXCMN::HVXPortSimulatedSerial : HVXCMN::HVXPortSerial;
    setup.profile = &Tlx40Profile();
    if (simulated) {
        setup.clock = HVXCMN::processClock();
        // The driver holds its instrument; the instrument's threads stop when the driver lets it go.
        setup.simulator = [clock = setup.clock](wchar_t address) {
            return std::make_shared<LX_41::SimulatedPortDevice>(address, MakeSimulatedTlx40(clock));
        };
    }
    return setup;
}

void CreateInstrumentGroups(ViscometerGroupArray& groups, const LX_41::GroupSetup& setup) {
    RegisterTlx40Windows();
    LX_41::RegisterViscEditor();
    std::vector<std::wstring> names;
    if (setup.simulated)
        names.push_back(kSimulatedPort);
    else
        names = LX_41::SortPorts(LX_41::SerialPorts());
    if (names.empty()) {
        LX_41::ReportModuleError("LX40", kStrNoSerialPorts);
        return;
    }
    LX_41::CreateGroupsOnPorts(
        groups, names, L"LX40",
        [&](const std::wstring& port) {
            auto group = std::make_unique<CViscometerGroup>(port, setup);
            group->Initialize();
            return group;
        },
        [] { LX_41::ReportModuleError("LX40", kStrGroupFailed); });
}

} // namespace LX_40
