#include "tlx60/model/ModelItems.h"

#include "framework/BoolDataItem.h"
#include "framework/InstrumentAddressDataItem.h"
#include "framework/NumericDataItems.h"
#include "framework/TemperatureUnitsDataItem.h"
#include "framework/TimeUnitsDataItem.h"
#include "framework/WStringDataItem.h"
#include "kincore/DCModeDataItem.h"

#include <algorithm>

namespace TLX60::ModelItems {

namespace {

// The test-method choice: a text item offered as a list of internal names.
class MethodNameChoice : public ORVANTA_CMN::WStringDataItem {
public:
    MethodNameChoice(const ORVANTA_CMN::ItemDescription& d, std::uint32_t id, const std::wstring& value,
                     const std::vector<std::wstring>& names, ORVANTA_CMN::UserAccessLevel level)
        : WStringDataItem(d.label, d.key, d.description, d.classification, d.classificationLabel, id, value,
                          kNoLengthLimit, std::wstring(), level) {
        setUIType(ORVANTA_CMN::UITypeList);
        setAcceptableValues(names);
    }
};

// Preheat type codes; the last keeps the sample heating for the maximum time.
constexpr std::uint16_t kPreheatTypeCount = 4;

template <class Item>
std::shared_ptr<ORVANTA_CMN::IConfigParameter>
copyAs(const std::shared_ptr<ORVANTA_CMN::IConfigParameter>& source) {
    if (const auto* item = dynamic_cast<const Item*>(source.get()))
        return std::make_shared<Item>(*item);
    return nullptr;
}

} // namespace

void addTestMethodName(ORVANTA_CMN::ConfigParameterMap& map, const std::wstring& value,
                       const std::vector<ORVANTA_CMN::ActionDescription>& methods, std::uint32_t id,
                       const ORVANTA_CMN::ItemDescription& description, ORVANTA_CMN::UserAccessLevel level) {
    std::vector<std::wstring> names;
    for (const ORVANTA_CMN::ActionDescription& method : methods)
        names.push_back(method.name);
    map[description.key] = std::make_shared<MethodNameChoice>(description, id, value, names, level);
}

void modifyTestMethodName(const std::shared_ptr<ORVANTA_CMN::IConfigParameter>&, const std::wstring&,
                          const std::wstring&, const std::wstring&) {}

void addTubeTypeName(ORVANTA_CMN::ConfigParameterMap& map, std::uint16_t value,
                     const std::vector<KV_COMMON::TubeTypeDescription>& types, std::uint32_t id,
                     const ORVANTA_CMN::ItemDescription& description, const std::wstring& format,
                     ORVANTA_CMN::UserAccessLevel level) {
    std::vector<std::wstring> identifiers;
    for (const KV_COMMON::TubeTypeDescription& type : types)
        identifiers.push_back(std::to_wstring(type.typeID()));
    ORVANTA_CMN::AddUINT16(map, value, id, description, format, level, identifiers, ORVANTA_CMN::UITypeList);
}

void addPreheatType(ORVANTA_CMN::ConfigParameterMap& map, std::uint16_t value, std::uint32_t id,
                    const ORVANTA_CMN::ItemDescription& description, ORVANTA_CMN::UserAccessLevel level,
                    const std::vector<std::uint16_t>& exclusions) {
    std::vector<std::wstring> codes;
    for (std::uint16_t code = 0; code < kPreheatTypeCount; ++code) {
        if (std::find(exclusions.begin(), exclusions.end(), code) == exclusions.end())
            codes.push_back(std::to_wstring(code));
    }
    ORVANTA_CMN::AddUINT16(map, value, id, description, L"%d", level, codes, ORVANTA_CMN::UITypeList);
}

std::shared_ptr<ORVANTA_CMN::IConfigParameter>
copyParameter(const std::shared_ptr<ORVANTA_CMN::IConfigParameter>& source) {
    using namespace ORVANTA_CMN;
    IConfigParameter* item = source.get();
    if (!item)
        return nullptr;
    // Most derived classes first: the unit, address and mode items are 16-bit or 8-bit items too.
    if (dynamic_cast<TemperatureUnitsDataItem*>(item))
        return CopyTemperatureUnitsItem(source);
    if (dynamic_cast<TimeUnitsDataItem*>(item))
        return CopyTimeUnitsItem(source);
    if (dynamic_cast<InstrumentAddressDataItem*>(item))
        return CopyInstrumentAddressItem(source);
    if (dynamic_cast<KV_COMMON::DCModeDataItem*>(item))
        return KV_COMMON::CopyDCModeItem(source);
    if (auto copy = copyAs<MethodNameChoice>(source))
        return copy;
    if (dynamic_cast<DoubleDataItem*>(item))
        return CopyDoubleItem(source);
    if (dynamic_cast<FloatDataItem*>(item))
        return CopyFloatItem(source);
    if (dynamic_cast<INT8DataItem*>(item))
        return CopyINT8Item(source);
    if (dynamic_cast<UINT8DataItem*>(item))
        return CopyUINT8Item(source);
    if (dynamic_cast<INT16DataItem*>(item))
        return CopyINT16Item(source);
    if (dynamic_cast<UINT16DataItem*>(item))
        return CopyUINT16Item(source);
    if (dynamic_cast<INT32DataItem*>(item))
        return CopyINT32Item(source);
    if (dynamic_cast<UINT32DataItem*>(item))
        return CopyUINT32Item(source);
    if (dynamic_cast<SIZE_TDataItem*>(item))
        return CopySIZE_TItem(source);
    if (dynamic_cast<BoolDataItem*>(item))
        return CopyBoolItem(source);
    if (dynamic_cast<WStringDataItem*>(item))
        return CopyWStringItem(source);
    return nullptr;
}

} // namespace TLX60::ModelItems
