/*
 * Defines tube type 3 by passing its constants and string-table texts to TubeTypeBase, with one
 * bulb and the optical sensor; create wraps a new object in the ITubeType interface.
 */
#include "kincore/SingleBulbOpticalUbbelohde.h"

#include "kincore/KincoreStrings.h"

namespace KV_COMMON {

namespace {
namespace singlebulbopticalubbelohde {
constexpr std::uint16_t kTypeId = 3;
constexpr const wchar_t* kInternalName = L"Single Bulb Optical Ubbelohde";
constexpr unsigned kNameId = 1104;
constexpr unsigned kDescriptionId = 1105;
constexpr std::uint8_t kBulbs = 1;
} // namespace singlebulbopticalubbelohde
} // namespace

SingleBulbOpticalUbbelohde::SingleBulbOpticalUbbelohde()
    : TubeTypeBase(tubeTypeDescription(), singlebulbopticalubbelohde::kBulbs, TubeSensorOptical) {}

std::shared_ptr<ITubeType> SingleBulbOpticalUbbelohde::create() {
    return std::make_shared<SingleBulbOpticalUbbelohde>();
}

// Needs no object, so the type's texts and number can be had without creating a tube type; the
// constructor relies on this too.
TubeTypeDescription SingleBulbOpticalUbbelohde::tubeTypeDescription() {
    return TubeTypeDescription(
        LoadKincoreString(singlebulbopticalubbelohde::kNameId), singlebulbopticalubbelohde::kInternalName,
        LoadKincoreString(singlebulbopticalubbelohde::kDescriptionId), singlebulbopticalubbelohde::kTypeId);
}

} // namespace KV_COMMON
