/*
 * Keeps ports by name and passes each call on to the port it names. createPort and openPort make
 * ports and put them in the map; closePort and closeAllPorts take them out and destroy them. One
 * lock covers the map and the calls into the ports, so a port cannot be destroyed while another
 * thread uses it through the manager, and a slow port call holds up the other callers.
 */
#include "hvxports/HVXPortManager.h"

#include "hvxports/IPort.h"
#include "hvxports/IPortTalker.h"
#include "hvxports/PortFactory.h"

namespace HVXCMN {

IPortManager& GetPortManager() {
    // Never destroyed: a process ended by exit() runs the static destructors while the ports'
    // users may still call it from their threads.
    static HVXPortManager* const manager = new HVXPortManager;
    return *manager;
}

HVXPortManager::~HVXPortManager() {
    // Gives up ownership, so that destroying the map deletes no port.
    for (auto& entry : m_ports)
        (void)entry.second.release();
}

void HVXPortManager::createPort(const std::wstring& name, HVXPortType type) {
    std::lock_guard lock(m_mutex);
    if (m_ports.count(name))
        return;
    if (std::unique_ptr<IPort> port = makePort(name, type))
        m_ports.emplace(name, std::move(port));
}

IPortTalker* HVXPortManager::openPort(const std::wstring& name, HVXPortType type, IPortWatcher& watcher,
                                      unsigned address) {
    std::lock_guard lock(m_mutex);
    // A name in use gets its existing port; the type asked for is not looked at.
    if (IPort* port = find(name))
        return port->addPortWatcher(watcher, address) ? dynamic_cast<IPortTalker*>(port) : nullptr;

    // A new port that refuses the watcher, or throws, is destroyed again on the way out.
    std::unique_ptr<IPort> port = makePort(name, type);
    if (!port || !port->addPortWatcher(watcher, address))
        return nullptr;
    // Taken before the move, which empties port. The object itself stays where it is, so the
    // pointer holds until the port is closed.
    IPortTalker* talker = dynamic_cast<IPortTalker*>(port.get());
    m_ports.emplace(name, std::move(port));
    return talker;
}

void HVXPortManager::closeAllPorts() {
    std::lock_guard lock(m_mutex);
    // Watcher counts are not looked at here, unlike in closePort.
    for (auto& entry : m_ports)
        entry.second->disconnect();
    m_ports.clear();
}

std::vector<std::wstring> HVXPortManager::portNames(HVXPortType type) {
    std::vector<std::wstring> names;
    if (!isKnownPortType(type))
        return names;
    const std::wstring typeName = portTypeName(type);
    std::lock_guard lock(m_mutex);
    // Ports report their kind as text, so the names are compared. The result is in the map's name
    // order.
    for (const auto& entry : m_ports)
        if (entry.second->getPortType() == typeName)
            names.push_back(entry.first);
    return names;
}

void HVXPortManager::getPortState(const std::wstring& name, std::wstring& state) {
    std::lock_guard lock(m_mutex);
    // An unknown name leaves state as the caller passed it.
    if (IPort* port = find(name))
        port->getPortState(state);
}

unsigned HVXPortManager::getWatcherCount(const std::wstring& name) {
    std::lock_guard lock(m_mutex);
    IPort* port = find(name);
    return port ? port->getWatcherCount() : 0;
}

bool HVXPortManager::isAddressAvailable(const std::wstring& name, unsigned address) {
    std::lock_guard lock(m_mutex);
    IPort* port = find(name);
    return port && port->isAddressAvailable(address);
}

void HVXPortManager::closePort(const std::wstring& name) {
    std::lock_guard lock(m_mutex);
    auto it = m_ports.find(name);
    // A port with watchers stays open; a serial port without watchers still reports one while
    // texts wait in its queue.
    if (it == m_ports.end() || it->second->getWatcherCount() != 0)
        return;
    it->second->disconnect();
    m_ports.erase(it);
}

void HVXPortManager::removePortWatcher(const std::wstring& name, IPortWatcher& watcher) {
    std::lock_guard lock(m_mutex);
    if (IPort* port = find(name))
        port->removePortWatcher(watcher);
}

bool HVXPortManager::setMaxWatchers(const std::wstring& name, unsigned maximum) {
    std::lock_guard lock(m_mutex);
    IPort* port = find(name);
    return port && port->setMaxWatchers(maximum);
}

void HVXPortManager::setPortState(const std::wstring& name, const std::wstring& state) {
    std::lock_guard lock(m_mutex);
    if (IPort* port = find(name))
        port->setPortState(state);
}

IPort* HVXPortManager::find(const std::wstring& name) const {
    auto it = m_ports.find(name);
    return it == m_ports.end() ? nullptr : it->second.get();
}

} // namespace HVXCMN
