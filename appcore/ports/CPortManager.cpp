/*
 * Keeps one port per normalized name in a table and passes each request on to the port found
 * there. Every operation looks the port up through find with m_lock already held, because find
 * takes no lock itself. OpenPort is where entries are added and CloseAllPorts where they leave, so
 * a port stays in the table after its last watcher has gone. Calls into a port run with m_lock
 * held, which puts this lock ahead of the port's own locks.
 */
#include "appcore/ports/CPortManager.h"

#include "appcore/common/TextConversion.h"
#include "appcore/ports/CFilePort.h"
#include "appcore/ports/CParallelPort.h"
#include "appcore/ports/CPortDlg.h"
#include "appcore/ports/CSerialPort.h"

#include <cwctype>
#include <utility>
#include <vector>

CPortManager::~CPortManager() {
    CloseAllPorts();
}

std::wstring CPortManager::portKey(std::wstring_view name) {
    std::wstring key = APPCORE::trimmed(name);
    // Both " com3 " and "COM3" end up as the key "COM3" and so share one port.
    for (wchar_t& c : key)
        c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    return key;
}

Port* CPortManager::find(std::wstring_view name) {
    auto it = m_ports.find(portKey(name));
    return it == m_ports.end() ? nullptr : it->second.get();
}

Port* CPortManager::OpenPort(std::wstring name, int typeMask, PortWatcher* watcher, int address) {
    std::lock_guard lock(m_lock);
    Port* port = find(name);
    // For a name already in the table typeMask is ignored: the port keeps the kind it was created
    // with.
    if (!port) {
        // The port keeps the name as given: a file's path must keep its letter case.
        std::wstring portName = APPCORE::trimmed(name);
        std::unique_ptr<Port> created;
        // The order of the tests decides when several bits are set: a mask of 5 makes a serial
        // port, 6 a parallel one, and 0 falls through to a file port.
        if (typeMask & kSerialPortType)
            created = std::make_unique<CSerialPort>(std::move(portName));
        else if (typeMask & kParallelPortType)
            created = std::make_unique<CParallelPort>(std::move(portName));
        else
            created = std::make_unique<CFilePort>(std::move(portName));
        port = created.get();
        // The key is built from name, since portName has been moved from. The raw pointer taken
        // above stays valid, as the map takes over the same object.
        m_ports.emplace(portKey(name), std::move(created));
    }
    return port->AddWatcher(watcher, address) ? port : nullptr;
}

void CPortManager::CloseAllPorts() {
    // Destroyed after the lock is released: a watcher called on a port's thread may be waiting for it.
    std::map<std::wstring, std::unique_ptr<Port>> ports;
    // Locals are destroyed in reverse order, so the lock must be declared after ports to be
    // released before the ports are destroyed.
    std::lock_guard lock(m_lock);
    ports.swap(m_ports);
}

int CPortManager::GetWatcherCount(std::wstring name) {
    std::lock_guard lock(m_lock);
    Port* port = find(name);
    return port ? port->GetWatcherCount() : 0;
}

bool CPortManager::GetPortSettings(std::wstring name, std::wstring& settings) {
    std::lock_guard lock(m_lock);
    Port* port = find(name);
    if (!port)
        return false;
    port->GetSettings(settings);
    return !settings.empty();
}

bool CPortManager::IsAddressAvailable(std::wstring name, int address) {
    std::lock_guard lock(m_lock);
    Port* port = find(name);
    return port ? port->IsAddressAvailable(address) : true;
}

bool CPortManager::RemovePortWatcher(std::wstring name, PortWatcher* watcher) {
    std::lock_guard lock(m_lock);
    Port* port = find(name);
    if (!port)
        return false;
    port->RemoveWatcher(watcher);
    return true;
}

bool CPortManager::SetMaxWatchers(std::wstring name, int count) {
    std::lock_guard lock(m_lock);
    Port* port = find(name);
    return port ? port->SetMaxWatchers(count) : false;
}

bool CPortManager::ConfigurePort(std::wstring name, std::wstring settings) {
    std::lock_guard lock(m_lock);
    Port* port = find(name);
    return port ? port->Configure(std::move(settings)) : false;
}

bool CPortManager::SelectPort(bool showReconnect, std::wstring& name, std::wstring& settings, bool& reconnect,
                              int& type, bool enablePortChoice, bool enableConfiguration) {
    // The lock is held while the dialog is built, not while the user chooses.
    std::vector<std::wstring> inUse;
    {
        std::lock_guard lock(m_lock);
        for (const auto& [key, port] : m_ports) {
            // Being in the table does not mean being in use, so the count decides. The dialog
            // receives keys, which are trimmed and in upper case.
            if (port->GetWatcherCount() > 0)
                inUse.push_back(key);
        }
    }
    CPortDlg dialog(*this, std::move(inUse), showReconnect, name, settings, reconnect, type, enablePortChoice,
                    enableConfiguration);
    return dialog.DoModal() == platform::ui::IDOK;
}
