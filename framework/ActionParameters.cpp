/*
 * Answers listings and lookups over a parameter list by scanning it in order and reading each
 * parameter's item description. The classification listing is built on the parameter listing, so
 * both follow one filter rule. No entry of the list may be null.
 */
#include "framework/ActionParameters.h"

#include <algorithm>

namespace ORVANTA_CMN::ActionParameters {

// Appends copies to out without clearing it first.
void configParameters(const List& parameters, std::vector<ItemDescription>& out,
                      const std::wstring& classification, UserAccessLevel level) {
    for (const std::shared_ptr<IConfigParameter>& parameter : parameters) {
        const ItemDescription& description = parameter->itemDescription();
        const bool matches = classification.empty() ? description.classification != kMiscellaneousClassification
                                                    : description.classification == classification;
        if (matches && parameter->userAccessLevel() <= level)
            out.push_back(description);
    }
}

void classifications(const List& parameters, std::vector<std::wstring>& out) {
    std::vector<ItemDescription> descriptions;
    configParameters(parameters, descriptions, std::wstring(), UserAccessLevel3);
    for (const ItemDescription& description : descriptions) {
        // The search also covers what the caller already had in out: with "A" there, descriptions
        // of "A", "B", "B" add just one "B".
        if (!description.classification.empty() &&
            std::find(out.begin(), out.end(), description.classification) == out.end())
            out.push_back(description.classification);
    }
}

// If two parameters share a key, the first in the list is returned.
std::shared_ptr<IConfigParameter> find(const List& parameters, const std::wstring& name) {
    for (const std::shared_ptr<IConfigParameter>& parameter : parameters) {
        if (parameter->itemDescription().key == name)
            return parameter;
    }
    return nullptr;
}

} // namespace ORVANTA_CMN::ActionParameters
