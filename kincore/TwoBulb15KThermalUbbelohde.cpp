#include "kincore/TwoBulb15KThermalUbbelohde.h"

#include "kincore/KincoreStrings.h"

namespace KV_COMMON {

namespace {
constexpr std::uint16_t kTypeId = 1;
constexpr const wchar_t* kInternalName = L"Two Bulb 15K Thermal Ubbelohde";
constexpr unsigned kNameId = 1100;
constexpr unsigned kDescriptionId = 1101;
constexpr std::uint8_t kBulbs = 2;
} // namespace

TwoBulb15KThermalUbbelohde::TwoBulb15KThermalUbbelohde()
    : TubeTypeBase(tubeTypeDescription(), kBulbs, TubeSensor15KThermal) {}

std::shared_ptr<ITubeType> TwoBulb15KThermalUbbelohde::create() {
    return std::make_shared<TwoBulb15KThermalUbbelohde>();
}

TubeTypeDescription TwoBulb15KThermalUbbelohde::tubeTypeDescription() {
    return TubeTypeDescription(LoadKincoreString(kNameId), kInternalName, LoadKincoreString(kDescriptionId),
                               kTypeId);
}

} // namespace KV_COMMON
