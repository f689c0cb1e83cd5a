/*
 * Joins two sources into one list of methods: the items the instrument offers for a bath and the
 * method descriptions the factory returns for a selector. Only methods found in both are appended,
 * in the factory's order, and entries already in the output stay.
 */
#include "kincore/RetrieveRankedMethodDescriptions.h"

#include "kincore/IKinematicInstrument.h"
#include "kincore/ITestActionFactory.h"

#include <algorithm>

namespace KV_COMMON {

namespace {
constexpr const wchar_t* kMethodClassification = L"Method";
constexpr wchar_t kOptionSeparator = L'\t';
} // namespace

void RetrieveRankedMethodDescriptions::operator()(std::vector<ORVANTA_CMN::ActionDescription>& descriptions,
                                                  const IKinematicInstrument& instrument, std::uint8_t bath,
                                                  const ITestActionFactory& factory,
                                                  const std::wstring& options,
                                                  const std::wstring& selector) const {
    // Empty options leave plain "Method". Otherwise exactly one TAB is added if the options do not
    // start with one, so "A" and "TAB A" both become "Method TAB A".
    std::wstring classification = kMethodClassification;
    if (!options.empty()) {
        if (options.front() != kOptionSeparator)
            classification += kOptionSeparator;
        classification += options;
    }

    std::vector<ORVANTA_CMN::ItemDescription> offered;
    instrument.configParameters(offered, classification, ORVANTA_CMN::UserAccessLevel3, bath);

    std::vector<ORVANTA_CMN::ActionDescription> registered;
    factory.retrieveMethodDescriptions(registered, selector);

    for (const ORVANTA_CMN::ActionDescription& method : registered) {
        // If several offered items share a key, the first one supplies the texts.
        const auto item = std::find_if(offered.begin(), offered.end(),
                                       [&](const ORVANTA_CMN::ItemDescription& d) { return d.key == method.name; });
        if (item == offered.end())
            continue;
        // Texts come from the instrument's item, so renamed methods show their current name; type
        // and number come from the factory's record.
        descriptions.push_back(ORVANTA_CMN::ActionDescription{
            .extraText1 = {},
            .description = item->description,
            .extraText2 = {},
            .name = item->key,
            .displayName = item->label,
            .actionType = method.actionType,
            .number = method.number,
        });
    }
}

} // namespace KV_COMMON
