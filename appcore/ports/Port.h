#pragma once

// A port of the older port layer: a serial, parallel or file port with its own thread, from its
// creation until the port manager destroys it. Owned by the port manager. Any thread.

#include "appcore/ports/PortTalker.h"

#include <string>

class PortWatcher;

class Port : public PortTalker {
public:
    // Registers the watcher; an address of 0 or more is reserved for it. False when the port is full
    // or its device cannot be opened.
    virtual bool AddWatcher(PortWatcher* watcher, int address) = 0;
    // The settings text while the device is open; otherwise settings is left as it is.
    virtual void GetSettings(std::wstring& settings) = 0;
    virtual bool IsAddressAvailable(int address) = 0;
    // False when the watcher was not registered.
    virtual bool RemoveWatcher(PortWatcher* watcher) = 0;
    // False when another maximum is set already.
    virtual bool SetMaxWatchers(int count) = 0;
    virtual bool Configure(std::wstring settings) = 0;
    // The number of watchers; 2 when there are none but texts are still queued.
    virtual int GetWatcherCount() = 0;
    // "Serial Port", "Parallel Port" or "File Port".
    virtual std::wstring GetPortType() = 0;
    // Stops and joins the port's thread and closes its device.
    virtual ~Port() = default;
};
