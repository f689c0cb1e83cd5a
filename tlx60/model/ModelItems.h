#pragma once

// The choice items of the TLX62 models whose kinematic item classes (test-method name, tube-type
// name, preheat type) are not available to this module yet, and the deep copy of any model parameter.
// Until then the choices are carried by framework items of the same value type, so that readers and
// reply handlers that go through the value type (WStringDataItem, UINT16DataItem) need no change:
//  - a test-method name is a text item holding the internal name, offered as a choice among the
//    internal names of the given methods;
//  - a tube-type name is a 16-bit item holding the type identifier, offered as a choice among the
//    identifiers in decimal;
//  - a preheat type is a 16-bit item holding the type code, offered as a choice among the codes that
//    are not excluded.
// Internal to the module.

#include "framework/ActionDescription.h"
#include "framework/ConfigParameterMap.h"
#include "kincore/TubeTypeDescription.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace TLX60::ModelItems {

void addTestMethodName(ORVANTA_CMN::ConfigParameterMap& map, const std::wstring& value,
                       const std::vector<ORVANTA_CMN::ActionDescription>& methods, std::uint32_t id,
                       const ORVANTA_CMN::ItemDescription& description, ORVANTA_CMN::UserAccessLevel level);

// Shows a user's name for one method in the item's choices. The stand-in offers internal names only,
// so there is nothing to change yet.
void modifyTestMethodName(const std::shared_ptr<ORVANTA_CMN::IConfigParameter>& item,
                          const std::wstring& internalName, const std::wstring& displayName,
                          const std::wstring& description);

void addTubeTypeName(ORVANTA_CMN::ConfigParameterMap& map, std::uint16_t value,
                     const std::vector<KV_COMMON::TubeTypeDescription>& types, std::uint32_t id,
                     const ORVANTA_CMN::ItemDescription& description, const std::wstring& format,
                     ORVANTA_CMN::UserAccessLevel level);

void addPreheatType(ORVANTA_CMN::ConfigParameterMap& map, std::uint16_t value, std::uint32_t id,
                    const ORVANTA_CMN::ItemDescription& description, ORVANTA_CMN::UserAccessLevel level,
                    const std::vector<std::uint16_t>& exclusions);

// A new item of the same class with the same texts, value, limits and access level; empty for an
// item of a class the models do not use.
std::shared_ptr<ORVANTA_CMN::IConfigParameter>
copyParameter(const std::shared_ptr<ORVANTA_CMN::IConfigParameter>& source);

} // namespace TLX60::ModelItems
