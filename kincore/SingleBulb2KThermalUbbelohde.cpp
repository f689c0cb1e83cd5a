/*
 * Describes one tube type entirely by constants, which the constructor passes to TubeTypeBase:
 * type number 6, one bulb, the 2K thermal sensor, and a name and description looked up in the
 * string table.
 */
#include "kincore/SingleBulb2KThermalUbbelohde.h"

#include "kincore/KincoreStrings.h"

namespace KV_COMMON {

namespace {
namespace singlebulb2kthermalubbelohde {
constexpr std::uint16_t kTypeId = 6;
constexpr const wchar_t* kInternalName = L"Single Bulb 2K Thermal Ubbelohde";
constexpr unsigned kNameId = 1110;
constexpr unsigned kDescriptionId = 1111;
constexpr std::uint8_t kBulbs = 1;
} // namespace singlebulb2kthermalubbelohde
} // namespace

SingleBulb2KThermalUbbelohde::SingleBulb2KThermalUbbelohde()
    : TubeTypeBase(tubeTypeDescription(), singlebulb2kthermalubbelohde::kBulbs, TubeSensor2KThermal) {}

std::shared_ptr<ITubeType> SingleBulb2KThermalUbbelohde::create() {
    return std::make_shared<SingleBulb2KThermalUbbelohde>();
}

// Both texts are looked up at each call, while the internal name is a literal and stays the same
// whatever the string table holds.
TubeTypeDescription SingleBulb2KThermalUbbelohde::tubeTypeDescription() {
    return TubeTypeDescription(LoadKincoreString(singlebulb2kthermalubbelohde::kNameId),
                               singlebulb2kthermalubbelohde::kInternalName,
                               LoadKincoreString(singlebulb2kthermalubbelohde::kDescriptionId),
                               singlebulb2kthermalubbelohde::kTypeId);
}

} // namespace KV_COMMON
