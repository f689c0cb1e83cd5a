#pragma once

#include "platform/system/Export.h"

namespace ORVANTA_CMN {

// Observer of an instrument's status; it reads the new status from the instrument when told.
class ORVANTA_EXPORT IInstrumentStatusClient {
public:
    virtual ~IInstrumentStatusClient() = default;
    virtual void refreshStatus() = 0;
};

} // namespace ORVANTA_CMN
