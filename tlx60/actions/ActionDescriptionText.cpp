/*
 * Builds the record that presents an action to the framework, turning the two string-table ids
 * into text at the moment of the call, so the result carries finished strings instead of ids.
 */
#include "tlx60/actions/ActionDescriptionText.h"

#include "tlx60/protocol/TLX60Strings.h"

namespace TLX60 {

ORVANTA_CMN::ActionDescription describeAction(const std::wstring& name, unsigned displayNameId,
                                              unsigned descriptionId, std::int32_t actionType,
                                              std::uint16_t number) {
    ORVANTA_CMN::ActionDescription description;
    description.name = name;
    description.displayName = LoadTLX60String(displayNameId);
    description.description = LoadTLX60String(descriptionId);
    description.actionType = actionType;
    description.number = number;
    return description;
}

} // namespace TLX60
