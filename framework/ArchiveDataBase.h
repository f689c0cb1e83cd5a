#pragma once

#include "platform/system/Export.h"

namespace ORVANTA_CMN {

// Base of every record an archive stores; archives look at the concrete type themselves.
class ORVANTA_EXPORT ArchiveDataBase {
public:
    virtual ~ArchiveDataBase() = default;
};

} // namespace ORVANTA_CMN
