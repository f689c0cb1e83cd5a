#include "legacygui/tlx42/ModuleEntry.h"

#include "legacygui/dialogs/CViscEditor.h"
#include "legacygui/tlx42/CViscometerGroup.h"
#include "legacygui/tlx42/Tlx42Windows.h"

#include "appcore/instruments/ViscometerGroupArray.h"
#include "legacy/tlx42/SimulatedTlx42.h"
#include "utilities/ProcessClock.h"

namespace LX_42 {

namespace {
constexpr unsigned kStrGroupFailed = 3013, kStrNoSerialPorts = 3014;
} // namespace

bool IsSimulationEnabled() { return ReadTlx42SimulateSetting(); }

LX_41::GroupSetup ModuleGroupSetup(bool simulated) {
    LX_41::GroupSetup setup;
    setup.simulated = simulated;
    setup.portType = simulated ? HVXCMN::HVXPortSimulatedSerial : HVXCMN::HVXPortSerial;
    setup.profile = &Tlx42Profile();
    if (simulated) {
        setup.clock = HVXCMN::processClock();
        // The driver holds its instrument; the instrument's threads stop when the driver lets it go.
        setup.simulator = [clock = setup.clock](wchar_t address) {
            return std::make_shared<LX_41::SimulatedPortDevice>(address, MakeSimulatedTlx42(clock));
        };
    }
    return setup;
}

void CreateInstrumentGroups(ViscometerGroupArray& groups, const LX_41::GroupSetup& setup) {
    RegisterTlx42Windows();
    LX_41::RegisterViscEditor();
    std::vector<std::wstring> names;
    if (setup.simulated)
        names.push_back(kSimulatedPort);
    else
        names = LX_41::SortPorts(LX_41::SerialPorts());
    if (names.empty()) {
        LX_41::ReportModuleError("LX42", kStrNoSerialPorts);
        return;
    }
    LX_41::CreateGroupsOnPorts(
        groups, names, L"LX42",
        [&](const std::wstring& port) {
            auto group = std::make_unique<CViscometerGroup>(port, setup);
            group->Initialize();
            return group;
        },
        [] { LX_41::ReportModuleError("LX42", kStrGroupFailed); });
}

} // namespace LX_42
