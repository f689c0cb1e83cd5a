/*
 * Defines tube type 8 through the data it gives TubeTypeBase: one bulb, the optical sensor, and a
 * description made of two string-table texts, a literal internal name and the type number.
 */
#include "kincore/SingleBulbOpticalVeltra.h"

#include "kincore/KincoreStrings.h"

namespace KV_COMMON {

namespace {
namespace singlebulbopticalveltra {
constexpr std::uint16_t kTypeId = 8;
constexpr const wchar_t* kInternalName = L"Single Bulb Optical Veltra";
constexpr unsigned kNameId = 1114;
constexpr unsigned kDescriptionId = 1115;
constexpr std::uint8_t kBulbs = 1;
} // namespace singlebulbopticalveltra
} // namespace

SingleBulbOpticalVeltra::SingleBulbOpticalVeltra()
    : TubeTypeBase(tubeTypeDescription(), singlebulbopticalveltra::kBulbs, TubeSensorOptical) {}

// Each call makes a separate object, owned by the returned pointer and whoever copies it.
std::shared_ptr<ITubeType> SingleBulbOpticalVeltra::create() {
    return std::make_shared<SingleBulbOpticalVeltra>();
}

TubeTypeDescription SingleBulbOpticalVeltra::tubeTypeDescription() {
    return TubeTypeDescription(
        LoadKincoreString(singlebulbopticalveltra::kNameId), singlebulbopticalveltra::kInternalName,
        LoadKincoreString(singlebulbopticalveltra::kDescriptionId), singlebulbopticalveltra::kTypeId);
}

} // namespace KV_COMMON
