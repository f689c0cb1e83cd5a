// The module's entry point: the instrument manager calls CreateInstruments once for each module it
// loads, and again at each poll for instruments.

#include "legacygui/ModuleEntry.h"
#include "legacygui/config/CViewAction.h"
#include "legacygui/dialogs/CViscEditor.h"

#include "appcore/common/EntryPoints.h"
#include "appcore/instruments/InstrumentManager.h"
#include "appcore/instruments/ViscometerGroupArray.h"
#include "framework/InterimPortManager.h"
#include "hvxports/IPortManager.h"
#include "legacy/simulator/SimulatedPortDevice.h"
#include "platform/system/Export.h"
#include "platform/system/Registry.h"
#include "utilities/ProcessClock.h"
#include "utilities/StringUtilities.h"
#include "viscocommon/ActionException.h"
#include "viscocommon/ExceptionInfo.h"

#include <cwctype>
#include <mutex>
#include <new>
#include <optional>

namespace LX_41 {

namespace reg = platform::registry;

namespace {

constexpr wchar_t kModuleKey[] = L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0\\Instruments\\LX41";
constexpr unsigned kStrGroupFailed = 3013, kStrNoSerialPorts = 3014;
constexpr unsigned kMaxFreeWatchers = 3;
constexpr std::size_t kPortNameLength = 10, kInUseMark = 9;

void Report(unsigned id) {
    ExceptionInfo info;
    info.reason = HVXCMN::LoadResourceStringW(id, HVXCMN::GetStringResourceHandle("LX41"));
    ActionException error(info);
    GetInstrumentManager()->reportError(&error);
}

std::vector<std::wstring> SerialPorts() {
    std::vector<std::wstring> ports;
    reg::Key key = nullptr;
    if (reg::openKey(reg::kLocalMachine, reg::kSerialCommPath, reg::kKeyRead, &key) != reg::kSuccess)
        return ports;
    std::wstring name, port;
    for (std::uint32_t i = 0; reg::enumValue(key, i, &name) == reg::kSuccess; ++i)
        if (reg::readString(reg::kLocalMachine, reg::kSerialCommPath, name, &port) == reg::kSuccess)
            ports.push_back(port.substr(0, kPortNameLength));
    reg::closeKey(key);
    return ports;
}

std::optional<long> PortNumber(const std::wstring& name) {
    const auto digit = std::find_if(name.begin(), name.end(), [](wchar_t c) { return std::iswdigit(c); });
    if (digit == name.end())
        return std::nullopt;
    return std::wcstol(&*digit, nullptr, 10);
}

// A port is free when nothing watches it, or when what watches it has found an instrument there.
bool PortFree(HVXCMN::IPortManager& ports, const std::wstring& port) {
    const unsigned watchers = ports.getWatcherCount(port);
    if (watchers > kMaxFreeWatchers)
        return false;
    if (watchers == 0)
        return true;
    std::wstring state;
    ports.getPortState(port, state);
    return state.size() > kInUseMark && state[kInUseMark] != L'0';
}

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

std::vector<std::wstring> SortPorts(const std::vector<std::wstring>& ports) {
    if (ports.size() < 2)
        return ports;
    std::vector<std::wstring> sorted;
    for (const std::wstring& port : ports) {
        const auto number = PortNumber(port);
        if (!number)
            continue;
        if (*number < 1) {
            sorted.insert(sorted.begin(), port);
            continue;
        }
        auto at = std::find_if(sorted.begin(), sorted.end(), [&](const std::wstring& other) {
            const auto n = PortNumber(other);
            return n && *n >= *number;
        });
        sorted.insert(at, port);
    }
    return sorted;
}

void CreateInstrumentGroups(ViscometerGroupArray& groups, const GroupSetup& setup) {
    RegisterViewActions();
    RegisterViscEditor();
    HVXCMN::IPortManager& ports = ORVANTA_CMN::GetPortManager();
    std::vector<std::wstring> names;
    if (setup.simulated) {
        names.push_back(kSimulatedPort);
    } else {
        names = SerialPorts();
        for (const std::wstring& name : names)
            ports.createPort(name, HVXCMN::HVXPortSerial);
        names = SortPorts(names);
    }
    if (names.empty()) {
        Report(kStrNoSerialPorts);
        return;
    }
    for (const std::wstring& port : names) {
        if (!PortFree(ports, port))
            continue;
        CViscometerGroup* existing = nullptr;
        for (int i = 0; i < groups.GetSize() && !existing; ++i)
            if (groups.GetAt(i)->getPort() == port && groups.GetAt(i)->getType() == L"LX41")
                existing = dynamic_cast<CViscometerGroup*>(groups.GetAt(i));
        if (existing) {
            existing->searchForInstruments();
            continue;
        }
        std::unique_ptr<CViscometerGroup> group;
        try {
            group = std::make_unique<CViscometerGroup>(port, setup);
            group->Initialize();
        } catch (const std::bad_alloc&) {
            Report(kStrGroupFailed);
            continue;
        }
        group->searchForInstruments();
        if (group->getViscometerCount() > 0) {
            groups.Add(group.release()); // the array owns its groups
        } else {
            group.reset();
            ports.closePort(port);
        }
    }
}

} // namespace LX_41

extern "C" {

// Called by the instrument manager with the address of its group array.
ORVANTA_EXPORT void CreateInstruments(ViscometerGroupArray** groups) {
    if (!groups || !*groups)
        return;
    LX_41::CreateInstrumentGroups(**groups, LX_41::ModuleGroupSetup(LX_41::IsSimulationEnabled() != 0));
}

} // extern "C"
