#pragma once

#include "framework/ActionDescription.h"
#include "platform/system/Export.h"

#include <cstdint>
#include <string>

namespace TLX60 {

// Action types of ORVANTA_CMN::ActionDescription that the framework has no name for.
constexpr std::int32_t kInstrumentActionType = 1;

// An action description: the fixed name, and the display name and description from the module's
// string table; number is the method number of a test action, 0 for the others.
ORVANTA_EXPORT ORVANTA_CMN::ActionDescription describeAction(const std::wstring& name, unsigned displayNameId,
                                                             unsigned descriptionId, std::int32_t actionType,
                                                             std::uint16_t number = 0);

} // namespace TLX60
