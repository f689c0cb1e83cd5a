#pragma once

#include "platform/system/Export.h"

#include <string>
#include <vector>

namespace ORVANTA_CMN {

// The display-unit view of a parameter. With convert false these behave as the IConfigParameter
// operations; with convert true the texts are in display units through the item's converter, while
// the stored value stays in the item's fixed units.
class ORVANTA_EXPORT IConvertibleParameter {
public:
    virtual ~IConvertibleParameter() = default;

    // With conversion the list is rebuilt on each call; the reference stays valid until the next call.
    virtual const std::vector<std::wstring>& acceptableValues(bool convert) const = 0;
    virtual void setValue(bool convert, const std::wstring& text, bool hex) = 0;
    virtual std::wstring toString(bool convert, const std::wstring& format) const = 0;
};

} // namespace ORVANTA_CMN
