#pragma once

#include "framework/IConfigParameter.h"
#include "framework/ItemDescription.h"
#include "framework/UserAccessLevel.h"

#include <memory>
#include <string>
#include <vector>

namespace ORVANTA_CMN::ActionParameters {

// The parameter list of a configuration or service action and the IConfigurable answers over it,
// which both kinds give alike. Internal to this library.

using List = std::vector<std::shared_ptr<IConfigParameter>>;

// Left out of an unfiltered listing; listed only when asked for by name.
inline const std::wstring kMiscellaneousClassification = L"Miscellaneous";

// Descriptions of the parameters, in order, whose classification matches and whose access level is
// at most the given one. An empty classification matches every one but kMiscellaneousClassification.
void configParameters(const List& parameters, std::vector<ItemDescription>& out,
                      const std::wstring& classification, UserAccessLevel level);
// Appends each non-empty classification of the unfiltered listing not yet in out, in the order met.
void classifications(const List& parameters, std::vector<std::wstring>& out);
// The parameter whose key equals the name exactly; empty when none.
std::shared_ptr<IConfigParameter> find(const List& parameters, const std::wstring& name);

} // namespace ORVANTA_CMN::ActionParameters
