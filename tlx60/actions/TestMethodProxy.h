#pragma once

#include "kincore/IKVTestMethodProxy.h"

namespace TLX60 {

// Registration proxy pairing a test-method class with the test-action class that runs it: a global
// object of this module. Holds nothing.
template <class Method, class Action> class TestMethodProxy : public KV_COMMON::IKVTestMethodProxy {
public:
    ORVANTA_CMN::ActionDescription actionDescription() const override { return Action::actionDescription(); }
    ORVANTA_CMN::ActionDescription methodDescription() const override { return Method::methodDescription(); }
};

} // namespace TLX60
