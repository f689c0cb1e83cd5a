#pragma once

#include "framework/IConfigParameter.h"
#include "platform/system/Export.h"

#include <memory>

namespace TLX60 {

// A new, independent parameter of exactly the class of the given one (text, number, truth value,
// bulb, preheat type, unit, method name, tube type or instrument address item) with its texts and
// value. Empty for an empty pointer and for a class outside that list, a derived class included.
ORVANTA_EXPORT std::shared_ptr<ORVANTA_CMN::IConfigParameter>
CopyConfigParameter(std::shared_ptr<ORVANTA_CMN::IConfigParameter> parameter);

} // namespace TLX60
