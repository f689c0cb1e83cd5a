#pragma once

#include "platform/system/Export.h"

namespace ORVANTA_CMN {

class IConfigParameter;

// Copies the value of one parameter into another, the same in every language and under any number
// settings: as a value when both hold the same kind (truth values, integers, reals; choice items
// such as a mode or a bulb hold integers), else as the source's text in stored units, made and read
// inside a platform::numbers::StoredTextScope. Friends are not told.
ORVANTA_EXPORT void CopyParameterValue(const IConfigParameter& source, IConfigParameter& target);

} // namespace ORVANTA_CMN
