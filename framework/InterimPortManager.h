#pragma once

#include "hvxports/IPortManager.h"
#include "platform/system/Export.h"

namespace ORVANTA_CMN {

// The port manager as the instrument framework, the instrument modules, the main program and the
// export plug-ins reach it: every operation goes to the port library's manager. Created on the first
// call (safe under concurrent first calls) and never destroyed, as the port library's manager.
ORVANTA_EXPORT HVXCMN::IPortManager& GetPortManager();

// Forwards each operation to HVXCMN::GetPortManager(), fetched anew every time; ports of a type
// outside 1 to 5 are neither created nor opened. Holds no state and adds no lock.
class InterimPortManager : public HVXCMN::IPortManager {
public:
    void createPort(const std::wstring& name, HVXCMN::HVXPortType type) override;
    HVXCMN::IPortTalker* openPort(const std::wstring& name, HVXCMN::HVXPortType type, HVXCMN::IPortWatcher& watcher,
                                  unsigned address) override;
    void closeAllPorts() override;
    std::vector<std::wstring> portNames(HVXCMN::HVXPortType type) override;
    void getPortState(const std::wstring& name, std::wstring& state) override;
    unsigned getWatcherCount(const std::wstring& name) override;
    bool isAddressAvailable(const std::wstring& name, unsigned address) override;
    void closePort(const std::wstring& name) override;
    void removePortWatcher(const std::wstring& name, HVXCMN::IPortWatcher& watcher) override;
    bool setMaxWatchers(const std::wstring& name, unsigned maximum) override;
    void setPortState(const std::wstring& name, const std::wstring& state) override;
};

} // namespace ORVANTA_CMN
