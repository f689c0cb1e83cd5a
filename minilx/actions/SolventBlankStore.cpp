#include "minilx/actions/SolventBlankStore.h"

#include "appcore/database/IStateStorage.h"
#include "utilities/HVXException.h"

namespace MINI_LX {

SolventBlankStore::SolventBlankStore(std::shared_ptr<APPCORE::IStateStorage> storage)
    : m_storage(storage ? std::move(storage) : APPCORE::GetStateStorage()) {}

std::vector<std::wstring> SolventBlankStore::names() const {
    std::vector<std::wstring> names;
    m_storage->retrieveListOfStates(names, SolventBlank::kListType);
    return names;
}

std::optional<std::wstring> SolventBlankStore::readValue(const std::wstring& name) const {
    std::wstring value;
    try {
        m_storage->retrieveState(SolventBlank::idOf(name), SolventBlank::kStateType, value);
    } catch (const HVXCMN::HVXException& failure) {
        if (APPCORE::isStateNotFound(failure))
            return std::nullopt;
        throw;
    }
    return value;
}

std::optional<SolventBlank::Parsed> SolventBlankStore::read(const std::wstring& name) const {
    const std::optional<std::wstring> value = readValue(name);
    if (!value)
        return std::nullopt;
    return SolventBlank::parse(*value);
}

bool SolventBlankStore::create(const std::wstring& name, const SolventBlank& blank) {
    if (readValue(name))
        return false;
    store(name, blank);
    return true;
}

void SolventBlankStore::store(const std::wstring& name, const SolventBlank& blank) {
    m_storage->storeState(SolventBlank::idOf(name), SolventBlank::kStateType, blank.format());
}

void SolventBlankStore::remove(const std::wstring& name) { m_storage->deleteState(SolventBlank::idOf(name)); }

SolventBlankStore::RemoveAllResult SolventBlankStore::removeAll(const std::vector<std::wstring>& names,
                                                                unsigned kinds) {
    RemoveAllResult result;
    for (const std::wstring& name : names) {
        try {
            if ((kinds & kBothKinds) != kBothKinds) {
                const std::optional<SolventBlank::Parsed> parsed = read(name);
                if (!parsed)
                    continue; // gone meanwhile
                // The kind is told by the third field, C.
                if (parsed->fieldCount < 3) {
                    ++result.failed;
                    continue;
                }
                const unsigned kind = parsed->blank.userDefined() ? kUserDefined : kMeasured;
                if (!(kinds & kind))
                    continue;
            }
            remove(name);
            ++result.removed;
        } catch (const HVXCMN::HVXException&) {
            ++result.failed;
        }
    }
    return result;
}

} // namespace MINI_LX
