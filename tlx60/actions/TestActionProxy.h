#pragma once

#include "kincore/IKVTestActionProxy.h"

#include <cstdint>
#include <memory>
#include <string>

namespace TLX60 {

// Registration proxy of one test-action class: a global object of this module that stands for the
// class in the module's test-action factory. Holds nothing.
template <class Action> class TestActionProxy : public KV_COMMON::IKVTestActionProxy {
public:
    ORVANTA_CMN::ActionDescription actionDescription() const override { return Action::actionDescription(); }
    std::shared_ptr<ORVANTA_CMN::IAction> create(KV_COMMON::IKinematicInstrument& instrument,
                                                 std::shared_ptr<KV_COMMON::ITestMethod> method,
                                                 std::shared_ptr<ORVANTA_CMN::IArchive> archive,
                                                 std::uint8_t tubeIndex,
                                                 const std::wstring& settings) const override {
        return Action::create(instrument, std::move(method), std::move(archive), tubeIndex, settings);
    }
};

} // namespace TLX60
