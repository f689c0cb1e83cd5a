#pragma once

#include "platform/system/Export.h"

#include <string>

namespace HVXCMN {

class IPortWatcher;

// The managed side of a port. Every port class derives from IPort and IPortTalker; the port manager
// owns the ports and is the only caller of disconnect and of the destructor. Failures are thrown as
// HVXException family members of level 2 whose user message is the port name, " : " and a text of
// the port library's string table.
class ORVANTA_EXPORT IPort {
public:
    virtual ~IPort() = default;

    // Registers the watcher for an instrument address; connects the port first when needed. False when
    // the port cannot connect or has reached its maximum number of watchers.
    virtual bool addPortWatcher(IPortWatcher& watcher, unsigned address) = 0;
    // Stops the port's threads and closes its device, file or connection.
    virtual void disconnect() = 0;
    // The number of watchers; a port with none but with output still waiting reports a non-zero count
    // (2 for the file port, 1 for the others), so that it is not closed before the output is written.
    virtual unsigned getWatcherCount() const = 0;
    // The settings text of a serial port, the state text of a TCP port, empty for a file port.
    virtual void getPortState(std::wstring& state) const = 0;
    // The display name of the port's kind (see portTypeName).
    virtual std::wstring getPortType() const = 0;
    // Whether another watcher may still register for that address.
    virtual bool isAddressAvailable(unsigned address) const = 0;
    // Once this returns the port no longer calls the watcher. A delivery under way on another thread
    // is waited for, so don't call it while holding a lock that the watcher's onNewInput takes; from
    // within the watcher's own onNewInput it returns at once.
    virtual void removePortWatcher(IPortWatcher& watcher) = 0;
    // False when refused.
    virtual bool setMaxWatchers(unsigned maximum) = 0;
    // Applies a settings or state text; its form depends on the kind.
    virtual void setPortState(const std::wstring& state) = 0;
};

} // namespace HVXCMN
