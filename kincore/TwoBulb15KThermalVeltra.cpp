/*
 * Defines tube type 7, a two-bulb tube with the 15K thermal sensor type, by passing constants to
 * the shared base class. Its description is available without an object, and create() makes a new
 * one per call.
 */
#include "kincore/TwoBulb15KThermalVeltra.h"

#include "kincore/KincoreStrings.h"

namespace KV_COMMON {

namespace {
namespace twobulb15kthermalveltra {
// Tube type items store this number, so it must stay distinct from the identifiers of the other
// types in the same list.
constexpr std::uint16_t kTypeId = 7;
constexpr const wchar_t* kInternalName = L"Two Bulb 15K Thermal Veltra";
constexpr unsigned kNameId = 1112;
constexpr unsigned kDescriptionId = 1113;
constexpr std::uint8_t kBulbs = 2;
} // namespace twobulb15kthermalveltra
} // namespace

// The description comes from a static method, so no part of this object is used before its base
// exists.
TwoBulb15KThermalVeltra::TwoBulb15KThermalVeltra()
    : TubeTypeBase(tubeTypeDescription(), twobulb15kthermalveltra::kBulbs, TubeSensor15KThermal) {}

std::shared_ptr<ITubeType> TwoBulb15KThermalVeltra::create() {
    return std::make_shared<TwoBulb15KThermalVeltra>();
}

TubeTypeDescription TwoBulb15KThermalVeltra::tubeTypeDescription() {
    return TubeTypeDescription(
        LoadKincoreString(twobulb15kthermalveltra::kNameId), twobulb15kthermalveltra::kInternalName,
        LoadKincoreString(twobulb15kthermalveltra::kDescriptionId), twobulb15kthermalveltra::kTypeId);
}

} // namespace KV_COMMON
