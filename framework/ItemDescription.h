#pragma once

#include "platform/system/Export.h"

#include <string>

namespace ORVANTA_CMN {

// The texts that describe a configuration parameter. The key and the classification are fixed
// identifiers; the label, the classification label and the description are shown to the user and
// translated.
class ORVANTA_EXPORT ItemDescription {
public:
    ItemDescription() = default;
    ItemDescription(std::wstring classification, std::wstring description, std::wstring classificationLabel,
                    std::wstring key, std::wstring label);

    bool operator==(const ItemDescription& other) const = default;

    std::wstring classification;      // key of the parameter's group
    std::wstring description;         // one-sentence help text
    std::wstring classificationLabel; // the group's name as shown
    std::wstring key;                 // name under which the parameter is stored and looked up
    std::wstring label;               // the parameter's name as shown
};

} // namespace ORVANTA_CMN
