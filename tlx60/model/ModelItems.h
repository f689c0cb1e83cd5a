#pragma once

// The choice items of the TLX62 models (test-method name, tube-type name, preheat type), made with
// the kinematic library's items, and the deep copy of any model parameter. The items keep their values
// as the value type of their base (the internal method name as text, the tube type and the preheat
// type as 16-bit codes), which is what the reply handlers write. Internal to the module.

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

// Shows a user's name for one method in the item's choices; an item of another class is left alone.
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
