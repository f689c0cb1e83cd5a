#pragma once

// The older port layer's manager, reached through GetPortManager: ports by name (compared without
// surrounding white space and regardless of case), each shared by its watchers. No operation
// throws: failures are false or null results. Any thread.
// The order of the operations is shared by separately built modules and must not change.

#include "platform/system/Export.h"

#include <string>

class Port;
class PortWatcher;

// Kinds of port, as bits of a mask.
enum PortType : int {
    kSerialPortType = 1,
    kFilePortType = 2,
    kParallelPortType = 4,
};

class PortManager {
public:
    // The port of that name, created when there is none (serial when the mask has the serial bit,
    // else parallel when it has the parallel bit, else file), with the watcher added; null when the
    // watcher cannot be added (the port stays).
    virtual Port* OpenPort(std::wstring name, int typeMask, PortWatcher* watcher, int address) = 0;
    // Destroys every port.
    virtual void CloseAllPorts() = 0;
    // 0 for a port that does not exist.
    virtual int GetWatcherCount(std::wstring name) = 0;
    // True when the port exists and has settings.
    virtual bool GetPortSettings(std::wstring name, std::wstring& settings) = 0;
    // True for a port that does not exist.
    virtual bool IsAddressAvailable(std::wstring name, int address) = 0;
    // True when the port exists.
    virtual bool RemovePortWatcher(std::wstring name, PortWatcher* watcher) = 0;
    // False for a port that does not exist.
    virtual bool SetMaxWatchers(std::wstring name, int count) = 0;
    // Lets the user pick a port and its settings in the "Select Port" dialog (GUI thread); true when
    // confirmed. type is the mask of the kinds offered on entry and the kind chosen on return.
    virtual bool SelectPort(bool showReconnect, std::wstring& name, std::wstring& settings, bool& reconnect,
                            int& type, bool enablePortChoice, bool enableConfiguration) = 0;
    // False for a port that does not exist.
    virtual bool ConfigurePort(std::wstring name, std::wstring settings) = 0;
    virtual ~PortManager() = default;
};

// The application core's older port manager; the same object on every call, from any thread.
extern "C" ORVANTA_EXPORT PortManager* GetPortManager();
