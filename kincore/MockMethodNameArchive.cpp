/*
 * Stores, lists and deletes user-given method names as registry subkeys. The operations share one
 * key path member: it rests at the base key, is extended by a method's internal name to reach that
 * method's subkey, and is reset afterwards. Since even the const retrieval changes this path, one
 * object must not be used by two threads at once. On a registry failure each operation closes the
 * key and resets the path before it ends.
 */
#include "kincore/MockMethodNameArchive.h"

#include "kincore/MethodNameData.h"
#include "utilities/HVXException.h"
#include "utilities/IRegistry.h"

namespace KV_COMMON {

namespace {

constexpr wchar_t kMethodNamesKey[] = L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0\\UserMethodNames";
constexpr wchar_t kNameValue[] = L"Name";
constexpr wchar_t kDescriptionValue[] = L"Description";
constexpr unsigned kMaxTextLength = 10'000;

} // namespace

std::wstring MockMethodNameArchive::getArchiveType() {
    return L"MethodNameArchive";
}

// The path must hold the base key before the first operation, as deletion and retrieval open it
// without resetting it.
MockMethodNameArchive::MockMethodNameArchive() {
    ResetArchiveKeyArray();
}

MockMethodNameArchive::MockMethodNameArchive(const MockMethodNameArchive& other) = default;
MockMethodNameArchive& MockMethodNameArchive::operator=(const MockMethodNameArchive& other) = default;
MockMethodNameArchive::~MockMethodNameArchive() = default;

void MockMethodNameArchive::ResetArchiveKeyArray() const {
    // Replaces the whole path with the single base element, dropping any method name appended to
    // it.
    m_keyPath.assign(1, kMethodNamesKey);
}

// Appends to whatever the path holds, so it must be at the base key. For UserKV1 the path becomes
// the base key followed by UserKV1.
void MockMethodNameArchive::SetArchiveKeyArrayToMethod(const std::wstring& internalName) const {
    m_keyPath.push_back(internalName);
}

void MockMethodNameArchive::deleteData(const std::wstring& key) {
    const std::shared_ptr<HVXCMN::IRegistry> registry = HVXCMN::GetRegistry();
    try {
        // Opens the base key, not the method's own, because the subkey is deleted by name from its
        // parent.
        registry->openKey(platform::registry::kLocalMachine, m_keyPath, false,
                          platform::registry::kKeyAllAccess);
        registry->deleteSubKey(key);
        registry->closeKey();
    } catch (const HVXCMN::HVXException&) {
        registry->closeKey();
        ResetArchiveKeyArray();
        throw;
    }
}

std::wstring MockMethodNameArchive::getType() const {
    return getArchiveType();
}

void MockMethodNameArchive::retrieveData(ORVANTA_CMN::ArchiveDataList& data,
                                         const ORVANTA_CMN::ArchiveFilterBase& /*filter*/) const {
    const std::shared_ptr<HVXCMN::IRegistry> registry = HVXCMN::GetRegistry();
    try {
        registry->openKey(platform::registry::kLocalMachine, m_keyPath, false,
                          platform::registry::kKeyAllAccess);
        // Names are gathered first because the same accessor is needed to open each subkey, so the
        // base key must be closed before the second loop.
        std::vector<std::wstring> internalNames;
        std::wstring subkey;
        for (unsigned index = 0; registry->enumerateKey(index, subkey); ++index) {
            internalNames.push_back(subkey);
            subkey.clear();
        }
        registry->closeKey();
        for (const std::wstring& internalName : internalNames) {
            SetArchiveKeyArrayToMethod(internalName);
            registry->openKey(platform::registry::kLocalMachine, m_keyPath, false,
                              platform::registry::kKeyAllAccess);
            std::wstring name;
            std::wstring description;
            registry->getString(kNameValue, name, kMaxTextLength);
            registry->getString(kDescriptionValue, description, kMaxTextLength);
            registry->closeKey();
            // Without this reset the next method's name would be appended below the previous one,
            // giving a path such as base, UserKV1, UserKV2.
            ResetArchiveKeyArray();
            data.push_back(std::make_shared<MethodNameData>(name, description, internalName));
        }
    } catch (const HVXCMN::HVXException&) {
        // Nothing is rethrown, but the path must still return to the base key for the next
        // operation.
        registry->closeKey();
        ResetArchiveKeyArray();
    }
}

void MockMethodNameArchive::storeData(const ORVANTA_CMN::ArchiveDataBase& data) {
    // Cast before the path is touched, so a record of the wrong type changes nothing.
    const auto& names = dynamic_cast<const MethodNameData&>(data);
    const std::shared_ptr<HVXCMN::IRegistry> registry = HVXCMN::GetRegistry();
    try {
        // The internal name becomes the subkey, so storing the same method again overwrites its
        // two values.
        SetArchiveKeyArrayToMethod(names.internalName());
        registry->openKey(platform::registry::kLocalMachine, m_keyPath, true,
                          platform::registry::kKeyAllAccess);
        registry->setString(kNameValue, names.name());
        registry->setString(kDescriptionValue, names.description());
        registry->closeKey();
        ResetArchiveKeyArray();
    } catch (const HVXCMN::HVXException&) {
        registry->closeKey();
        ResetArchiveKeyArray();
        throw;
    }
}

} // namespace KV_COMMON
