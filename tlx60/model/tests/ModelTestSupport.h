/*
 * Builds ready-to-use baths for the model tests and reduces parameter listings to keys. A bath is
 * given a factory filled from static proxies, one for each tube type, and a function that lists
 * the test methods; it is then initialised and switched to the wanted tube. Functions defined here
 * are inline or templates, so several test sources can include them in one program.
 */
#pragma once

// What the model tests share: the module's tube types and test methods as the factories list them,
// a three-bulb tube for the bulb-dependent cases, and readers of listings.

#include "framework/ActionDescription.h"
#include "framework/ItemDescription.h"
#include "framework/NumericDataItems.h"
#include "kincore/AdditivesMethod.h"
#include "kincore/BaseOilsMethod.h"
#include "kincore/CheckStandardMethod.h"
#include "kincore/IKVTubeTypeProxy.h"
#include "kincore/KVTubeTypeFactory.h"
#include "kincore/NullMethod.h"
#include "kincore/SingleBulb15KThermalUbbelohde.h"
#include "kincore/SingleBulbOpticalVeltra.h"
#include "kincore/TubeTypeBase.h"
#include "kincore/TwoBulb15KThermalUbbelohde.h"
#include "kincore/TwoBulb15KThermalVeltra.h"
#include "kincore/TwoBulb2KThermalUbbelohde.h"
#include "kincore/UserKV1Method.h"
#include "tlx60/model/BathModel.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace TLX60::ModelTest {

// Identifiers of the tube types below.
constexpr std::uint16_t kTwoBulbTube = 1;    // three sensors
constexpr std::uint16_t kSingleBulbTube = 2; // two sensors
constexpr std::uint16_t kTwoBulb2KTube = 5;
constexpr std::uint16_t kTwoBulbVeltraTube = 7;
constexpr std::uint16_t kSingleBulbVeltraTube = 8;
constexpr std::uint16_t kThreeBulbTube = 9; // four sensors
// Not registered with the factory below, so a bath can be put on a tube whose type cannot be
// looked up.
constexpr std::uint16_t kUnknownTube = 42;

// A tube type of the tests' own with three bulbs and optical sensors. It offers the same static
// functions as the library's types, so the proxy below can wrap it like them.
class ThreeBulbTube : public KV_COMMON::TubeTypeBase {
public:
    ThreeBulbTube() : TubeTypeBase(tubeTypeDescription(), 3, KV_COMMON::TubeSensorOptical) {}
    static std::shared_ptr<KV_COMMON::ITubeType> create() { return std::make_shared<ThreeBulbTube>(); }
    static KV_COMMON::TubeTypeDescription tubeTypeDescription() {
        return KV_COMMON::TubeTypeDescription(L"Three Bulb", L"Three Bulb Optical", L"", kThreeBulbTube);
    }
};

// Adapts a tube class to the interface that the factory registers. The class must have a static
// tubeTypeDescription and a static create, whose result converts to a shared ITubeType.
template <class TubeType> class TubeTypeProxy : public KV_COMMON::IKVTubeTypeProxy {
public:
    KV_COMMON::TubeTypeDescription description() const override { return TubeType::tubeTypeDescription(); }
    std::shared_ptr<KV_COMMON::ITubeType> create() const override { return TubeType::create(); }
};

inline std::shared_ptr<KV_COMMON::IKVTubeTypeFactory> tubeTypeFactory() {
    // Static, so that the proxies outlive every factory, which is handed references to them and
    // not copies. The factory itself is new at each call.
    static const TubeTypeProxy<KV_COMMON::TwoBulb15KThermalUbbelohde> twoBulb;
    static const TubeTypeProxy<KV_COMMON::SingleBulb15KThermalUbbelohde> singleBulb;
    static const TubeTypeProxy<KV_COMMON::TwoBulb2KThermalUbbelohde> twoBulb2K;
    static const TubeTypeProxy<KV_COMMON::TwoBulb15KThermalVeltra> twoBulbVeltra;
    static const TubeTypeProxy<KV_COMMON::SingleBulbOpticalVeltra> singleBulbVeltra;
    static const TubeTypeProxy<ThreeBulbTube> threeBulb;
    auto factory = std::make_shared<KV_COMMON::KVTubeTypeFactory>();
    // The list type is spelled out because the addresses have different proxy types, from which no
    // common element type could be deduced.
    for (const KV_COMMON::IKVTubeTypeProxy* proxy : std::initializer_list<const KV_COMMON::IKVTubeTypeProxy*>{
             &twoBulb, &singleBulb, &twoBulb2K, &twoBulbVeltra, &singleBulbVeltra, &threeBulb})
        factory->registerTubeType(*proxy);
    return factory;
}

inline std::vector<ORVANTA_CMN::ActionDescription> methodDescriptions() {
    return {KV_COMMON::NullMethod::methodDescription(), KV_COMMON::CheckStandardMethod::methodDescription(),
            KV_COMMON::BaseOilsMethod::methodDescription(), KV_COMMON::AdditivesMethod::methodDescription(),
            KV_COMMON::UserKV1Method::methodDescription()};
}

// An initialised bath of the given firmware with the given tube.
inline std::unique_ptr<TLX_62::BathModel> makeBath(double firmwareVersion,
                                                   std::uint16_t tube = kTwoBulbTube) {
    // The method list is passed as a function, not as its result.
    auto bath = std::make_unique<TLX_62::BathModel>(tubeTypeFactory(), &methodDescriptions);
    // Comes before the lookup of the tube item, which belongs to the initialised bath. The cast
    // below is to a reference, so an item of another type would throw instead of being written
    // wrongly.
    bath->initialize(firmwareVersion);
    // Stored as a reply stores it: the item itself takes only the identifiers it offers.
    dynamic_cast<ORVANTA_CMN::UINT16DataItem&>(*bath->getParameter(L"Tube Type")).setDataValue(tube);
    return bath;
}

// Keeps the order and any duplicates, so tests can compare sequence and count.
inline std::vector<std::wstring> keysOf(const std::vector<ORVANTA_CMN::ItemDescription>& items) {
    std::vector<std::wstring> keys;
    for (const auto& item : items)
        keys.push_back(item.key);
    return keys;
}

inline bool contains(const std::vector<std::wstring>& keys, const std::wstring& key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

} // namespace TLX60::ModelTest
