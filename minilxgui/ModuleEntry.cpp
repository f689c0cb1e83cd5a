// The module's entry point: the instrument manager calls CreateInstruments once for each module it
// loads, and again at each poll for instruments, on its search thread.

#include "minilxgui/ModuleEntry.h"
#include "minilxgui/CViscometerGroup.h"
#include "minilxgui/ModuleActions.h"
#include "minilxgui/dialogs/ViscEditor.h"

#include "appcore/instruments/ViscometerGroupArray.h"
#include "legacy/simulator/SimulatedPortDevice.h"
#include "minilx/simulator/SimulatedViscometer.h"
#include "platform/system/Registry.h"
#include "utilities/ProcessClock.h"

#include <mutex>

namespace MINI_LX {

namespace reg = platform::registry;

namespace {

constexpr wchar_t kModuleKey[] = L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0\\Instruments\\MiniLX";
constexpr char kResources[] = "MiniLX";
constexpr unsigned kStrNoSerialPorts = 34000, kStrGroupFailed = 34001;

std::mutex g_clockLock;
std::shared_ptr<HVXCMN::IClock> g_simulationClock;

} // namespace

void SetSimulationClock(std::shared_ptr<HVXCMN::IClock> clock) {
    std::lock_guard lock(g_clockLock);
    g_simulationClock = std::move(clock);
}

LX_41::GroupSetup ModuleGroupSetup(bool simulated) {
    LX_41::GroupSetup setup;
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
            return std::make_shared<LX_41::SimulatedPortDevice>(address, MakeSimulatedMiniLX(clock));
        };
    }
    return setup;
}

unsigned IsSimulationEnabled() {
    std::uint32_t value = 0;
    return reg::readDword(reg::kLocalMachine, kModuleKey, L"Simulate", &value) == reg::kSuccess ? value : 0;
}

void CreateInstrumentGroups(ViscometerGroupArray& groups, const LX_41::GroupSetup& setup) {
    RegisterViscEditors();
    RegisterModuleActions();
    const std::vector<std::wstring> names =
        setup.simulated ? std::vector<std::wstring>{kSimulatedPort} : LX_41::SortPorts(LX_41::SerialPorts());
    if (names.empty()) {
        LX_41::ReportModuleError(kResources, kStrNoSerialPorts);
        return;
    }
    LX_41::CreateGroupsOnPorts(
        groups, names, L"MiniLX",
        [&](const std::wstring& port) {
            auto group = std::make_unique<CViscometerGroup>(port, setup);
            group->Initialize();
            return group;
        },
        [] { LX_41::ReportModuleError(kResources, kStrGroupFailed); });
}

} // namespace MINI_LX

extern "C" {

// Called by the instrument manager with the address of its group array.
ORVANTA_EXPORT void CreateInstruments(ViscometerGroupArray** groups) {
    if (!groups || !*groups)
        return;
    MINI_LX::CreateInstrumentGroups(**groups, MINI_LX::ModuleGroupSetup(MINI_LX::IsSimulationEnabled() != 0));
}

} // extern "C"
