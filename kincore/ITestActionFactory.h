#pragma once

#include "framework/ActionDescription.h"
#include "platform/system/Export.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ORVANTA_CMN {
class IAction;
class IArchive;
} // namespace ORVANTA_CMN

namespace KV_COMMON {

class IKVTestActionProxy;
class IKVTestMethodProxy;
class IKinematicInstrument;

// Turns a test method chosen for a tray position into the action that runs it, and lists the
// registered methods. Registration happens while the registering library loads; afterwards the
// factory is only read, from any thread.
class ORVANTA_EXPORT ITestActionFactory {
public:
    virtual ~ITestActionFactory() = default;
    // The proxies are kept by address and must outlive the factory.
    virtual void registerAction(const IKVTestActionProxy& proxy) = 0;
    virtual void registerMethod(const IKVTestMethodProxy& proxy) = 0;
    // Appends the registered methods, ordered by identifier, under the names users gave them.
    virtual void retrieveMethodDescriptions(std::vector<ORVANTA_CMN::ActionDescription>& descriptions,
                                            const std::wstring& selector) const = 0;
    // Empty when the method or the action type that runs it is not registered.
    virtual std::shared_ptr<ORVANTA_CMN::IAction>
    createAction(const ORVANTA_CMN::ActionDescription& method, IKinematicInstrument& instrument,
                 std::uint8_t tubeIndex, const std::wstring& parameters,
                 std::shared_ptr<ORVANTA_CMN::IArchive> archive) const = 0;
};

} // namespace KV_COMMON
