#pragma once

// The older port layer's manager (see PortManager.h). It owns the ports; destroying it closes them,
// so that no port thread outlives it.

#include "appcore/ports/Port.h"
#include "appcore/ports/PortManager.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

class CPortManager final : public PortManager {
public:
    CPortManager() = default;
    CPortManager(const CPortManager&) = delete;
    CPortManager& operator=(const CPortManager&) = delete;
    ~CPortManager() override;

    Port* OpenPort(std::wstring name, int typeMask, PortWatcher* watcher, int address) override;
    void CloseAllPorts() override;
    int GetWatcherCount(std::wstring name) override;
    bool GetPortSettings(std::wstring name, std::wstring& settings) override;
    bool IsAddressAvailable(std::wstring name, int address) override;
    bool RemovePortWatcher(std::wstring name, PortWatcher* watcher) override;
    bool SetMaxWatchers(std::wstring name, int count) override;
    bool SelectPort(bool showReconnect, std::wstring& name, std::wstring& settings, bool& reconnect,
                    int& type, bool enablePortChoice, bool enableConfiguration) override;
    bool ConfigurePort(std::wstring name, std::wstring settings) override;

    // The table key of a name: without surrounding white space, in upper case.
    static std::wstring portKey(std::wstring_view name);

private:
    Port* find(std::wstring_view name); // lock held; null when there is none

    std::mutex m_lock;
    std::map<std::wstring, std::unique_ptr<Port>> m_ports;
};
