/*
 * Supplies the descriptive record of one test method and hands it, with the caller's parameters,
 * to the KVTestMethod base. The constructor and GetOriginalMethodDescription both go through
 * methodDescription, so the record is put together in one place.
 */
#include "kincore/DieselFuelsMethod.h"

#include "kincore/KincoreStrings.h"

#include <utility>

namespace KV_COMMON {

namespace {
namespace dieselfuels {
// A fixed literal rather than string-table text, so the name stays the same whatever the table
// holds for the two ids below.
constexpr const wchar_t* kInternalName = L"DieselFuels";
constexpr unsigned kNameId = 606;
constexpr unsigned kDescriptionId = 607;
constexpr bool kUserDefinable = true;
} // namespace dieselfuels
} // namespace

// methodDescription is static, so it can run here before the base part of the object exists.
DieselFuelsMethod::DieselFuelsMethod(std::shared_ptr<ORVANTA_CMN::IConfigurable> parameters)
    : KVTestMethod(methodDescription(), std::move(parameters), dieselfuels::kUserDefinable) {}

DieselFuelsMethod::DieselFuelsMethod(const DieselFuelsMethod& other) = default;
DieselFuelsMethod& DieselFuelsMethod::operator=(const DieselFuelsMethod& other) = default;
DieselFuelsMethod::~DieselFuelsMethod() = default;

std::shared_ptr<ITestMethod> DieselFuelsMethod::create(std::shared_ptr<ORVANTA_CMN::IConfigurable> parameters) {
    return std::make_shared<DieselFuelsMethod>(std::move(parameters));
}

ORVANTA_CMN::ActionDescription DieselFuelsMethod::methodDescription() {
    return ORVANTA_CMN::ActionDescription{
        .extraText1 = {},
        .description = LoadKincoreString(dieselfuels::kDescriptionId),
        .extraText2 = {},
        .name = dieselfuels::kInternalName,
        .displayName = LoadKincoreString(dieselfuels::kNameId),
        .actionType = ORVANTA_CMN::ActionDescription::kTestType,
        .number = RANK,
    };
}

ORVANTA_CMN::ActionDescription DieselFuelsMethod::GetOriginalMethodDescription() const {
    return methodDescription();
}

} // namespace KV_COMMON
