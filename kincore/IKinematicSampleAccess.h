#pragma once

#include "platform/system/Export.h"

#include <memory>

namespace KV_COMMON {

class IKinematicSample;

// Offered by a test action: the result record it fills, for the user interface to show. The record
// may change while the test runs.
class ORVANTA_EXPORT IKinematicSampleAccess {
public:
    virtual ~IKinematicSampleAccess() = default;
    virtual std::shared_ptr<const IKinematicSample> getKVSampleInfo() = 0;
};

} // namespace KV_COMMON
