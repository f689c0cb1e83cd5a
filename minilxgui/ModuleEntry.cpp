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

#include <charconv>
#include <cmath>
#include <mutex>
#include <optional>

namespace MINI_LX {

namespace reg = platform::registry;

namespace {

constexpr wchar_t kModuleKey[] = L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0\\Instruments\\MiniLX";
constexpr unsigned kStrNoSerialPorts = 34000, kStrGroupFailed = 34001;

// A registry text holding a number in the C form, and nothing else.
std::optional<double> ReadNumber(const wchar_t* name) {
    std::wstring text;
    if (reg::readString(reg::kLocalMachine, kModuleKey, name, &text) != reg::kSuccess)
        return std::nullopt;
    std::string narrow;
    for (wchar_t c : text) {
        if (c <= 0 || c > 0x7F)
            return std::nullopt;
        narrow += char(c);
    }
    double value = 0;
    const char* end = narrow.data() + narrow.size();
    const auto [used, error] = std::from_chars(narrow.data(), end, value);
    if (error != std::errc() || used != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::mutex g_clockLock;
std::shared_ptr<HVXCMN::IClock> g_simulationClock;

// The MiniLX among the legacy-protocol modules: its own driver (no legacy build), one simulated
// instrument per port, its views and editors.
const LX_41::FamilyModule& MiniLXModule() {
    static const LX_41::FamilyModule module{
        "MiniLX",
        kSimulatedPort,
        nullptr,
        [](std::shared_ptr<HVXCMN::IClock> clock) {
            return MakeSimulatedMiniLX(std::move(clock), Surroundings::kLab, SimulatedPolymerSettings());
        },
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

SimulatedPolymer SimulatedPolymerSettings() {
    SimulatedPolymer polymer;
    if (const auto value = ReadNumber(L"Simulated Intrinsic Viscosity"); value && *value > 0)
        polymer.intrinsicViscosity = *value;
    if (const auto value = ReadNumber(L"Simulated Huggins Constant"); value && *value >= 0)
        polymer.hugginsConstant = *value;
    return polymer;
}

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
