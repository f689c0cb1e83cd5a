/*
 * Chooses which archive class to create from a type name and two registry flags. getArchive maps
 * the name to a getter, and each getter passes its pair of classes to archiveOf, which checks the
 * flags and creates one of them or none. The flags are the only shared state; each reads its
 * registry value on first use and keeps the answer in an atomic.
 */
#include "kincore/ArchiveFactory.h"

#include "kincore/InterimKVArchive.h"
#include "kincore/InterimMethodNameArchive.h"
#include "kincore/InterimSampleTrayArchive.h"
#include "kincore/InterimSampleTrayNameArchive.h"
#include "kincore/InterimTlxCalArchive.h"
#include "kincore/KVArchive.h"
#include "kincore/MethodNameArchive.h"
#include "kincore/SampleTrayArchive.h"
#include "kincore/SampleTrayNameArchive.h"
#include "kincore/TlxCalArchive.h"
#include "utilities/HVXException.h"
#include "utilities/IRegistry.h"

namespace KV_COMMON {

namespace {

// Whether the DWORD value under the local machine's key is set and not 0. Any registry failure
// (key or value missing, access refused) counts as not set.
bool registryFlag(const wchar_t* keyPath, const wchar_t* valueName) {
    try {
        const std::shared_ptr<HVXCMN::IRegistry> registry = HVXCMN::GetRegistry();
        registry->openKey(platform::registry::kLocalMachine, {keyPath}, false,
                          platform::registry::kKeyAllAccess);
        return registry->getDWORD(valueName) != 0;
    } catch (const HVXCMN::HVXException&) {
        // Other exception types pass through to whoever asked for the flag. The flag then stays
        // unread, and the next request tries again.
        return false;
    }
}

// No archive while archives are off; else the working class or its database variant.
template <class Working, class Database> std::shared_ptr<ORVANTA_CMN::IArchive> archiveOf() {
    // Tested first, so the second flag is not even read from the registry while archives are off.
    if (!ArchiveFactory::m_databaseExists)
        return nullptr;
    if (ArchiveFactory::m_useInterimArchive)
        return std::make_shared<Working>();
    return std::make_shared<Database>();
}

} // namespace

// constinit guarantees initialization at compile time: only the reader's address is stored, so the
// flags are usable from other static initializers whatever their order.
constinit ArchiveFactory::Flag ArchiveFactory::m_databaseExists{&ArchiveFactory::DatabaseExists};
constinit ArchiveFactory::Flag ArchiveFactory::m_useInterimArchive{&ArchiveFactory::UseInterimArchive};

ArchiveFactory::Flag::State ArchiveFactory::Flag::state() const {
    State state = m_state.load();
    if (state != State::Unread)
        return state;
    // Two first readers read the same value; one set meanwhile wins.
    const State read = m_read() ? State::Set : State::Clear;
    // When the exchange fails, it loads the current value into state, and that is returned.
    // Example: a reader finds Clear in the registry while a test sets the flag; the exchange no
    // longer meets Unread, and the reader gets Set.
    return m_state.compare_exchange_strong(state, read) ? read : state;
}

std::shared_ptr<ORVANTA_CMN::IArchive> ArchiveFactory::getArchive(const std::wstring& type) {
    if (type == L"TlxCalArchive")
        return GetTlxCalArchive();
    if (type == L"MethodNameArchive")
        return GetMethodNameArchive();
    if (type == L"KVArchive")
        return GetKVArchive();
    if (type == L"SampleTrayArchive")
        return GetSampleTrayArchive();
    if (type == L"SampleTrayNameArchive")
        return GetSampleTrayNameArchive();
    return nullptr;
}

bool ArchiveFactory::DatabaseExists() {
    return registryFlag(L"SOFTWARE\\HalvexInstrument", L"UseDatabase");
}

bool ArchiveFactory::UseInterimArchive() {
    return registryFlag(L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0", L"Interim_DB");
}

std::shared_ptr<ORVANTA_CMN::IArchive> ArchiveFactory::GetTlxCalArchive() {
    // The interim class comes first. Swapped arguments would still compile, as both convert to
    // IArchive, but would reverse the choice; the same holds for the getters below.
    return archiveOf<InterimTlxCalArchive, TlxCalArchive>();
}

std::shared_ptr<ORVANTA_CMN::IArchive> ArchiveFactory::GetKVArchive() {
    return archiveOf<InterimKVArchive, KVArchive>();
}

std::shared_ptr<ORVANTA_CMN::IArchive> ArchiveFactory::GetMethodNameArchive() {
    return archiveOf<InterimMethodNameArchive, MethodNameArchive>();
}

std::shared_ptr<ORVANTA_CMN::IArchive> ArchiveFactory::GetSampleTrayArchive() {
    return archiveOf<InterimSampleTrayArchive, SampleTrayArchive>();
}

std::shared_ptr<ORVANTA_CMN::IArchive> ArchiveFactory::GetSampleTrayNameArchive() {
    return archiveOf<InterimSampleTrayNameArchive, SampleTrayNameArchive>();
}

} // namespace KV_COMMON
