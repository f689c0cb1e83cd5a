/*
 * Defines tube type 4, the two-bulb tube with the optical sensor type. Its constants go through
 * the static description into the shared base class, and create() returns a new object behind the
 * tube type interface.
 */
#include "kincore/TwoBulbOpticalUbbelohde.h"

#include "kincore/KincoreStrings.h"

namespace KV_COMMON {

namespace {
namespace twobulbopticalubbelohde {
constexpr std::uint16_t kTypeId = 4;
constexpr const wchar_t* kInternalName = L"Two Bulb Optical Ubbelohde";
// The two string ids select the display name and the description; the internal name does not
// depend on them.
constexpr unsigned kNameId = 1106;
constexpr unsigned kDescriptionId = 1107;
constexpr std::uint8_t kBulbs = 2;
} // namespace twobulbopticalubbelohde
} // namespace

// Optical sensing does not alter the count rule: two bulbs still give three sensors.
TwoBulbOpticalUbbelohde::TwoBulbOpticalUbbelohde()
    : TubeTypeBase(tubeTypeDescription(), twobulbopticalubbelohde::kBulbs, TubeSensorOptical) {}

std::shared_ptr<ITubeType> TwoBulbOpticalUbbelohde::create() {
    return std::make_shared<TwoBulbOpticalUbbelohde>();
}

TubeTypeDescription TwoBulbOpticalUbbelohde::tubeTypeDescription() {
    return TubeTypeDescription(
        LoadKincoreString(twobulbopticalubbelohde::kNameId), twobulbopticalubbelohde::kInternalName,
        LoadKincoreString(twobulbopticalubbelohde::kDescriptionId), twobulbopticalubbelohde::kTypeId);
}

} // namespace KV_COMMON
