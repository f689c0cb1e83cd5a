/*
 * Keeps a test method as its internal name while letting callers read and choose it by display
 * name. Construction reads the user-given names from the archive and builds two name lists
 * parallel to the method list, so one index addresses the same method in all three. Reads and
 * writes go through Find, which turns a text into that index, and the value held is looked up
 * again on each read. The free functions build, copy and rename such items; a rename changes only
 * the item in memory, not the archive.
 */
#include "kincore/TestMethodNameDataItem.h"

#include "framework/ArchiveFilterBase.h"
#include "framework/IArchive.h"
#include "kincore/ArchiveFactory.h"
#include "kincore/MethodNameData.h"
#include "utilities/HVXException.h"

namespace KV_COMMON {

namespace {

// The name a user gave the method: the first method-name record of its internal name, else the
// method's own display name.
std::wstring displayNameOf(const ORVANTA_CMN::ActionDescription& method,
                           const ORVANTA_CMN::ArchiveDataList& records) {
    // The cast yields null for records of another kind, so they are skipped. With two records for
    // the same internal name, the earlier one in the archive's order wins.
    for (const std::shared_ptr<ORVANTA_CMN::ArchiveDataBase>& record : records) {
        const auto* names = dynamic_cast<const MethodNameData*>(record.get());
        if (names && names->internalName() == method.name)
            return names->name();
    }
    return method.displayName;
}

ORVANTA_CMN::ArchiveDataList userMethodNames() {
    ORVANTA_CMN::ArchiveDataList records;
    // Without an archive the list stays empty, and every method then falls back to its own display
    // name.
    if (const std::shared_ptr<ORVANTA_CMN::IArchive> archive =
            ArchiveFactory::getArchive(L"MethodNameArchive"))
        archive->retrieveData(records, ORVANTA_CMN::ArchiveFilterBase());
    return records;
}

} // namespace

// With no methods both name lists are empty, so every setValue is ignored and toString returns an
// empty text.
TestMethodNameDataItem::TestMethodNameDataItem() {
    setUIType(ORVANTA_CMN::UITypeList);
}

TestMethodNameDataItem::TestMethodNameDataItem(const std::vector<ORVANTA_CMN::ActionDescription>& methods,
                                               const std::wstring& label, const std::wstring& key,
                                               const std::wstring& description,
                                               const std::wstring& classification,
                                               const std::wstring& classificationLabel, std::uint32_t id,
                                               const std::wstring& value, ORVANTA_CMN::UserAccessLevel level)
    : WStringDataItem(label, key, description, classification, classificationLabel, id, value, kNoLengthLimit,
                      L"", level),
      m_methods(methods) {
    // Fetched once before the loop, so all methods are matched against the same set of records.
    const ORVANTA_CMN::ArchiveDataList records = userMethodNames();
    // Both lists must grow together and in method order, because an index found in one is used in
    // the other. The starting value is not checked against them: an unknown one is kept, but
    // toString gives an empty text for it.
    for (const ORVANTA_CMN::ActionDescription& method : m_methods) {
        m_internalNames.push_back(method.name);
        m_displayNames.push_back(displayNameOf(method, records));
    }
    setUIType(ORVANTA_CMN::UITypeList);
}

TestMethodNameDataItem::TestMethodNameDataItem(const TestMethodNameDataItem& other) = default;
TestMethodNameDataItem& TestMethodNameDataItem::operator=(const TestMethodNameDataItem& other) = default;
TestMethodNameDataItem::~TestMethodNameDataItem() = default;

const std::vector<std::wstring>& TestMethodNameDataItem::acceptableValues(bool convert) const {
    return convert ? m_displayNames : m_internalNames;
}

void TestMethodNameDataItem::setValue(const std::wstring& text, bool hex) {
    setValue(false, text, hex);
}

std::wstring TestMethodNameDataItem::toString(const std::wstring& format) const {
    return toString(false, format);
}

// Whichever list is searched, the internal name is stored. With internal names A, B shown as
// Alpha, Beta, the converted text "Beta" is found at 1 and stores "B"; "Gamma" gives -1 and
// changes nothing.
void TestMethodNameDataItem::setValue(bool convert, const std::wstring& text, bool /*hex*/) {
    const int position = Find(text, convert);
    if (position >= 0)
        setDataValue(m_internalNames[std::size_t(position)]);
}

std::wstring TestMethodNameDataItem::toString(bool convert, const std::wstring& /*format*/) const {
    // The value held is an internal name, so the search uses that list even when the display name
    // is wanted.
    const int position = Find(getValue(), false);
    if (position < 0)
        return {};
    return convert ? m_displayNames[std::size_t(position)] : m_internalNames[std::size_t(position)];
}

// The comparison is exact, including case. If two methods share a display name, the first is
// found, so the second cannot be chosen by that name.
int TestMethodNameDataItem::Find(const std::wstring& text, bool display) const {
    const std::vector<std::wstring>& names = display ? m_displayNames : m_internalNames;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == text)
            return int(i);
    return -1;
}

void AddTestMethodName(ORVANTA_CMN::ConfigParameterMap& map, const std::wstring& value,
                       const std::vector<ORVANTA_CMN::ActionDescription>& methods, std::uint32_t id,
                       const std::wstring& label, const std::wstring& description, const std::wstring& key,
                       const std::wstring& classification, const std::wstring& classificationLabel,
                       ORVANTA_CMN::UserAccessLevel level) {
    map.insert_or_assign(key, std::make_shared<TestMethodNameDataItem>(methods, label, key, description,
                                                                       classification, classificationLabel,
                                                                       id, value, level));
}

void AddTestMethodName(ORVANTA_CMN::ConfigParameterMap& map, const std::wstring& value,
                       const std::vector<ORVANTA_CMN::ActionDescription>& methods, std::uint32_t id,
                       const ORVANTA_CMN::ItemDescription& description, ORVANTA_CMN::UserAccessLevel level) {
    AddTestMethodName(map, value, methods, id, description.label, description.description, description.key,
                      description.classification, description.classificationLabel, level);
}

std::shared_ptr<ORVANTA_CMN::IConfigParameter>
CopyTestMethodNameItem(std::shared_ptr<ORVANTA_CMN::IConfigParameter> source) {
    // A null source also ends up here as null and gives an empty result.
    const auto item = std::dynamic_pointer_cast<TestMethodNameDataItem>(source);
    if (!item)
        return {};
    const ORVANTA_CMN::ItemDescription& texts = item->itemDescription();
    // The constructor reads the archive anew, so a name recorded there takes precedence over a
    // display name set by ModifyTestMethodNameItem.
    return std::make_shared<TestMethodNameDataItem>(
        item->methods(), texts.label, texts.key, texts.description, texts.classification,
        texts.classificationLabel, item->id(), item->getValue(), item->userAccessLevel());
}

void ModifyTestMethodNameItem(std::shared_ptr<ORVANTA_CMN::IConfigParameter> item,
                              const std::wstring& internalName, const std::wstring& displayName,
                              const std::wstring& description) {
    const auto methodItem = std::dynamic_pointer_cast<TestMethodNameDataItem>(item);
    if (!methodItem)
        BOOST_THROW_EXCEPTION(HVXCMN::HVXInvalidArgumentException("not a test method parameter")
                              << HVXCMN::tagExceptionLevel(HVXCMN::HVXLevel1));
    const int position = methodItem->Find(internalName, false);
    if (position < 0)
        return;
    ORVANTA_CMN::ActionDescription& method = methodItem->m_methods[std::size_t(position)];
    // The new description is complete before it is assigned, so the kind and number read on the
    // right are still the old ones. Both extra texts are cleared. The internal name equals the one
    // found, so m_internalNames needs no change.
    method = ORVANTA_CMN::ActionDescription{
        .extraText1 = {},
        .description = description,
        .extraText2 = {},
        .name = internalName,
        .displayName = displayName,
        .actionType = method.actionType,
        .number = method.number,
    };
    // Reads for display use this list, not the description, so it must be updated too.
    methodItem->m_displayNames[std::size_t(position)] = displayName;
}

} // namespace KV_COMMON
