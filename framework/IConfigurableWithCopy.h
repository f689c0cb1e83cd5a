#pragma once

#include "framework/IConfigurable.h"

namespace ORVANTA_CMN {

// An IConfigurable that also hands out copies, so an editor can work on copies and write them back.
class ORVANTA_EXPORT IConfigurableWithCopy : public IConfigurable {
public:
    // Appends a new copy of each parameter that configParameters lists for the same classification,
    // index and level, in that order. Note the index comes before the level here.
    virtual void copyConfigParameters(std::vector<std::shared_ptr<IConfigParameter>>& out,
                                      const std::wstring& classification, std::uint8_t index,
                                      UserAccessLevel level) const = 0;
};

} // namespace ORVANTA_CMN
