#pragma once

#include "kincore/IKVTubeTypeFactory.h"
#include "platform/system/Export.h"

#include <map>

namespace KV_COMMON {

// Tube-type registry over an ordered map from type identifier to the registered proxy. The first
// registration of an identifier wins. Not locked: modules register from one thread at load time.
class ORVANTA_EXPORT KVTubeTypeFactory : public virtual IKVTubeTypeFactory {
public:
    KVTubeTypeFactory();
    KVTubeTypeFactory(const KVTubeTypeFactory& other);
    KVTubeTypeFactory& operator=(const KVTubeTypeFactory& other);
    ~KVTubeTypeFactory() override;

    void registerTubeType(const IKVTubeTypeProxy& proxy) override;
    void retrieveTubeTypeDescriptions(std::vector<TubeTypeDescription>& descriptions) const override;
    std::shared_ptr<ITubeType> createTubeType(std::uint16_t typeID) override;

private:
    std::map<std::uint16_t, const IKVTubeTypeProxy*> m_proxies;
};

} // namespace KV_COMMON
