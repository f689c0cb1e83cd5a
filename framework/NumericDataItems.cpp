/*
 * Gives the nine numeric parameter classes their default construction, copying, assignment and
 * destruction, all with the compiler's default behaviour. Their constructors with arguments are
 * inherited from NumericDataItem<T>, so no other code is needed here. Since the classes add no
 * data, each copy is the copy of the base, with what that shares or duplicates.
 */
#include "framework/NumericDataItems.h"

namespace ORVANTA_CMN {

// Starts from the state that NumericDataItem's own default constructor sets up; label, key, format
// and id can be given only through the inherited constructors.
DoubleDataItem::DoubleDataItem() = default;
DoubleDataItem::DoubleDataItem(const DoubleDataItem& other) = default;
// Assignment runs NumericDataItem's operator, so the target takes over the source's converter too
// and not only its number.
DoubleDataItem& DoubleDataItem::operator=(const DoubleDataItem& other) = default;
DoubleDataItem::~DoubleDataItem() = default;

FloatDataItem::FloatDataItem() = default;
FloatDataItem::FloatDataItem(const FloatDataItem& other) = default;
FloatDataItem& FloatDataItem::operator=(const FloatDataItem& other) = default;
FloatDataItem::~FloatDataItem() = default;

// The 8-bit classes have no copy code of their own either; the special reading of 8-bit text is in
// the template.
INT8DataItem::INT8DataItem() = default;
INT8DataItem::INT8DataItem(const INT8DataItem& other) = default;
INT8DataItem& INT8DataItem::operator=(const INT8DataItem& other) = default;
INT8DataItem::~INT8DataItem() = default;

UINT8DataItem::UINT8DataItem() = default;
UINT8DataItem::UINT8DataItem(const UINT8DataItem& other) = default;
UINT8DataItem& UINT8DataItem::operator=(const UINT8DataItem& other) = default;
UINT8DataItem::~UINT8DataItem() = default;

INT16DataItem::INT16DataItem() = default;
INT16DataItem::INT16DataItem(const INT16DataItem& other) = default;
INT16DataItem& INT16DataItem::operator=(const INT16DataItem& other) = default;
INT16DataItem::~INT16DataItem() = default;

UINT16DataItem::UINT16DataItem() = default;
UINT16DataItem::UINT16DataItem(const UINT16DataItem& other) = default;
UINT16DataItem& UINT16DataItem::operator=(const UINT16DataItem& other) = default;
UINT16DataItem::~UINT16DataItem() = default;

INT32DataItem::INT32DataItem() = default;
INT32DataItem::INT32DataItem(const INT32DataItem& other) = default;
INT32DataItem& INT32DataItem::operator=(const INT32DataItem& other) = default;
INT32DataItem::~INT32DataItem() = default;

UINT32DataItem::UINT32DataItem() = default;
UINT32DataItem::UINT32DataItem(const UINT32DataItem& other) = default;
UINT32DataItem& UINT32DataItem::operator=(const UINT32DataItem& other) = default;
UINT32DataItem::~UINT32DataItem() = default;

// Uses the same instantiation as UINT32DataItem, NumericDataItem<std::uint32_t>, so a change made
// there for one affects both.
SIZE_TDataItem::SIZE_TDataItem() = default;
SIZE_TDataItem::SIZE_TDataItem(const SIZE_TDataItem& other) = default;
SIZE_TDataItem& SIZE_TDataItem::operator=(const SIZE_TDataItem& other) = default;
SIZE_TDataItem::~SIZE_TDataItem() = default;

} // namespace ORVANTA_CMN
