/*
 * Stores a drop-criteria mode as a 16-bit number while callers read and write it as a name. One
 * table pairs modes with string ids: constructors take the list of choices from it, parsing turns
 * a matching name into a number through it, and printing goes the other way. The free functions
 * put such items into a parameter map or build an independent one from an existing numeric item.
 */
#include "kincore/DCModeDataItem.h"

#include "kincore/KincoreStrings.h"

#include <array>

namespace KV_COMMON {

namespace {

// A mode without a row here cannot be entered as text and prints as an empty string. The row order
// is independent of the string ids.
struct ModeName {
    DropCriteriaMode mode;
    unsigned stringId;
};

// In the order the editors list them.
constexpr std::array<ModeName, 3> kModeNames{{
    {DCModeAnyDeterminations, 300},
    {DCModeSuccessiveOnly, 302},
    {DCModeAlwaysMaximum, 301},
}};

std::vector<std::wstring> modeNames() {
    std::vector<std::wstring> names;
    for (const ModeName& entry : kModeNames)
        names.push_back(LoadKincoreString(entry.stringId));
    return names;
}

} // namespace

// The list of choices is loaded once, at construction, whereas toString loads the name on each
// call.
DCModeDataItem::DCModeDataItem(const std::wstring& label, const std::wstring& key,
                               const std::wstring& description, const std::wstring& classification,
                               const std::wstring& classificationLabel, std::uint32_t id,
                               DropCriteriaMode mode, ORVANTA_CMN::UserAccessLevel level)
    : UINT16DataItem(label, key, description, classification, classificationLabel, L"", id,
                     std::uint16_t(mode), level, modeNames(), ORVANTA_CMN::UITypeList) {}

DCModeDataItem::DCModeDataItem(const ORVANTA_CMN::ItemDescription& description, std::uint32_t id,
                               DropCriteriaMode mode, ORVANTA_CMN::UserAccessLevel level)
    : UINT16DataItem(description, L"", id, std::uint16_t(mode), level, modeNames(), ORVANTA_CMN::UITypeList) {
}

DCModeDataItem::DCModeDataItem(const DCModeDataItem& other) = default;
DCModeDataItem& DCModeDataItem::operator=(const DCModeDataItem& other) = default;
DCModeDataItem::~DCModeDataItem() = default;

void DCModeDataItem::setValue(const std::wstring& text, bool /*hex*/) {
    std::array<unsigned, kModeNames.size()> ids{};
    // The ids keep the table's order, so the index found also selects the mode: a match on id 302
    // gives index 1 and stores DCModeSuccessiveOnly. A negative index means no match.
    for (std::size_t i = 0; i < kModeNames.size(); ++i)
        ids[i] = kModeNames[i].stringId;
    if (const int found = FindKincoreValueName(text, ids); found >= 0)
        setDataValue(std::uint16_t(kModeNames[std::size_t(found)].mode));
}

std::wstring DCModeDataItem::toString(const std::wstring& /*format*/) const {
    for (const ModeName& entry : kModeNames)
        if (getValue() == entry.mode)
            return LoadKincoreValueName(entry.stringId);
    return {};
}

// Forwards to the virtual two-argument form, so a subclass that overrides that one changes both.
void DCModeDataItem::setValue(bool /*convert*/, const std::wstring& text, bool hex) {
    setValue(text, hex);
}

std::wstring DCModeDataItem::toString(bool /*convert*/, const std::wstring& format) const {
    return toString(format);
}

void AddDCMode(ORVANTA_CMN::ConfigParameterMap& map, DropCriteriaMode value, std::uint32_t id,
               const std::wstring& label, const std::wstring& description, const std::wstring& key,
               const std::wstring& classification, const std::wstring& classificationLabel,
               ORVANTA_CMN::UserAccessLevel level) {
    // The constructor takes key before description, the reverse of this function's parameters. All
    // are wide strings, so a mix-up would still compile.
    auto item = std::make_shared<DCModeDataItem>(label, key, description, classification, classificationLabel,
                                                 id, value, level);
    map.insert_or_assign(key, std::move(item));
}

void AddDCMode(ORVANTA_CMN::ConfigParameterMap& map, DropCriteriaMode value, std::uint32_t id,
               const ORVANTA_CMN::ItemDescription& description, ORVANTA_CMN::UserAccessLevel level) {
    auto item = std::make_shared<DCModeDataItem>(description, id, value, level);
    map.insert_or_assign(description.key, std::move(item));
}

std::shared_ptr<ORVANTA_CMN::IConfigParameter>
CopyDCModeItem(std::shared_ptr<ORVANTA_CMN::IConfigParameter> source) {
    // Tests for the numeric base, so a plain 16-bit item also becomes a mode item, its number
    // unchecked. An empty source fails the cast too.
    const auto mode = std::dynamic_pointer_cast<ORVANTA_CMN::NumericDataItem<std::uint16_t>>(source);
    if (!mode)
        return {};
    return std::make_shared<DCModeDataItem>(mode->itemDescription(), mode->id(),
                                            DropCriteriaMode(mode->getValue()), mode->userAccessLevel());
}

} // namespace KV_COMMON
