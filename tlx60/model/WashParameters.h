#pragma once

// The wash program's parameters, the same keys, names, defaults and ranges for a bath's default wash
// and for each test method's wash; only the classification and the first identifier differ.
// Internal to the module.

#include "framework/ConfigParameterMap.h"

#include <cstdint>
#include <string>

namespace TLX60 {

// Adds the 24 wash parameters with identifiers firstId to firstId + 23, captioned "Wash".
void addWashParameters(ORVANTA_CMN::ConfigParameterMap& map, std::uint32_t firstId,
                       const std::wstring& classification);

} // namespace TLX60
