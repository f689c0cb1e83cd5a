#pragma once

#include "appcore/database/IStateStorage.h"

namespace APPCORE {

// Works through the process-wide analysis archive and turns its ArchiveException into
// HVXArchiveException.
class StateStorage final : public IStateStorage {
public:
    void deleteState(const std::wstring& id) override;
    void retrieveListOfStates(std::vector<std::wstring>& output, const std::wstring& type) const override;
    void retrieveState(const std::wstring& id, const std::wstring& type, std::wstring& output) const override;
    void storeState(const std::wstring& id, const std::wstring& type, const std::wstring& state) override;
};

} // namespace APPCORE
