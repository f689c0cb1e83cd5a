// What the family modules' entry points do: the search of their ports, simulated or real.

#include "legacygui/ModuleEntry.h"
#include "legacygui/config/CViewAction.h"
#include "legacygui/dialogs/CViscEditor.h"

#include "appcore/instruments/ViscometerGroupArray.h"
#include "legacy/simulator/SimulatedPortDevice.h"
#include "legacy/simulator/SimulatedViscometer.h"
#include "platform/system/Export.h"
#include "platform/system/Registry.h"
#include "utilities/ProcessClock.h"

#include <mutex>

namespace LX_41 {

namespace reg = platform::registry;

namespace {

constexpr wchar_t kModuleKey[] = L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0\\Instruments\\LX41";

// Guards g_simulationClock, which one thread may set while another builds a setup.
std::mutex g_clockLock;
std::shared_ptr<HVXCMN::IClock> g_simulationClock;

} // namespace

// Affects only setups made by later ModuleGroupSetup calls; those already built keep their clock.
// Passing null goes back to the process clock.
void SetSimulationClock(std::shared_ptr<HVXCMN::IClock> clock) {
    std::lock_guard lock(g_clockLock);
    g_simulationClock = std::move(clock);
}

const FamilyModule& Tlx41Module() {
    // Built on the first call and shared from then on, so references to it stay valid while the
    // program runs.
    static const FamilyModule module{
        "LX41", kSimulatedPort, &Tlx41Profile(),
        [](std::shared_ptr<HVXCMN::IClock> clock) -> SimulatedPortDevice::Maker {
            // Each instrument this maker builds shares the one clock it captured, so they all run
            // on the same time.
            return [clock = std::move(clock)](ISimulatorHost& host) -> std::unique_ptr<ISimulatedInstrument> {
                return std::make_unique<SimulatedViscometer>(host, clock);
            };
        },
        [] { RegisterViewActions(Tlx41Profile().model); },
        MakeFamilyGroup<CViscometerGroup>,
    };
    return module;
}

GroupSetup FamilyGroupSetup(const FamilyModule& module, bool simulated, std::shared_ptr<HVXCMN::IClock> clock) {
    GroupSetup setup;
    setup.simulated = simulated;
    setup.portType = simulated ? HVXCMN::HVXPortSimulatedSerial : HVXCMN::HVXPortSerial;
    setup.profile = module.profile;
    if (simulated) {
        // Must be set before the simulator below, which is built from setup.clock. For real ports
        // the clock argument is ignored and both fields keep their defaults.
        setup.clock = clock ? std::move(clock) : HVXCMN::processClock();
        // The driver holds its instrument; the instrument's threads stop when the driver lets it go.
        setup.simulator = [make = module.simulatedInstrument(setup.clock)](wchar_t address) {
            return std::make_shared<SimulatedPortDevice>(address, make);
        };
    }
    return setup;
}

// Windows and editor are registered before any group exists. A simulated setup uses the module's
// single port name, a real one the sorted serial ports; if there are none, the error is reported
// and no group is made.
void CreateFamilyGroups(ViscometerGroupArray& groups, const GroupSetup& setup, const FamilyModule& module) {
    module.registerWindows();
    RegisterViscEditor();
    std::vector<std::wstring> names;
    if (setup.simulated)
        names.push_back(module.simulatedPort);
    else
        names = SortPorts(SerialPorts());
    if (names.empty()) {
        ReportModuleError(module.type, module.noPortsString);
        return;
    }
    // Widens the narrow type name one character at a time, "LX41" to L"LX41", which is right for
    // plain ASCII names only.
    const std::wstring type(module.type, module.type + std::char_traits<char>::length(module.type));
    CreateGroupsOnPorts(
        groups, names, type,
        [&](const std::wstring& port) { return module.makeGroup(port, setup); },
        [&] { ReportModuleError(module.type, module.groupFailedString); });
}

GroupSetup ModuleGroupSetup(bool simulated) {
    std::shared_ptr<HVXCMN::IClock> clock;
    {
        // Only the pointer is copied under the lock; the setup is built after it is released.
        std::lock_guard lock(g_clockLock);
        clock = g_simulationClock;
    }
    return FamilyGroupSetup(Tlx41Module(), simulated, std::move(clock));
}

int IsSimulationEnabled() {
    std::uint32_t value = 0;
    // A value that is missing or can't be read counts as 0, simulation off. Otherwise the stored
    // number is returned as it is, so test for nonzero rather than for 1.
    return reg::readDword(reg::kLocalMachine, kModuleKey, L"Simulate", &value) == reg::kSuccess ? int(value) : 0;
}

void CreateInstrumentGroups(ViscometerGroupArray& groups, const GroupSetup& setup) {
    CreateFamilyGroups(groups, setup, Tlx41Module());
}

} // namespace LX_41
