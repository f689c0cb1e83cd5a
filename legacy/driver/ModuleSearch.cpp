/*
 * Finds the serial ports, orders them and fills them with instrument groups. CreateGroupsOnPorts
 * takes a lock per port, checks that the port is usable, and has an existing or new group search
 * it. SearchGroupPort does the probing for one group through a LegacyFinder that watches the port
 * only for that time. The two are linked by the port's state text, in which a successful probe
 * sets a mark that PortFree reads.
 */
#include "legacy/driver/ModuleSearch.h"

#include "appcore/common/EntryPoints.h"
#include "appcore/instruments/InstrumentManager.h"
#include "appcore/instruments/SearchStop.h"
#include "appcore/instruments/ViscometerGroup.h"
#include "appcore/instruments/ViscometerGroupArray.h"
#include "framework/InterimPortManager.h"
#include "hvxports/IPortManager.h"
#include "hvxports/IPortTalker.h"
#include "legacy/driver/C_Viscometer.h"
#include "legacy/driver/LegacyFinder.h"
#include "platform/system/Registry.h"
#include "utilities/StringUtilities.h"
#include "viscocommon/ActionException.h"
#include "viscocommon/ExceptionInfo.h"

#include <algorithm>
#include <cwctype>
#include <exception>
#include <map>
#include <mutex>
#include <optional>

namespace LX_41 {

namespace reg = platform::registry;

namespace {

constexpr unsigned kMaxFreeWatchers = 3;
constexpr std::size_t kPortNameLength = 10, kInUseMark = 9;

// Reads the first run of digits, so "COM10" gives 10. wcstol can start inside the string because a
// wstring's characters end with a null.
std::optional<long> PortNumber(const std::wstring& name) {
    const auto digit = std::find_if(name.begin(), name.end(), [](wchar_t c) { return std::iswdigit(c); });
    if (digit == name.end())
        return std::nullopt;
    return std::wcstol(&*digit, nullptr, 10);
}

// A port is free when nothing watches it, or when what watches it has found an instrument there.
bool PortFree(HVXCMN::IPortManager& ports, const std::wstring& port) {
    // No watcher means free and more than three means taken; with one to three the mark in the
    // state text decides. A text too short to hold the mark counts as taken.
    const unsigned watchers = ports.getWatcherCount(port);
    if (watchers > kMaxFreeWatchers)
        return false;
    if (watchers == 0)
        return true;
    std::wstring state;
    ports.getPortState(port, state);
    return state.size() > kInUseMark && state[kInUseMark] != L'0';
}

// The modules of the family search side by side (the instrument manager runs each on a thread of
// its own) over the same serial ports: one module at a time decides about a port and probes it, as
// when they searched in turn, so that none skips a port another is probing or answers it mid-probe.
std::unique_lock<std::mutex> LockPortSearch(const std::wstring& port) {
    static std::mutex mapLock;
    static std::map<std::wstring, std::mutex> portLocks;
    std::mutex* portLock = nullptr;
    {
        // The map's lock covers only the lookup, so searches of different ports do not hold each
        // other up. The pointer stays good after it because a map never moves its elements and
        // none is erased here.
        std::lock_guard lock(mapLock);
        portLock = &portLocks[port];
    }
    return std::unique_lock(*portLock);
}

} // namespace

// The port's name is the data of each registry value, not the value's name, and is cut to ten
// characters. A value that cannot be read is skipped, and the listing ends at the first index that
// enumValue refuses.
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
    HVXCMN::IPortManager& manager = ORVANTA_CMN::GetPortManager();
    for (const std::wstring& port : ports)
        manager.createPort(port, HVXCMN::HVXPortSerial);
    return ports;
}

// An insertion sort by number, not by text, which would put COM10 before COM2. COM10, COM2, COM1
// grows as 10, then 2 10, then 1 2 10. Names numbered 0 go to the front, and of two equal numbers
// the later name comes first. A single name is returned as it is, even without a digit.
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

void ReportModuleError(const char* module, unsigned stringId) {
    ExceptionInfo info;
    info.reason = HVXCMN::LoadResourceStringW(stringId, HVXCMN::GetStringResourceHandle(module));
    // The error lives on this stack, so the pointer handed over is good only during the call.
    ActionException error(info);
    GetInstrumentManager()->reportError(&error);
}

void SearchGroupPort(ViscometerGroup& group, const GroupSetup& setup, LegacyFinder& finder,
                     std::wstring_view addresses, unsigned simulated,
                     const std::function<void(const ViscometerSetup&)>& found) {
    HVXCMN::IPortManager& ports = ORVANTA_CMN::GetPortManager();
    const std::wstring port = group.getPort();
    const unsigned maximum = unsigned(group.getMaxViscometerCount());
    // Counted before openPort is given the finder as a watcher, so that the finder does not take
    // up an instrument's place.
    unsigned count = ports.getWatcherCount(port);
    HVXCMN::IPortTalker* talker = ports.openPort(port, setup.portType, finder, unsigned(-1));
    if (!talker)
        return;
    bool added = false;
    for (wchar_t address : addresses) {
        // Tested before each probe, because a silent address can cost the whole RESPONSE_TIMEOUT.
        if (count >= maximum || APPCORE::SearchStop::requested())
            break;
        if (!ports.isAddressAvailable(port, unsigned(address)))
            continue;
        finder.searchForInstrument(*talker, address);
        // The count includes the instruments that were on the port beforehand. With simulated at
        // 2, an empty port and silent addresses "0123", addresses 1 and 2 get an instrument; 0 is
        // never simulated and 3 finds the count used up.
        const bool simulate = setup.simulated && count < simulated && address > L'0';
        if (finder.instrumentFound() || simulate) {
            std::wstring state;
            ports.getPortState(port, state);
            // Turns a last field of "0" into "1" and leaves the rest of the text alone; a state
            // with another ending is not touched.
            const auto comma = state.rfind(L',');
            if (comma != std::wstring::npos && state.substr(comma + 1) == L"0")
                ports.setPortState(port, state.substr(0, comma + 1) + L"1");
            ViscometerSetup instrument;
            instrument.portName = port;
            instrument.address = address;
            // Copied before responseRetrieved empties the packet.
            instrument.modelReply = finder.instrumentFound() ? finder.getResponsePacket() : std::wstring();
            finder.responseRetrieved();
            instrument.group = &group;
            instrument.simulated = setup.simulated;
            instrument.portType = setup.portType;
            instrument.device = setup.simulated && setup.simulator ? setup.simulator(address) : nullptr;
            instrument.services = setup.services;
            instrument.clock = setup.clock;
            instrument.profile = setup.profile;
            found(instrument);
            ++count;
            added = true;
        }
        talker->allowOutput();
    }
    if (added)
        ports.setMaxWatchers(port, maximum);
    // The finder belongs to the caller, so the port must let go of it before this returns.
    ports.removePortWatcher(port, finder);
}

void CreateGroupsOnPorts(ViscometerGroupArray& groups, const std::vector<std::wstring>& ports,
                         const std::wstring& type,
                         const std::function<std::unique_ptr<ViscometerGroup>(const std::wstring&)>& makeGroup,
                         const std::function<void()>& groupFailed) {
    HVXCMN::IPortManager& manager = ORVANTA_CMN::GetPortManager();
    for (const std::wstring& port : ports) {
        // Taken before PortFree and held to the end of this pass, the continue paths included, so
        // the answer still holds while the port is probed.
        const std::unique_lock portSearch = LockPortSearch(port);
        if (!PortFree(manager, port))
            continue;
        // Port and type must both match, so groups of different types can share one port.
        ViscometerGroup* existing = nullptr;
        for (int i = 0; i < groups.GetSize() && !existing; ++i)
            if (groups.GetAt(i)->getPort() == port && groups.GetAt(i)->getType() == type)
                existing = groups.GetAt(i);
        if (existing) {
            existing->searchForInstruments();
            continue;
        }
        std::unique_ptr<ViscometerGroup> group;
        try {
            group = makeGroup(port);
        } catch (const std::exception&) {
            // An exception and a null result end the same way: groupFailed is called and the next
            // port is tried.
            group.reset();
        }
        if (!group) {
            groupFailed();
            continue;
        }
        group->searchForInstruments();
        if (group->getViscometerCount() > 0) {
            groups.Add(group.release()); // the array owns its groups
        } else {
            // The group is destroyed first, so that it is gone before its port is closed.
            group.reset();
            manager.closePort(port);
        }
    }
}

} // namespace LX_41
