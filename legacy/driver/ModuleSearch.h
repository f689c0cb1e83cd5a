#pragma once

// What the entry points of the legacy-protocol modules (the TLX-41's and the MiniLX's) share: how a
// group makes its drivers' surroundings, the serial ports in search order, and the creation of one
// group per usable port.
//
// Threads: the instrument manager's search thread (any thread; nothing here touches a window).

#include "hvxports/HVXPortType.h"
#include "platform/system/Export.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class ViscometerGroup;
class ViscometerGroupArray;

namespace HVXCMN {
class IClock;
class IPortSimulatedDevice;
} // namespace HVXCMN

namespace LX_41 {

class IViscometerServices;
class LegacyFinder;
struct LegacyProfile;
struct ViscometerSetup;

// How a group makes its drivers' surroundings: the simulated instrument of an address (null:
// none), the services and the clock (null: the application core's and the steady clock).
struct GroupSetup {
    bool simulated = false;
    HVXCMN::HVXPortType portType = HVXCMN::HVXPortSerial;
    std::function<std::shared_ptr<HVXCMN::IPortSimulatedDevice>(wchar_t address)> simulator;
    std::shared_ptr<IViscometerServices> services;
    std::shared_ptr<HVXCMN::IClock> clock;
    const LegacyProfile* profile = nullptr; // the legacy build of the drivers; null: the TLX-41
};

// The serial ports of the machine, each registered with the port manager; empty when the list
// cannot be read.
ORVANTA_EXPORT std::vector<std::wstring> SerialPorts();
// The port names in order of their numbers (COM1, COM2, COM10); with two or more names, one without a
// digit is left out.
ORVANTA_EXPORT std::vector<std::wstring> SortPorts(const std::vector<std::wstring>& ports);
// Logs the module's string (read from its resources module) as an error through the instrument
// manager.
ORVANTA_EXPORT void ReportModuleError(const char* module, unsigned stringId);

// One search of the group's port: while the port has room (the group's maximum), probes each free
// address in order with the finder and hands found the setup of each instrument that answers, or,
// on a simulated port while fewer than `simulated` instruments are on it, of each silent address
// after "0" (its model reply empty). found adds the instrument to the group. Ends early when the
// search is asked to stop.
ORVANTA_EXPORT void SearchGroupPort(ViscometerGroup& group, const GroupSetup& setup, LegacyFinder& finder,
                                    std::wstring_view addresses, unsigned simulated,
                                    const std::function<void(const ViscometerSetup&)>& found);

// For each port that is free to search: the group of the type already on the port searches again;
// else makeGroup's new, initialised group searches and joins the array when it found an instrument
// (an empty one is deleted and its port closed). A group that cannot be made calls groupFailed and
// the port is skipped. One module's call at a time looks at a given port: the others wait for it.
ORVANTA_EXPORT void CreateGroupsOnPorts(ViscometerGroupArray& groups, const std::vector<std::wstring>& ports,
                                        const std::wstring& type,
                                        const std::function<std::unique_ptr<ViscometerGroup>(const std::wstring&)>& makeGroup,
                                        const std::function<void()>& groupFailed);

} // namespace LX_41
