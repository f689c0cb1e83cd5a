/*
 * Fills a factory with the actions and test methods of the series while the module loads. Each
 * proxy object at namespace scope calls getFactory in its constructor and registers itself; the
 * first such call creates the factory. No later code here names these objects, so their
 * construction is their whole use, and offering another method means adding another object. Each
 * method is tied to one action type.
 */
#include "tlx60/actions/TestActionFactory.h"

#include "kincore/AdditivesMethod.h"
#include "kincore/ArchiveFactory.h"
#include "kincore/BaseOilsMethod.h"
#include "kincore/CheckStandardMethod.h"
#include "kincore/DieselFuelsMethod.h"
#include "kincore/FormulatedOilsMethod.h"
#include "kincore/GasOilsMethod.h"
#include "kincore/NullAction.h"
#include "kincore/NullMethod.h"
#include "kincore/PetroleumWaxesMethod.h"
#include "kincore/ResidualFuelsMethod.h"
#include "kincore/UserKV1Method.h"
#include "kincore/UserKV2Method.h"
#include "kincore/UserKV3Method.h"
#include "kincore/UserKV4Method.h"
#include "kincore/UserKV5Method.h"
#include "tlx60/actions/CheckKVAction.h"
#include "tlx60/actions/MeasureKVAction.h"
#include "tlx60/actions/TestActionProxy.h"
#include "tlx60/actions/TestMethodProxy.h"

#include <boost/thread/once.hpp>

namespace TLX60 {

namespace {

// Both variables have constant initial values and are therefore ready before any proxy constructor
// runs, so getFactory can be called during static initialization.
boost::once_flag g_factoryOnce = BOOST_ONCE_INIT;
TestActionFactory* g_factory = nullptr;

// Proxies that register themselves while the module loads; they outlive the registration because
// the factory, made by the first registration, is destroyed after every proxy.
template <class Action> class SelfRegisteringAction : public TestActionProxy<Action> {
public:
    SelfRegisteringAction() { TestActionFactory::getFactory().registerAction(*this); }
};

template <class Method, class Action> class SelfRegisteringMethod : public TestMethodProxy<Method, Action> {
public:
    SelfRegisteringMethod() { TestActionFactory::getFactory().registerMethod(*this); }
};

const SelfRegisteringAction<CheckKVAction> g_checkKVAction;
const SelfRegisteringAction<KV_COMMON::NullAction> g_nullAction;
const SelfRegisteringAction<MeasureKVAction> g_measureKVAction;

// The jet-fuels method is not offered by the series.
const SelfRegisteringMethod<KV_COMMON::NullMethod, KV_COMMON::NullAction> g_nullMethod;
// The check standard is tied to CheckKVAction, while the methods below it share MeasureKVAction.
const SelfRegisteringMethod<KV_COMMON::CheckStandardMethod, CheckKVAction> g_checkStandardMethod;
const SelfRegisteringMethod<KV_COMMON::BaseOilsMethod, MeasureKVAction> g_baseOilsMethod;
const SelfRegisteringMethod<KV_COMMON::DieselFuelsMethod, MeasureKVAction> g_dieselFuelsMethod;
const SelfRegisteringMethod<KV_COMMON::FormulatedOilsMethod, MeasureKVAction> g_formulatedOilsMethod;
const SelfRegisteringMethod<KV_COMMON::PetroleumWaxesMethod, MeasureKVAction> g_petroleumWaxesMethod;
const SelfRegisteringMethod<KV_COMMON::ResidualFuelsMethod, MeasureKVAction> g_residualFuelsMethod;
const SelfRegisteringMethod<KV_COMMON::GasOilsMethod, MeasureKVAction> g_gasOilsMethod;
const SelfRegisteringMethod<KV_COMMON::AdditivesMethod, MeasureKVAction> g_additivesMethod;
const SelfRegisteringMethod<KV_COMMON::UserKV1Method, MeasureKVAction> g_userKV1Method;
const SelfRegisteringMethod<KV_COMMON::UserKV2Method, MeasureKVAction> g_userKV2Method;
const SelfRegisteringMethod<KV_COMMON::UserKV3Method, MeasureKVAction> g_userKV3Method;
const SelfRegisteringMethod<KV_COMMON::UserKV4Method, MeasureKVAction> g_userKV4Method;
const SelfRegisteringMethod<KV_COMMON::UserKV5Method, MeasureKVAction> g_userKV5Method;

std::shared_ptr<ORVANTA_CMN::IArchive> methodNameArchive() {
    return KV_COMMON::ArchiveFactory::getArchive(L"MethodNameArchive");
}

} // namespace

// The base class receives the function itself, not an archive, so the lookup by name happens when
// the function is called.
TestActionFactory::TestActionFactory() : KV_COMMON::KVTestActionFactory(methodNameArchive) {}

KV_COMMON::ITestActionFactory& TestActionFactory::getFactory() {
    boost::call_once(g_factoryOnce, [] {
        // The static finishes its construction inside the constructor of the first proxy. Statics
        // are destroyed in reverse order of completion, so the factory goes after the proxies.
        // call_once keeps a second thread from using the pointer before it is set.
        static TestActionFactory factory;
        g_factory = &factory;
    });
    return *g_factory;
}

} // namespace TLX60
