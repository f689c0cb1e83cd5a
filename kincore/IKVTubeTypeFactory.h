#pragma once

#include "kincore/ITubeType.h"
#include "kincore/TubeTypeDescription.h"
#include "platform/system/Export.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace KV_COMMON {

class IKVTubeTypeProxy;

// Registry of the tube types an instrument module supports.
class ORVANTA_EXPORT IKVTubeTypeFactory {
public:
    virtual ~IKVTubeTypeFactory() = default;
    // The proxy is not owned and must live as long as the factory (a static object of the module).
    virtual void registerTubeType(const IKVTubeTypeProxy& proxy) = 0;
    // Appends the registered descriptions in ascending type identifier order.
    virtual void retrieveTubeTypeDescriptions(std::vector<TubeTypeDescription>& descriptions) const = 0;
    // Empty when the identifier is not registered.
    virtual std::shared_ptr<ITubeType> createTubeType(std::uint16_t typeID) = 0;
};

} // namespace KV_COMMON
