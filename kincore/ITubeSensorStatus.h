#pragma once

#include "platform/system/Export.h"

namespace KV_COMMON {

// The state of one tube sensor in a decoded instrument status.
class ORVANTA_EXPORT ITubeSensorStatus {
public:
    virtual ~ITubeSensorStatus() = default;
    virtual bool covered() const = 0;
    virtual bool coveredValid() const = 0;
    virtual bool opened() const = 0;
    virtual bool shorted() const = 0;
    virtual bool learned() const = 0;
    virtual bool learnedValid() const = 0;
};

} // namespace KV_COMMON
