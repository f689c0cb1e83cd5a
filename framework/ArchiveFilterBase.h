#pragma once

#include "platform/system/Export.h"

namespace ORVANTA_CMN {

// Base of every archive filter; each archive says which filter type it accepts.
class ORVANTA_EXPORT ArchiveFilterBase {
public:
    virtual ~ArchiveFilterBase() = default;
};

} // namespace ORVANTA_CMN
