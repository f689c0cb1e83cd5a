/*
 * Fills a process-wide factory with eight tube types through global proxy objects whose
 * constructors register them. The first proxy to be constructed calls getFactory, which builds the
 * factory on demand, so registration needs no separate start-up call.
 */
#include "tlx60/actions/TubeTypeFactory.h"

#include "kincore/SingleBulb15KThermalUbbelohde.h"
#include "kincore/SingleBulb2KThermalUbbelohde.h"
#include "kincore/SingleBulbOpticalUbbelohde.h"
#include "kincore/SingleBulbOpticalVeltra.h"
#include "kincore/TwoBulb15KThermalUbbelohde.h"
#include "kincore/TwoBulb15KThermalVeltra.h"
#include "kincore/TwoBulb2KThermalUbbelohde.h"
#include "kincore/TwoBulbOpticalUbbelohde.h"
#include "tlx60/actions/TubeTypeProxy.h"

#include <boost/thread/once.hpp>

namespace TLX60 {

namespace {

// Both have constant initial values, so they are ready before the constructor of a global proxy
// runs.
boost::once_flag g_tubeTypeFactoryOnce = BOOST_ONCE_INIT;
TubeTypeFactory* g_tubeTypeFactory = nullptr;

// A proxy that registers itself while the module loads; it outlives the registration because the
// factory, made by the first registration, is destroyed after every proxy.
template <class TubeType> class SelfRegisteringTubeType : public TubeTypeProxy<TubeType> {
public:
    // The TubeTypeProxy base is complete at this point, so its description and create can already
    // be called through the reference.
    SelfRegisteringTubeType() { TubeTypeFactory::getFactory().registerTubeType(*this); }
};

// Objects in one source file are initialised in order of declaration, so the types register in the
// order listed here.
const SelfRegisteringTubeType<KV_COMMON::SingleBulb15KThermalUbbelohde> g_singleBulb15KThermalUbbelohde;
const SelfRegisteringTubeType<KV_COMMON::SingleBulb2KThermalUbbelohde> g_singleBulb2KThermalUbbelohde;
const SelfRegisteringTubeType<KV_COMMON::SingleBulbOpticalVeltra> g_singleBulbOpticalVeltra;
const SelfRegisteringTubeType<KV_COMMON::SingleBulbOpticalUbbelohde> g_singleBulbOpticalUbbelohde;
const SelfRegisteringTubeType<KV_COMMON::TwoBulb15KThermalVeltra> g_twoBulb15KThermalVeltra;
const SelfRegisteringTubeType<KV_COMMON::TwoBulb15KThermalUbbelohde> g_twoBulb15KThermalUbbelohde;
const SelfRegisteringTubeType<KV_COMMON::TwoBulb2KThermalUbbelohde> g_twoBulb2KThermalUbbelohde;
const SelfRegisteringTubeType<KV_COMMON::TwoBulbOpticalUbbelohde> g_twoBulbOpticalUbbelohde;

} // namespace

TubeTypeFactory::TubeTypeFactory() = default;

KV_COMMON::IKVTubeTypeFactory& TubeTypeFactory::getFactory() {
    // The pointer is set inside the guarded call, so a caller that waited for another thread's
    // first call finds it filled.
    boost::call_once(g_tubeTypeFactoryOnce, [] {
        static TubeTypeFactory factory;
        g_tubeTypeFactory = &factory;
    });
    return *g_tubeTypeFactory;
}

} // namespace TLX60
