/*
 * Builds choice parameters in a parameter map, renames a method among an item's choices and
 * duplicates parameters, leaving the work itself to the matching library function. Callers hold
 * items only as IConfigParameter pointers, so the rename and the copy find out the real class at
 * run time with dynamic_cast. No state is kept here; what changes is the map or the item passed
 * in.
 */
#include "tlx60/model/ModelItems.h"

#include "framework/BoolDataItem.h"
#include "framework/InstrumentAddressDataItem.h"
#include "framework/NumericDataItems.h"
#include "framework/TemperatureUnitsDataItem.h"
#include "framework/TimeUnitsDataItem.h"
#include "framework/WStringDataItem.h"
#include "kincore/DCModeDataItem.h"
#include "kincore/PreheatTypeDataItem.h"
#include "kincore/TestMethodNameDataItem.h"
#include "kincore/TubeTypeNameDataItem.h"

namespace TLX60::ModelItems {

void addTestMethodName(ORVANTA_CMN::ConfigParameterMap& map, const std::wstring& value,
                       const std::vector<ORVANTA_CMN::ActionDescription>& methods, std::uint32_t id,
                       const ORVANTA_CMN::ItemDescription& description, ORVANTA_CMN::UserAccessLevel level) {
    KV_COMMON::AddTestMethodName(map, value, methods, id, description, level);
}

void modifyTestMethodName(const std::shared_ptr<ORVANTA_CMN::IConfigParameter>& item,
                          const std::wstring& internalName, const std::wstring& displayName,
                          const std::wstring& description) {
    // The cast serves only as a class test. It also gives null for an empty pointer, so a caller
    // may pass on the result of a lookup that found nothing.
    if (dynamic_cast<KV_COMMON::TestMethodNameDataItem*>(item.get()))
        KV_COMMON::ModifyTestMethodNameItem(item, internalName, displayName, description);
}

void addTubeTypeName(ORVANTA_CMN::ConfigParameterMap& map, std::uint16_t value,
                     const std::vector<KV_COMMON::TubeTypeDescription>& types, std::uint32_t id,
                     const ORVANTA_CMN::ItemDescription& description, const std::wstring& format,
                     ORVANTA_CMN::UserAccessLevel level) {
    KV_COMMON::AddTubeTypeName(map, value, types, id, description, format, level);
}

void addPreheatType(ORVANTA_CMN::ConfigParameterMap& map, std::uint16_t value, std::uint32_t id,
                    const ORVANTA_CMN::ItemDescription& description, ORVANTA_CMN::UserAccessLevel level,
                    const std::vector<std::uint16_t>& exclusions) {
    std::vector<KV_COMMON::PreheatTypes> excluded;
    // The library wants its own preheat type where the models use plain 16-bit codes, so each code
    // is cast singly. Order and repeats are kept, and an empty list stays empty.
    for (std::uint16_t code : exclusions)
        excluded.push_back(KV_COMMON::PreheatTypes(code));
    KV_COMMON::AddPreheatType(map, KV_COMMON::PreheatTypes(value), id, description, level, excluded);
}

std::shared_ptr<ORVANTA_CMN::IConfigParameter>
copyParameter(const std::shared_ptr<ORVANTA_CMN::IConfigParameter>& source) {
    using namespace ORVANTA_CMN;
    // The raw pointer is used only for the class tests below; the copy functions receive the
    // shared pointer. The first test that matches decides the class of the copy.
    IConfigParameter* item = source.get();
    if (!item)
        return nullptr;
    // Most derived classes first: the choice, unit, address and mode items are text, 16-bit or 8-bit
    // items too.
    if (dynamic_cast<KV_COMMON::TestMethodNameDataItem*>(item))
        return KV_COMMON::CopyTestMethodNameItem(source);
    if (dynamic_cast<KV_COMMON::TubeTypeNameDataItem*>(item))
        return KV_COMMON::CopyTubeTypeNameItem(source);
    // A preheat type keeps its value as a 16-bit code, so this test has to stand before the one
    // for UINT16DataItem. After it, the item would be copied as a plain number and lose its
    // choices.
    if (dynamic_cast<KV_COMMON::PreheatTypeDataItem*>(item))
        return KV_COMMON::CopyPreheatTypeItem(source);
    if (dynamic_cast<TemperatureUnitsDataItem*>(item))
        return CopyTemperatureUnitsItem(source);
    if (dynamic_cast<TimeUnitsDataItem*>(item))
        return CopyTimeUnitsItem(source);
    if (dynamic_cast<InstrumentAddressDataItem*>(item))
        return CopyInstrumentAddressItem(source);
    if (dynamic_cast<KV_COMMON::DCModeDataItem*>(item))
        return KV_COMMON::CopyDCModeItem(source);
    // The plain value classes start here. A new item class derived from one of them needs its own
    // test above this line, or its copy would be made as the base class.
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
    // An item whose class matches no test ends here, so callers must be ready for an empty pointer
    // even when the source was not empty.
    return nullptr;
}

} // namespace TLX60::ModelItems
