#include "minilx/actions/SolventBlankStore.h"

#include "appcore/database/IStateStorage.h"
#include "utilities/HVXException.h"

#include <algorithm>
#include <mutex>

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

namespace {
// The names whose last blank could not be kept, by storage (process-wide: every action and view
// of the same storage sees them).
class LostBlanks {
public:
    void set(const std::shared_ptr<APPCORE::IStateStorage>& storage, const std::wstring& id, bool lost) {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_lost, [&](const Entry& entry) {
            const auto held = entry.storage.lock();
            return !held || (held == storage && entry.id == id);
        });
        if (lost)
            m_lost.push_back({storage, id});
    }
    bool has(const std::shared_ptr<APPCORE::IStateStorage>& storage, const std::wstring& id) {
        std::lock_guard lock(m_mutex);
        return std::any_of(m_lost.begin(), m_lost.end(),
                           [&](const Entry& entry) { return entry.id == id && entry.storage.lock() == storage; });
    }

private:
    struct Entry {
        std::weak_ptr<APPCORE::IStateStorage> storage;
        std::wstring id;
    };
    std::mutex m_mutex;
    std::vector<Entry> m_lost;
};

LostBlanks& Lost() {
    static LostBlanks lost;
    return lost;
}
} // namespace

void SolventBlankStore::store(const std::wstring& name, const SolventBlank& blank) {
    const std::wstring id = SolventBlank::idOf(name);
    try {
        m_storage->storeState(id, SolventBlank::kStateType, blank.format());
    } catch (const HVXCMN::HVXException&) {
        Lost().set(m_storage, id, true);
        try {
            m_storage->deleteState(id);
        } catch (const HVXCMN::HVXException&) {
            // The storage takes nothing now: the name stays lost for this program's run.
        }
        throw;
    }
    Lost().set(m_storage, id, false);
}

void SolventBlankStore::remove(const std::wstring& name) {
    const std::wstring id = SolventBlank::idOf(name);
    m_storage->deleteState(id);
    Lost().set(m_storage, id, false);
}

bool SolventBlankStore::lost(const std::wstring& name) const { return Lost().has(m_storage, SolventBlank::idOf(name)); }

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
