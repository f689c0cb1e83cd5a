/*
 * Duplicates a configuration parameter of which only the interface is known. A fixed table pairs
 * each supported item class with its typed copy function, and CopyConfigParameter searches it for
 * the dynamic class of the given object. The first entry that matches takes over the pointer and
 * makes the copy. No state changes between calls: the table is constant.
 */
#include "tlx60/actions/CopyConfigParameter.h"

#include "framework/BoolDataItem.h"
#include "framework/ConfigParameterMap.h"
#include "framework/InstrumentAddressDataItem.h"
#include "framework/NumericDataItems.h"
#include "framework/TemperatureUnitsDataItem.h"
#include "framework/TimeUnitsDataItem.h"
#include "framework/WStringDataItem.h"
#include "kincore/DCModeDataItem.h"
#include "kincore/PreheatTypeDataItem.h"
#include "kincore/TargetBulbDataItem.h"
#include "kincore/TestMethodNameDataItem.h"
#include "kincore/TubeTypeNameDataItem.h"

#include <typeindex>
#include <typeinfo>
#include <utility>

namespace TLX60 {

namespace {

using Copier =
    std::shared_ptr<ORVANTA_CMN::IConfigParameter> (*)(std::shared_ptr<ORVANTA_CMN::IConfigParameter>);

// A type_index stands in for the type_info because it can be stored by value and compared with ==.
struct CopierEntry {
    std::type_index type;
    Copier copy;
};

// Compared in this order; the dynamic type must be the listed class itself.
const CopierEntry kCopiers[] = {
    {typeid(ORVANTA_CMN::WStringDataItem), &ORVANTA_CMN::CopyWStringItem},
    {typeid(ORVANTA_CMN::FloatDataItem), &ORVANTA_CMN::CopyFloatItem},
    {typeid(ORVANTA_CMN::DoubleDataItem), &ORVANTA_CMN::CopyDoubleItem},
    {typeid(ORVANTA_CMN::SIZE_TDataItem), &ORVANTA_CMN::CopySIZE_TItem},
    {typeid(ORVANTA_CMN::UINT32DataItem), &ORVANTA_CMN::CopyUINT32Item},
    {typeid(ORVANTA_CMN::UINT16DataItem), &ORVANTA_CMN::CopyUINT16Item},
    {typeid(ORVANTA_CMN::UINT8DataItem), &ORVANTA_CMN::CopyUINT8Item},
    {typeid(KV_COMMON::DCModeDataItem), &KV_COMMON::CopyDCModeItem},
    {typeid(ORVANTA_CMN::BoolDataItem), &ORVANTA_CMN::CopyBoolItem},
    {typeid(KV_COMMON::TargetBulbDataItem), &KV_COMMON::CopyTargetBulbItem},
    {typeid(ORVANTA_CMN::TimeUnitsDataItem), &ORVANTA_CMN::CopyTimeUnitsItem},
    {typeid(ORVANTA_CMN::TemperatureUnitsDataItem), &ORVANTA_CMN::CopyTemperatureUnitsItem},
    {typeid(KV_COMMON::PreheatTypeDataItem), &KV_COMMON::CopyPreheatTypeItem},
    {typeid(KV_COMMON::TestMethodNameDataItem), &KV_COMMON::CopyTestMethodNameItem},
    {typeid(KV_COMMON::TubeTypeNameDataItem), &KV_COMMON::CopyTubeTypeNameItem},
    {typeid(ORVANTA_CMN::InstrumentAddressDataItem), &ORVANTA_CMN::CopyInstrumentAddressItem},
};

} // namespace

std::shared_ptr<ORVANTA_CMN::IConfigParameter>
CopyConfigParameter(std::shared_ptr<ORVANTA_CMN::IConfigParameter> parameter) {
    if (!parameter)
        return nullptr;
    // The class must be read through a reference to the object: typeid of the pointer variable
    // would name the shared_ptr type and match no entry. It is also read before the pointer is
    // moved away below.
    const ORVANTA_CMN::IConfigParameter& original = *parameter;
    const std::type_index type(typeid(original));
    for (const CopierEntry& entry : kCopiers) {
        // A UINT16DataItem, for example, fails the first five comparisons and is handed to
        // CopyUINT16Item by the sixth entry.
        if (entry.type == type)
            return entry.copy(std::move(parameter));
    }
    // An item class without a table entry ends here, so a new class needs its own line in
    // kCopiers, and callers must be ready for an empty result.
    return nullptr;
}

} // namespace TLX60
