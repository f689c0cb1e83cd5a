/*
 * Defines tube type 5, which differs from type 1 in its texts, identifier and 2K thermal sensor
 * type but has the same bulb count. The base class keeps the values; create() hands out a new
 * object each time.
 */
#include "kincore/TwoBulb2KThermalUbbelohde.h"

#include "kincore/KincoreStrings.h"

namespace KV_COMMON {

namespace {
namespace twobulb2kthermalubbelohde {
constexpr std::uint16_t kTypeId = 5;
// This name is fixed in the code, while the display name and description are loaded from the
// string table by id.
constexpr const wchar_t* kInternalName = L"Two Bulb 2K Thermal Ubbelohde";
constexpr unsigned kNameId = 1108;
constexpr unsigned kDescriptionId = 1109;
constexpr std::uint8_t kBulbs = 2;
} // namespace twobulb2kthermalubbelohde
} // namespace

// The base turns the two bulbs into a sensor count of three; the sensor type is passed separately.
TwoBulb2KThermalUbbelohde::TwoBulb2KThermalUbbelohde()
    : TubeTypeBase(tubeTypeDescription(), twobulb2kthermalubbelohde::kBulbs, TubeSensor2KThermal) {}

std::shared_ptr<ITubeType> TwoBulb2KThermalUbbelohde::create() {
    return std::make_shared<TwoBulb2KThermalUbbelohde>();
}

TubeTypeDescription TwoBulb2KThermalUbbelohde::tubeTypeDescription() {
    return TubeTypeDescription(
        LoadKincoreString(twobulb2kthermalubbelohde::kNameId), twobulb2kthermalubbelohde::kInternalName,
        LoadKincoreString(twobulb2kthermalubbelohde::kDescriptionId), twobulb2kthermalubbelohde::kTypeId);
}

} // namespace KV_COMMON
