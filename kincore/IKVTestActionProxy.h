#pragma once

#include "framework/ActionDescription.h"
#include "platform/system/Export.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ORVANTA_CMN {
class IAction;
class IArchive;
} // namespace ORVANTA_CMN

namespace KV_COMMON {

class IKinematicInstrument;
class ITestMethod;

// Registration proxy of one test-action type, a static object of the registering library that
// outlives the factories it is registered with.
class ORVANTA_EXPORT IKVTestActionProxy {
public:
    virtual ~IKVTestActionProxy() = default;
    virtual ORVANTA_CMN::ActionDescription actionDescription() const = 0;
    // A new action of the type testing with the method on the tube; it stores its results in the
    // archive and reads its parameters from the "[key]value" text.
    virtual std::shared_ptr<ORVANTA_CMN::IAction> create(IKinematicInstrument& instrument,
                                                         std::shared_ptr<ITestMethod> method,
                                                         std::shared_ptr<ORVANTA_CMN::IArchive> archive,
                                                         std::uint8_t tubeIndex,
                                                         const std::wstring& parameters) const = 0;
};

} // namespace KV_COMMON
