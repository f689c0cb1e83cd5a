#pragma once

#include "platform/system/Export.h"

namespace ORVANTA_CMN {

// Whether the instrument is controlled from the host or from its own panel.
class ORVANTA_EXPORT IControlSource {
public:
    virtual ~IControlSource() = default;
    virtual bool isRemote() const = 0;
};

} // namespace ORVANTA_CMN
