/*
 * Supplies the fixed data of one tube type to TubeTypeBase: two string-table texts, a literal
 * internal name, type number 2, one bulb and the 15K thermal sensor; the class adds no state of
 * its own.
 */
#include "kincore/SingleBulb15KThermalUbbelohde.h"

#include "kincore/KincoreStrings.h"

namespace KV_COMMON {

namespace {
namespace singlebulb15kthermalubbelohde {
constexpr std::uint16_t kTypeId = 2;
constexpr const wchar_t* kInternalName = L"Single Bulb 15K Thermal Ubbelohde";
constexpr unsigned kNameId = 1102;
constexpr unsigned kDescriptionId = 1103;
constexpr std::uint8_t kBulbs = 1;
} // namespace singlebulb15kthermalubbelohde
} // namespace

// The description is built before the base exists, which works because tubeTypeDescription is
// static and reads only constants and the string table.
SingleBulb15KThermalUbbelohde::SingleBulb15KThermalUbbelohde()
    : TubeTypeBase(tubeTypeDescription(), singlebulb15kthermalubbelohde::kBulbs, TubeSensor15KThermal) {}

std::shared_ptr<ITubeType> SingleBulb15KThermalUbbelohde::create() {
    return std::make_shared<SingleBulb15KThermalUbbelohde>();
}

TubeTypeDescription SingleBulb15KThermalUbbelohde::tubeTypeDescription() {
    return TubeTypeDescription(LoadKincoreString(singlebulb15kthermalubbelohde::kNameId),
                               singlebulb15kthermalubbelohde::kInternalName,
                               LoadKincoreString(singlebulb15kthermalubbelohde::kDescriptionId),
                               singlebulb15kthermalubbelohde::kTypeId);
}

} // namespace KV_COMMON
