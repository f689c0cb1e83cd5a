/*
 * Lets an owner build a table of typed parameters from plain values and duplicate single
 * parameters. An Add call receives the map by reference and changes just the entry for its own
 * key, so calls with different keys can come in any order, while for equal keys the last call
 * wins. A Copy call touches no map; the caller decides where the returned item goes. The functions
 * take no lock on the map, so callers that share one between threads have to serialise their
 * access.
 */
#pragma once

// Parameter maps: an owner's parameters by key (plain, case-sensitive comparison), filled with one Add
// call per parameter. The Add functions create an item and store it under its key, replacing (and
// releasing) an item stored there before; the text forms take the texts in the order label,
// description, key, classification, classification label. The Copy functions make a new, independent
// item of the named class from an existing one; the source must be of that class (or, for the
// address and unit choices, of their numeric base), otherwise the result is empty.

#include "framework/IConfigParameter.h"
#include "framework/InstrumentAddress.h"
#include "framework/TemperatureUnits.h"
#include "framework/TimeUnits.h"
#include "platform/system/Export.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ORVANTA_CMN {

using ConfigParameterMap = std::map<std::wstring, std::shared_ptr<IConfigParameter>>;

// ---- Numeric items ----

ORVANTA_EXPORT void AddDouble(ConfigParameterMap& map, double value, std::uint32_t id,
                              const std::wstring& label, const std::wstring& description,
                              const std::wstring& key, const std::wstring& classification,
                              const std::wstring& classificationLabel, const std::wstring& format,
                              UserAccessLevel level, const std::vector<std::wstring>& acceptableValues,
                              ConfigParameterUIType uiType);
// With the texts in one ItemDescription this form has eight arguments against twelve above.
// Neither has default arguments, so the number of arguments picks the overload.
ORVANTA_EXPORT void AddDouble(ConfigParameterMap& map, double value, std::uint32_t id,
                              const ItemDescription& description, const std::wstring& format,
                              UserAccessLevel level, const std::vector<std::wstring>& acceptableValues,
                              ConfigParameterUIType uiType);

ORVANTA_EXPORT void AddFloat(ConfigParameterMap& map, float value, std::uint32_t id,
                             const std::wstring& label, const std::wstring& description,
                             const std::wstring& key, const std::wstring& classification,
                             const std::wstring& classificationLabel, const std::wstring& format,
                             UserAccessLevel level, const std::vector<std::wstring>& acceptableValues,
                             ConfigParameterUIType uiType);
// The key inside the description decides the entry, so reusing one ItemDescription for several
// parameters leaves just the last of them. Give it a new key before each call.
ORVANTA_EXPORT void AddFloat(ConfigParameterMap& map, float value, std::uint32_t id,
                             const ItemDescription& description, const std::wstring& format,
                             UserAccessLevel level, const std::vector<std::wstring>& acceptableValues,
                             ConfigParameterUIType uiType);

// Takes -128 to 127. A wider integer is converted without an error at the call, so 200 arrives as
// -56 on the usual two's complement platforms; test the range beforehand.
ORVANTA_EXPORT void AddINT8(ConfigParameterMap& map, std::int8_t value, std::uint32_t id,
                            const std::wstring& label, const std::wstring& description,
                            const std::wstring& key, const std::wstring& classification,
                            const std::wstring& classificationLabel, const std::wstring& format,
                            UserAccessLevel level, const std::vector<std::wstring>& acceptableValues,
                            ConfigParameterUIType uiType);
// Member names replace position here. In the form above five neighbouring arguments are wide
// strings, and exchanging label and description, for example, goes unnoticed by the compiler.
ORVANTA_EXPORT void AddINT8(ConfigParameterMap& map, std::int8_t value, std::uint32_t id,
                            const ItemDescription& description, const std::wstring& format,
                            UserAccessLevel level, const std::vector<std::wstring>& acceptableValues,
                            ConfigParameterUIType uiType);

// Takes 0 to 255. Numbers outside wrap modulo 256 at the call: 300 arrives as 44 and -1 as 255.
ORVANTA_EXPORT void AddUINT8(ConfigParameterMap& map, std::uint8_t value, std::uint32_t id,
                             const std::wstring& label, const std::wstring& description,
                             const std::wstring& key, const std::wstring& classification,
                             const std::wstring& classificationLabel, const std::wstring& format,
                             UserAccessLevel level, const std::vector<std::wstring>& acceptableValues,
                             ConfigParameterUIType uiType);
// The id is handed to the item and plays no part in the filing. Two parameters with id 7 and
// different keys both stay in the map; two with different ids and one key leave a single entry.
ORVANTA_EXPORT void AddUINT8(ConfigParameterMap& map, std::uint8_t value, std::uint32_t id,
                             const ItemDescription& description, const std::wstring& format,
                             UserAccessLevel level, const std::vector<std::wstring>& acceptableValues,
                             ConfigParameterUIType uiType);

// Takes -32768 to 32767; 40000 arrives as -25536 on two's complement platforms.
ORVANTA_EXPORT void AddINT16(ConfigParameterMap& map, std::int16_t value, std::uint32_t id,
                             const std::wstring& label, const std::wstring& description,
                             const std::wstring& key, const std::wstring& classification,
                             const std::wstring& classificationLabel, const std::wstring& format,
                             UserAccessLevel level, const std::vector<std::wstring>& acceptableValues,
                             ConfigParameterUIType uiType);
// The Add functions do not compare the value with acceptableValues, they pass both to the item. A
// caller that needs its starting value to be in the list has to see to that itself.
ORVANTA_EXPORT void AddINT16(ConfigParameterMap& map, std::int16_t value, std::uint32_t id,
                             const ItemDescription& description, const std::wstring& format,
                             UserAccessLevel level, const std::vector<std::wstring>& acceptableValues,
                             ConfigParameterUIType uiType);

// Takes 0 to 65535; larger numbers wrap at the call, so 70000 arrives as 4464.
ORVANTA_EXPORT void AddUINT16(ConfigParameterMap& map, std::uint16_t value, std::uint32_t id,
                              const std::wstring& label, const std::wstring& description,
                              const std::wstring& key, const std::wstring& classification,
                              const std::wstring& classificationLabel, const std::wstring& format,
                              UserAccessLevel level, const std::vector<std::wstring>& acceptableValues,
                              ConfigParameterUIType uiType);
// Nothing is returned, so the new item is reached through the map under the description's key. A
// failure to build it, such as lack of memory, shows as an exception and not as a missing entry.
ORVANTA_EXPORT void AddUINT16(ConfigParameterMap& map, std::uint16_t value, std::uint32_t id,
                              const ItemDescription& description, const std::wstring& format,
                              UserAccessLevel level, const std::vector<std::wstring>& acceptableValues,
                              ConfigParameterUIType uiType);

// An unsigned number above 2147483647 turns negative on the way in: 4294967295 arrives as -1.
// AddUINT32 takes such values unchanged.
ORVANTA_EXPORT void AddINT32(ConfigParameterMap& map, std::int32_t value, std::uint32_t id,
                             const std::wstring& label, const std::wstring& description,
                             const std::wstring& key, const std::wstring& classification,
                             const std::wstring& classificationLabel, const std::wstring& format,
                             UserAccessLevel level, const std::vector<std::wstring>& acceptableValues,
                             ConfigParameterUIType uiType);
// Replacing an entry drops the map's share of the old item. Anyone who still holds a pointer to
// that item keeps it alive, but is then working on an object the map no longer knows, so look the
// key up again after a second Add.
ORVANTA_EXPORT void AddINT32(ConfigParameterMap& map, std::int32_t value, std::uint32_t id,
                             const ItemDescription& description, const std::wstring& format,
                             UserAccessLevel level, const std::vector<std::wstring>& acceptableValues,
                             ConfigParameterUIType uiType);

// Negative numbers wrap: -1 arrives as 4294967295.
ORVANTA_EXPORT void AddUINT32(ConfigParameterMap& map, std::uint32_t value, std::uint32_t id,
                              const std::wstring& label, const std::wstring& description,
                              const std::wstring& key, const std::wstring& classification,
                              const std::wstring& classificationLabel, const std::wstring& format,
                              UserAccessLevel level, const std::vector<std::wstring>& acceptableValues,
                              ConfigParameterUIType uiType);
ORVANTA_EXPORT void AddUINT32(ConfigParameterMap& map, std::uint32_t value, std::uint32_t id,
                              const ItemDescription& description, const std::wstring& format,
                              UserAccessLevel level, const std::vector<std::wstring>& acceptableValues,
                              ConfigParameterUIType uiType);

// The value is 32 bits wide whatever the size of the platform's size_t. A 64-bit count of
// 4294967297 arrives as 1, so larger counts need a test before the call.
ORVANTA_EXPORT void AddSIZE_T(ConfigParameterMap& map, std::uint32_t value, std::uint32_t id,
                              const std::wstring& label, const std::wstring& description,
                              const std::wstring& key, const std::wstring& classification,
                              const std::wstring& classificationLabel, const std::wstring& format,
                              UserAccessLevel level, const std::vector<std::wstring>& acceptableValues,
                              ConfigParameterUIType uiType);
ORVANTA_EXPORT void AddSIZE_T(ConfigParameterMap& map, std::uint32_t value, std::uint32_t id,
                              const ItemDescription& description, const std::wstring& format,
                              UserAccessLevel level, const std::vector<std::wstring>& acceptableValues,
                              ConfigParameterUIType uiType);

// ---- Special items ----

ORVANTA_EXPORT void AddBool(ConfigParameterMap& map, bool value, std::uint32_t id, const std::wstring& label,
                            const std::wstring& description, const std::wstring& key,
                            const std::wstring& classification, const std::wstring& classificationLabel,
                            UserAccessLevel level);
// No format, list or UI type can be given for a truth value. Integers convert to bool at the call,
// so 2 is stored as true.
ORVANTA_EXPORT void AddBool(ConfigParameterMap& map, bool value, std::uint32_t id,
                            const ItemDescription& description, UserAccessLevel level);

// Takes the address as an InstrumentAddress and not as a number. A parameter that was added with
// AddUINT8 can be turned into this class afterwards with CopyInstrumentAddressItem.
ORVANTA_EXPORT void AddInstrumentAddress(ConfigParameterMap& map, InstrumentAddress value, std::uint32_t id,
                                         const std::wstring& label, const std::wstring& description,
                                         const std::wstring& key, const std::wstring& classification,
                                         const std::wstring& classificationLabel, UserAccessLevel level);
ORVANTA_EXPORT void AddInstrumentAddress(ConfigParameterMap& map, InstrumentAddress value, std::uint32_t id,
                                         const ItemDescription& description, UserAccessLevel level);

ORVANTA_EXPORT void AddTemperatureUnits(ConfigParameterMap& map, TemperatureUnits value, std::uint32_t id,
                                        const std::wstring& label, const std::wstring& description,
                                        const std::wstring& key, const std::wstring& classification,
                                        const std::wstring& classificationLabel, UserAccessLevel level);
ORVANTA_EXPORT void AddTemperatureUnits(ConfigParameterMap& map, TemperatureUnits value, std::uint32_t id,
                                        const ItemDescription& description, UserAccessLevel level);

// Once stored, the map shows this item as an IConfigParameter like the others, so code that later
// copies it has to know that CopyTimeUnitsItem is the function to call.
ORVANTA_EXPORT void AddTimeUnits(ConfigParameterMap& map, TimeUnits value, std::uint32_t id,
                                 const std::wstring& label, const std::wstring& description,
                                 const std::wstring& key, const std::wstring& classification,
                                 const std::wstring& classificationLabel, UserAccessLevel level);
ORVANTA_EXPORT void AddTimeUnits(ConfigParameterMap& map, TimeUnits value, std::uint32_t id,
                                 const ItemDescription& description, UserAccessLevel level);

// maxLength 0xFFFFFFFF for no limit; the character set is accepted and not kept.
ORVANTA_EXPORT void AddWString(ConfigParameterMap& map, const std::wstring& value, std::uint32_t id,
                               const std::wstring& label, const std::wstring& description,
                               const std::wstring& key, const std::wstring& classification,
                               const std::wstring& classificationLabel, std::uint32_t maxLength,
                               const std::wstring& characterSet, UserAccessLevel level);
// The value is not shortened to maxLength on the way to the item; both are passed on as given.
ORVANTA_EXPORT void AddWString(ConfigParameterMap& map, const std::wstring& value, std::uint32_t id,
                               const ItemDescription& description, std::uint32_t maxLength,
                               const std::wstring& characterSet, UserAccessLevel level);

// ---- Copies ----
// Numeric copies take everything as it is now, friend links included, and share the source's
// converter. Address and unit copies take texts, id, value, access level and friend links; their
// list, format and UI type are the class's own. Truth-value and text copies take texts, id, value,
// access level (and the length limit) without friend links.
ORVANTA_EXPORT std::shared_ptr<IConfigParameter> CopyDoubleItem(std::shared_ptr<IConfigParameter> source);
// The class of the source decides, not its number: an item that is not a FloatDataItem gives an
// empty pointer, and no conversion is tried. Test the result before using or storing it. The same
// goes for the numeric copies below.
ORVANTA_EXPORT std::shared_ptr<IConfigParameter> CopyFloatItem(std::shared_ptr<IConfigParameter> source);
// An empty source gives an empty result, so a pointer from a lookup that found nothing can be
// passed in without a test of its own.
ORVANTA_EXPORT std::shared_ptr<IConfigParameter> CopyINT8Item(std::shared_ptr<IConfigParameter> source);
// Use CopyInstrumentAddressItem for an address choice that has to stay one.
ORVANTA_EXPORT std::shared_ptr<IConfigParameter> CopyUINT8Item(std::shared_ptr<IConfigParameter> source);
ORVANTA_EXPORT std::shared_ptr<IConfigParameter> CopyINT16Item(std::shared_ptr<IConfigParameter> source);
// For temperature and time units take the unit copies below, which return an item of the unit
// class.
ORVANTA_EXPORT std::shared_ptr<IConfigParameter> CopyUINT16Item(std::shared_ptr<IConfigParameter> source);
ORVANTA_EXPORT std::shared_ptr<IConfigParameter> CopyINT32Item(std::shared_ptr<IConfigParameter> source);
ORVANTA_EXPORT std::shared_ptr<IConfigParameter> CopyUINT32Item(std::shared_ptr<IConfigParameter> source);
// The copy carries the source's key. Storing it under that key in the same map would replace the
// original, so it normally belongs in another map or list.
ORVANTA_EXPORT std::shared_ptr<IConfigParameter> CopySIZE_TItem(std::shared_ptr<IConfigParameter> source);
// A caller that needs the friend links on the new item has to add them itself.
ORVANTA_EXPORT std::shared_ptr<IConfigParameter> CopyBoolItem(std::shared_ptr<IConfigParameter> source);
ORVANTA_EXPORT std::shared_ptr<IConfigParameter>
CopyInstrumentAddressItem(std::shared_ptr<IConfigParameter> source);
// Temperature and time choices have the same numeric base, so the class test does not tell them
// apart. A time choice passed here comes back as a temperature choice with the same number; the
// caller has to pick the matching function.
ORVANTA_EXPORT std::shared_ptr<IConfigParameter>
CopyTemperatureUnitsItem(std::shared_ptr<IConfigParameter> source);
ORVANTA_EXPORT std::shared_ptr<IConfigParameter> CopyTimeUnitsItem(std::shared_ptr<IConfigParameter> source);
// The length limit is recovered from the source's first acceptable value; when that holds no
// readable number, the copy has no limit.
ORVANTA_EXPORT std::shared_ptr<IConfigParameter> CopyWStringItem(std::shared_ptr<IConfigParameter> source);

} // namespace ORVANTA_CMN
