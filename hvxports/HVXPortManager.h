#pragma once

#include "hvxports/IPortManager.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace HVXCMN {

class IPort;

// The process-wide port manager behind GetPortManager; internal to the library.
class HVXPortManager : public IPortManager {
public:
    HVXPortManager() = default;
    HVXPortManager(const HVXPortManager&) = delete;
    HVXPortManager& operator=(const HVXPortManager&) = delete;
    // Leaves the ports that were not closed running: joining their threads while the process's static
    // objects are being destroyed could reach services that are gone already.
    ~HVXPortManager() override;

    void createPort(const std::wstring& name, HVXPortType type) override;
    IPortTalker* openPort(const std::wstring& name, HVXPortType type, IPortWatcher& watcher,
                          unsigned address) override;
    void closeAllPorts() override;
    std::vector<std::wstring> portNames(HVXPortType type) override;
    void getPortState(const std::wstring& name, std::wstring& state) override;
    unsigned getWatcherCount(const std::wstring& name) override;
    bool isAddressAvailable(const std::wstring& name, unsigned address) override;
    void closePort(const std::wstring& name) override;
    void removePortWatcher(const std::wstring& name, IPortWatcher& watcher) override;
    bool setMaxWatchers(const std::wstring& name, unsigned maximum) override;
    void setPortState(const std::wstring& name, const std::wstring& state) override;

private:
    IPort* find(const std::wstring& name) const; // lock held

    std::mutex m_mutex;
    std::map<std::wstring, std::unique_ptr<IPort>> m_ports;
};

} // namespace HVXCMN
