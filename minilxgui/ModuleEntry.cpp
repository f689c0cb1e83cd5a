// The module's entry point: the instrument manager calls CreateInstruments once for each module it
// loads, and again at each poll for instruments, on its search thread.

#include "minilxgui/ModuleEntry.h"
#include "minilxgui/CViscometerGroup.h"
#include "minilxgui/ModuleActions.h"
#include "minilxgui/dialogs/PolyvaneEditor.h"
#include "minilxgui/dialogs/ViscEditor.h"

#include "legacygui/ModuleEntry.h"
#include "minilx/simulator/SimulatedViscometer.h"
#include "platform/system/Registry.h"

#include <mutex>

namespace MINI_LX {

namespace reg = platform::registry;

namespace {

constexpr wchar_t kModuleKey[] = L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0\\Instruments\\MiniLX";
constexpr unsigned kStrNoSerialPorts = 34000, kStrGroupFailed = 34001;

std::mutex g_clockLock;
std::shared_ptr<HVXCMN::IClock> g_simulationClock;

// The MiniLX among the legacy-protocol modules: its own driver (no legacy build), one simulated
// instrument per port, its views and editors.
const LX_41::FamilyModule& MiniLXModule() {
    static const LX_41::FamilyModule module{
        "MiniLX",
        kSimulatedPort,
        nullptr,
        [](std::shared_ptr<HVXCMN::IClock> clock) { return MakeSimulatedMiniLX(std::move(clock)); },
        [] {
            RegisterViscEditors();
            PolyvaneEditor::RegisterImportConcentrationDialog();
            RegisterModuleActions();
        },
        LX_41::MakeFamilyGroup<CViscometerGroup>,
        kStrGroupFailed,
        kStrNoSerialPorts,
    };
    return module;
}

} // namespace

void SetSimulationClock(std::shared_ptr<HVXCMN::IClock> clock) {
    std::lock_guard lock(g_clockLock);
    g_simulationClock = std::move(clock);
}

LX_41::GroupSetup ModuleGroupSetup(bool simulated) {
    std::shared_ptr<HVXCMN::IClock> clock;
    {
        std::lock_guard lock(g_clockLock);
        clock = g_simulationClock;
    }
    // Unset, the process clock: a test of the loaded module installs its virtual time there.
    return LX_41::FamilyGroupSetup(MiniLXModule(), simulated, std::move(clock));
}

unsigned IsSimulationEnabled() {
    std::uint32_t value = 0;
    return reg::readDword(reg::kLocalMachine, kModuleKey, L"Simulate", &value) == reg::kSuccess ? value : 0;
}

void CreateInstrumentGroups(ViscometerGroupArray& groups, const LX_41::GroupSetup& setup) {
    LX_41::CreateFamilyGroups(groups, setup, MiniLXModule());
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
