#pragma once

#include "framework/ActionDescription.h"
#include "platform/system/Export.h"

namespace KV_COMMON {

// Registration proxy of one test method, naming the action type that runs it; a static object of
// the registering library.
class ORVANTA_EXPORT IKVTestMethodProxy {
public:
    virtual ~IKVTestMethodProxy() = default;
    // The description of the action type that runs the method.
    virtual ORVANTA_CMN::ActionDescription actionDescription() const = 0;
    virtual ORVANTA_CMN::ActionDescription methodDescription() const = 0;
};

} // namespace KV_COMMON
