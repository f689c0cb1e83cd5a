/*
 * Passes port operations on to the port library's manager, so callers here and direct users of
 * that library work on the same ports. GetPortManager hands out one shared adapter, and each
 * method fetches the library's manager again instead of keeping a pointer to it. Only createPort
 * and openPort add something of their own, a check of the port type before the call goes on.
 */
#include "framework/InterimPortManager.h"

namespace ORVANTA_CMN {

HVXCMN::IPortManager& GetPortManager() {
    // Never destroyed: a process ended by exit() (the toolkit does so when the X server goes) runs
    // the static destructors while the instruments' links still call it from their threads.
    static InterimPortManager* const adapter = new InterimPortManager;
    return *adapter;
}

void InterimPortManager::createPort(const std::wstring& name, HVXCMN::HVXPortType type) {
    // An unknown type is dropped without a sign to the caller. The HVXCMN qualifier is essential:
    // the plain name would find this namespace's GetPortManager and the call would recurse without
    // end.
    if (HVXCMN::isKnownPortType(type))
        HVXCMN::GetPortManager().createPort(name, type);
}

HVXCMN::IPortTalker* InterimPortManager::openPort(const std::wstring& name, HVXCMN::HVXPortType type,
                                                  HVXCMN::IPortWatcher& watcher, unsigned address) {
    // Callers must be ready for null, which here means that the type was refused before any port
    // was touched.
    if (!HVXCMN::isKnownPortType(type))
        return nullptr;
    return HVXCMN::GetPortManager().openPort(name, type, watcher, address);
}

void InterimPortManager::closeAllPorts() {
    HVXCMN::GetPortManager().closeAllPorts();
}

std::vector<std::wstring> InterimPortManager::portNames(HVXCMN::HVXPortType type) {
    // The type goes on unchecked, unlike in the two methods above.
    return HVXCMN::GetPortManager().portNames(type);
}

void InterimPortManager::getPortState(const std::wstring& name, std::wstring& state) {
    HVXCMN::GetPortManager().getPortState(name, state);
}

unsigned InterimPortManager::getWatcherCount(const std::wstring& name) {
    return HVXCMN::GetPortManager().getWatcherCount(name);
}

bool InterimPortManager::isAddressAvailable(const std::wstring& name, unsigned address) {
    return HVXCMN::GetPortManager().isAddressAvailable(name, address);
}

void InterimPortManager::closePort(const std::wstring& name) {
    HVXCMN::GetPortManager().closePort(name);
}

void InterimPortManager::removePortWatcher(const std::wstring& name, HVXCMN::IPortWatcher& watcher) {
    HVXCMN::GetPortManager().removePortWatcher(name, watcher);
}

bool InterimPortManager::setMaxWatchers(const std::wstring& name, unsigned maximum) {
    return HVXCMN::GetPortManager().setMaxWatchers(name, maximum);
}

void InterimPortManager::setPortState(const std::wstring& name, const std::wstring& state) {
    HVXCMN::GetPortManager().setPortState(name, state);
}

} // namespace ORVANTA_CMN
