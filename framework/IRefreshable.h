#pragma once

#include "platform/system/Export.h"

namespace ORVANTA_CMN {

// Something that shows data and can be asked to show it again (a page over a grid).
class ORVANTA_EXPORT IRefreshable {
public:
    virtual ~IRefreshable() = default;
    virtual void refresh() = 0;
};

} // namespace ORVANTA_CMN
