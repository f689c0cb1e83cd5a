/*
 * Files tube-type proxies under the identifier in their description, lists those descriptions and
 * has the matching proxy build a tube type on request.
 */
#include "kincore/KVTubeTypeFactory.h"

#include "kincore/IKVTubeTypeProxy.h"

namespace KV_COMMON {

KVTubeTypeFactory::KVTubeTypeFactory() = default;
KVTubeTypeFactory::KVTubeTypeFactory(const KVTubeTypeFactory& other) = default;
KVTubeTypeFactory& KVTubeTypeFactory::operator=(const KVTubeTypeFactory& other) = default;
KVTubeTypeFactory::~KVTubeTypeFactory() = default;

// Only the proxy's address is kept, so it must outlive this factory and its copies.
void KVTubeTypeFactory::registerTubeType(const IKVTubeTypeProxy& proxy) {
    m_proxies.emplace(proxy.description().typeID(), &proxy);
}

// Appends in ascending identifier order; existing entries stay.
void KVTubeTypeFactory::retrieveTubeTypeDescriptions(std::vector<TubeTypeDescription>& descriptions) const {
    for (const auto& [typeID, proxy] : m_proxies)
        descriptions.push_back(proxy->description());
}

std::shared_ptr<ITubeType> KVTubeTypeFactory::createTubeType(std::uint16_t typeID) {
    const auto found = m_proxies.find(typeID);
    // An unregistered identifier gives an empty pointer, not an exception.
    if (found == m_proxies.end())
        return {};
    return found->second->create();
}

} // namespace KV_COMMON
