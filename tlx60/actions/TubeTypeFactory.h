#pragma once

#include "kincore/IKVTubeTypeFactory.h"
#include "kincore/KVTubeTypeFactory.h"
#include "platform/system/Export.h"

namespace TLX60 {

// The TLX60 series' tube types: one factory per process, filled while the module loads with the
// library's eight tube types. Only read afterwards, from any thread.
class ORVANTA_EXPORT TubeTypeFactory : public KV_COMMON::KVTubeTypeFactory {
public:
    // The process's factory, made by the first call; concurrent first calls wait for it.
    static KV_COMMON::IKVTubeTypeFactory& getFactory();

    TubeTypeFactory(const TubeTypeFactory&) = delete;
    TubeTypeFactory& operator=(const TubeTypeFactory&) = delete;

private:
    TubeTypeFactory();
};

} // namespace TLX60
