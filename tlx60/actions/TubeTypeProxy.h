#pragma once

#include "kincore/IKVTubeTypeProxy.h"

#include <memory>

namespace TLX60 {

// Registration proxy of one tube-type class of the library: a global object of this module that
// stands for the class in the module's tube-type factory. Holds nothing.
template <class TubeType> class TubeTypeProxy : public KV_COMMON::IKVTubeTypeProxy {
public:
    KV_COMMON::TubeTypeDescription description() const override { return TubeType::tubeTypeDescription(); }
    std::shared_ptr<KV_COMMON::ITubeType> create() const override { return TubeType::create(); }
};

} // namespace TLX60
