#pragma once

#include "hvxports/HVXPortType.h"
#include "platform/system/Export.h"

#include <string>
#include <vector>

namespace HVXCMN {

class IPortTalker;
class IPortWatcher;

// Owns every port of the process, keyed by port name (compared code unit by code unit). The name is
// the port's identity and, by kind, its address: a serial device name ("COM3"), a file path, a TCP
// address. Each operation is serialised with every other and holds the manager's lock while it calls
// into a port, so a port never calls back into the manager. An operation on a name without a port
// does nothing and answers false, 0 or an empty result. Exceptions of a port pass through.
//
// A driver calls openPort (itself as watcher, its instrument address), sendOutput on the talker,
// and at shutdown removePortWatcher and closePort; the main program calls closeAllPorts at exit.
class ORVANTA_EXPORT IPortManager {
public:
    virtual ~IPortManager() = default;

    // Creates a port of that kind under the name unless the name has one; an unknown kind creates
    // nothing.
    virtual void createPort(const std::wstring& name, HVXPortType type) = 0;
    // Registers the watcher with the named port (created with the given kind when the name has none;
    // an existing port is taken whatever its kind). Null when the port refuses the watcher; a port
    // created by this call is then destroyed again. The talker lives until the port is closed.
    virtual IPortTalker* openPort(const std::wstring& name, HVXPortType type, IPortWatcher& watcher,
                                  unsigned address) = 0;
    // Disconnects and destroys every port.
    virtual void closeAllPorts() = 0;
    // Names of the ports of that kind, in name order.
    virtual std::vector<std::wstring> portNames(HVXPortType type) = 0;
    // The port's settings or state text; state is left unchanged when there is no such port.
    virtual void getPortState(const std::wstring& name, std::wstring& state) = 0;
    virtual unsigned getWatcherCount(const std::wstring& name) = 0;
    virtual bool isAddressAvailable(const std::wstring& name, unsigned address) = 0;
    // Disconnects and destroys the port when its watcher count is 0; otherwise does nothing.
    virtual void closePort(const std::wstring& name) = 0;
    virtual void removePortWatcher(const std::wstring& name, IPortWatcher& watcher) = 0;
    virtual bool setMaxWatchers(const std::wstring& name, unsigned maximum) = 0;
    virtual void setPortState(const std::wstring& name, const std::wstring& state) = 0;
};

// The process-wide manager, created on the first call (safe under concurrent first calls) and never
// destroyed, so that threads still using ports while the process ends find it; nothing disconnects
// the ports at the end: call closeAllPorts first.
ORVANTA_EXPORT IPortManager& GetPortManager();

} // namespace HVXCMN
