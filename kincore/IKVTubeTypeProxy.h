#pragma once

#include "kincore/ITubeType.h"
#include "kincore/TubeTypeDescription.h"
#include "platform/system/Export.h"

#include <memory>

namespace KV_COMMON {

// Registration proxy of one tube type, implemented by the registering module.
class ORVANTA_EXPORT IKVTubeTypeProxy {
public:
    virtual ~IKVTubeTypeProxy() = default;
    virtual TubeTypeDescription description() const = 0;
    virtual std::shared_ptr<ITubeType> create() const = 0;
};

} // namespace KV_COMMON
