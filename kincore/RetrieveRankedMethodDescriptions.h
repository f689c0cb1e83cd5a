#pragma once

#include "framework/ActionDescription.h"
#include "platform/system/Export.h"

#include <cstdint>
#include <string>
#include <vector>

namespace KV_COMMON {

class IKinematicInstrument;
class ITestActionFactory;

// Lists the test methods one bath offers, in identifier order, with the texts the instrument shows
// now (user names included) and the kinds and identifiers of the registered method classes.
class ORVANTA_EXPORT RetrieveRankedMethodDescriptions {
public:
    // Appends to descriptions. options: option words of the "Method" classification, separated by
    // TABs (see MethodListOptions.h); selector goes unchanged to the factory. A method is listed when
    // the instrument offers an item of the same internal name and the factory has it registered.
    void operator()(std::vector<ORVANTA_CMN::ActionDescription>& descriptions,
                    const IKinematicInstrument& instrument, std::uint8_t bath,
                    const ITestActionFactory& factory, const std::wstring& options,
                    const std::wstring& selector) const;
};

} // namespace KV_COMMON
