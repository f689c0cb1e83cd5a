/*
 * Keeps user-given method names and descriptions as small text records in the state storage.
 * storeData joins the escaped name and description around a tab; retrieveData lists the records,
 * reads them one by one and splits the text again. The internal name is the key that ties a record
 * to its method and is not part of the text.
 */
#include "kincore/InterimMethodNameArchive.h"

#include "appcore/database/IStateStorage.h"
#include "kincore/MethodNameData.h"
#include "kincore/StoredTextEscape.h"
#include "utilities/HVXException.h"

namespace KV_COMMON {

namespace {

constexpr wchar_t kStateType[] = L"KVMethodName";
constexpr wchar_t kNameEnding[] = L".KVMethodName";
constexpr wchar_t kSeparator = L'\t';

} // namespace

std::wstring InterimMethodNameArchive::getArchiveType() {
    return L"MethodNameArchive";
}

InterimMethodNameArchive::InterimMethodNameArchive() = default;
InterimMethodNameArchive::InterimMethodNameArchive(const InterimMethodNameArchive& other) = default;
InterimMethodNameArchive&
InterimMethodNameArchive::operator=(const InterimMethodNameArchive& other) = default;
InterimMethodNameArchive::~InterimMethodNameArchive() = default;

void InterimMethodNameArchive::deleteData(const std::wstring& key) {
    APPCORE::GetStateStorage()->deleteState(key + kNameEnding);
}

std::wstring InterimMethodNameArchive::getType() const {
    return getArchiveType();
}

void InterimMethodNameArchive::retrieveData(ORVANTA_CMN::ArchiveDataList& data,
                                            const ORVANTA_CMN::ArchiveFilterBase& /*filter*/) const {
    const std::shared_ptr<APPCORE::IStateStorage> storage = APPCORE::GetStateStorage();
    std::vector<std::wstring> internalNames;
    storage->retrieveListOfStates(internalNames, kStateType);
    for (const std::wstring& internalName : internalNames) {
        std::wstring text;
        try {
            // The storage lists names without their ending, so it has to be put back to read a
            // record.
            storage->retrieveState(internalName + kNameEnding, kStateType, text);
        } catch (const HVXCMN::HVXArchiveException& failure) {
            // A record that has gone is passed over; any other failure ends the read, and entries
            // appended before it stay in the caller's list.
            if (!APPCORE::isStateNotFound(failure))
                throw;
            continue; // removed since it was listed
        }
        // A text without the separator is a name without description.
        const std::size_t separator = text.find(kSeparator);
        // Without a separator find gives npos, and substr then takes the whole text. The split
        // comes before the unescaping, so a tab that unescaping restores cannot move it.
        const std::wstring name = text.substr(0, separator);
        const std::wstring description =
            separator == std::wstring::npos ? std::wstring() : text.substr(separator + 1);
        data.push_back(std::make_shared<MethodNameData>(UnescapeStoredText(name),
                                                        UnescapeStoredText(description), internalName));
    }
}

void InterimMethodNameArchive::storeData(const ORVANTA_CMN::ArchiveDataBase& data) {
    const auto& names = dynamic_cast<const MethodNameData&>(data);
    APPCORE::GetStateStorage()->storeState(names.internalName() + kNameEnding, kStateType,
                                           EscapeStoredText(names.name()) + kSeparator +
                                               EscapeStoredText(names.description()));
}

} // namespace KV_COMMON
