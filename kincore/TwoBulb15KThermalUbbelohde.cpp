/*
 * Defines tube type 1 by handing its constants to the shared base class, which answers the queries
 * about it. The static description can be read without creating a tube; create() returns a new
 * object on each call.
 */
#include "kincore/TwoBulb15KThermalUbbelohde.h"

#include "kincore/KincoreStrings.h"

namespace KV_COMMON {

namespace {
namespace twobulb15kthermalubbelohde {
// The identifier is what a tube type item stores as its value, so changing it changes which type a
// stored 1 selects.
constexpr std::uint16_t kTypeId = 1;
constexpr const wchar_t* kInternalName = L"Two Bulb 15K Thermal Ubbelohde";
constexpr unsigned kNameId = 1100;
constexpr unsigned kDescriptionId = 1101;
constexpr std::uint8_t kBulbs = 2;
} // namespace twobulb15kthermalubbelohde
} // namespace

// tubeTypeDescription() is static, so it may run before the base is built. Two bulbs become three
// sensors.
TwoBulb15KThermalUbbelohde::TwoBulb15KThermalUbbelohde()
    : TubeTypeBase(tubeTypeDescription(), twobulb15kthermalubbelohde::kBulbs, TubeSensor15KThermal) {}

std::shared_ptr<ITubeType> TwoBulb15KThermalUbbelohde::create() {
    return std::make_shared<TwoBulb15KThermalUbbelohde>();
}

TubeTypeDescription TwoBulb15KThermalUbbelohde::tubeTypeDescription() {
    return TubeTypeDescription(
        LoadKincoreString(twobulb15kthermalubbelohde::kNameId), twobulb15kthermalubbelohde::kInternalName,
        LoadKincoreString(twobulb15kthermalubbelohde::kDescriptionId), twobulb15kthermalubbelohde::kTypeId);
}

} // namespace KV_COMMON
