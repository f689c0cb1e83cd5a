#include "kincore/SingleBulbOpticalUbbelohde.h"

#include "kincore/KincoreStrings.h"

namespace KV_COMMON {

namespace {
constexpr std::uint16_t kTypeId = 3;
constexpr const wchar_t* kInternalName = L"Single Bulb Optical Ubbelohde";
constexpr unsigned kNameId = 1104;
constexpr unsigned kDescriptionId = 1105;
constexpr std::uint8_t kBulbs = 1;
} // namespace

SingleBulbOpticalUbbelohde::SingleBulbOpticalUbbelohde()
    : TubeTypeBase(tubeTypeDescription(), kBulbs, TubeSensorOptical) {}

std::shared_ptr<ITubeType> SingleBulbOpticalUbbelohde::create() {
    return std::make_shared<SingleBulbOpticalUbbelohde>();
}

TubeTypeDescription SingleBulbOpticalUbbelohde::tubeTypeDescription() {
    return TubeTypeDescription(LoadKincoreString(kNameId), kInternalName, LoadKincoreString(kDescriptionId),
                               kTypeId);
}

} // namespace KV_COMMON
