#include "minilx/actions/SolventBlankStore.h"

#include "appcore/common/ReservedMarks.h"
#include "appcore/database/IStateStorage.h"
#include "utilities/HVXException.h"

#include <mutex>
#include <set>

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
// The blanks whose last measurement could not be kept, by name alone: a blank record belongs to no
// instrument and no storage object, so a solution on any instrument that names it would be measured
// against the older blank. Compared as the State table compares IDs (ASCII letters without case).
// Kept for the next start in the data folder's reserved marks, since the database that refused the
// blank also refused the deletion of the older one; in memory only where those could not take it.
class LostBlanks {
public:
    void set(const std::wstring& id, bool lost) {
        const std::wstring name = key(id);
        APPCORE::ReservedMarks& reserved = APPCORE::ReservedMarks::instance();
        std::lock_guard lock(m_mutex);
        if (lost) {
            if (!reserved.set(kReservedKind, name, L""))
                m_lost.insert(name);
        } else {
            reserved.clear(kReservedKind, name);
            m_lost.erase(name);
        }
    }
    bool has(const std::wstring& id) {
        const std::wstring name = key(id);
        {
            std::lock_guard lock(m_mutex);
            if (m_lost.count(name) != 0)
                return true;
        }
        return APPCORE::ReservedMarks::instance().find(kReservedKind, name).has_value();
    }

private:
    static constexpr char kReservedKind[] = "Lost Solvent Blank";
    static std::wstring key(std::wstring id) {
        for (wchar_t& c : id)
            if (c >= L'A' && c <= L'Z')
                c = wchar_t(c - L'A' + L'a');
        return id;
    }
    std::mutex m_mutex;
    std::set<std::wstring> m_lost;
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
        Lost().set(id, true);
        try {
            m_storage->deleteState(id);
        } catch (const HVXCMN::HVXException&) {
            // The storage takes nothing now: the name stays lost, also for the next start.
        }
        throw;
    }
    Lost().set(id, false);
}

void SolventBlankStore::remove(const std::wstring& name) {
    const std::wstring id = SolventBlank::idOf(name);
    m_storage->deleteState(id);
    Lost().set(id, false);
}

bool SolventBlankStore::lost(const std::wstring& name) const { return Lost().has(SolventBlank::idOf(name)); }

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
