// What the TLX-41 module's entry point does: the search of its ports, simulated or real.

#include "legacygui/ModuleEntry.h"
#include "legacygui/config/CViewAction.h"
#include "legacygui/dialogs/CViscEditor.h"

#include "appcore/instruments/ViscometerGroupArray.h"
#include "legacy/simulator/SimulatedPortDevice.h"
#include "platform/system/Export.h"
#include "platform/system/Registry.h"
#include "utilities/ProcessClock.h"

#include <mutex>

namespace LX_41 {

namespace reg = platform::registry;

namespace {

constexpr wchar_t kModuleKey[] = L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0\\Instruments\\LX41";
constexpr unsigned kStrGroupFailed = 3013, kStrNoSerialPorts = 3014;

std::mutex g_clockLock;
std::shared_ptr<HVXCMN::IClock> g_simulationClock;

} // namespace

void SetSimulationClock(std::shared_ptr<HVXCMN::IClock> clock) {
    std::lock_guard lock(g_clockLock);
    g_simulationClock = std::move(clock);
}

GroupSetup ModuleGroupSetup(bool simulated) {
    GroupSetup setup;
    setup.simulated = simulated;
    setup.portType = simulated ? HVXCMN::HVXPortSimulatedSerial : HVXCMN::HVXPortSerial;
    if (simulated) {
        {
            std::lock_guard lock(g_clockLock);
            // Unset, the process clock: a test of the loaded module installs its virtual time there.
            setup.clock = g_simulationClock ? g_simulationClock : HVXCMN::processClock();
        }
        // The driver holds its instrument; the instrument's threads stop when the driver lets it go.
        setup.simulator = [clock = setup.clock](wchar_t address) {
            return std::make_shared<SimulatedPortDevice>(address, clock);
        };
    }
    return setup;
}

int IsSimulationEnabled() {
    std::uint32_t value = 0;
    return reg::readDword(reg::kLocalMachine, kModuleKey, L"Simulate", &value) == reg::kSuccess ? int(value) : 0;
}

void CreateInstrumentGroups(ViscometerGroupArray& groups, const GroupSetup& setup) {
    RegisterViewActions(Tlx41Profile().model);
    RegisterViscEditor();
    std::vector<std::wstring> names;
    if (setup.simulated) {
        names.push_back(kSimulatedPort);
    } else {
        names = SortPorts(SerialPorts());
    }
    if (names.empty()) {
        ReportModuleError("LX41", kStrNoSerialPorts);
        return;
    }
    CreateGroupsOnPorts(
        groups, names, L"LX41",
        [&](const std::wstring& port) {
            auto group = std::make_unique<CViscometerGroup>(port, setup);
            group->Initialize();
            return group;
        },
        [] { ReportModuleError("LX41", kStrGroupFailed); });
}

} // namespace LX_41
