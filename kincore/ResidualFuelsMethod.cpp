/*
 * Defines the residual fuels test method on top of KVTestMethod, with its own name, string-table
 * entries and number. The parameters move from create through the constructor into the base class,
 * together with a new description and the user-definable flag. GetOriginalMethodDescription goes
 * back to the string table, so a name given by the user does not show up in it.
 */
#include "kincore/ResidualFuelsMethod.h"

#include "kincore/KincoreStrings.h"

#include <utility>

namespace KV_COMMON {

namespace {
namespace residualfuels {
// Serves as the record's name, which RetrieveRankedMethodDescriptions compares with item keys;
// changing it would break the match with an instrument item that has this key.
constexpr const wchar_t* kInternalName = L"ResidualFuels";
constexpr unsigned kNameId = 614;
constexpr unsigned kDescriptionId = 615;
constexpr bool kUserDefinable = true;
} // namespace residualfuels
} // namespace

ResidualFuelsMethod::ResidualFuelsMethod(std::shared_ptr<ORVANTA_CMN::IConfigurable> parameters)
    : KVTestMethod(methodDescription(), std::move(parameters), residualfuels::kUserDefinable) {}

ResidualFuelsMethod::ResidualFuelsMethod(const ResidualFuelsMethod& other) = default;
ResidualFuelsMethod& ResidualFuelsMethod::operator=(const ResidualFuelsMethod& other) = default;
ResidualFuelsMethod::~ResidualFuelsMethod() = default;

std::shared_ptr<ITestMethod> ResidualFuelsMethod::create(std::shared_ptr<ORVANTA_CMN::IConfigurable> parameters) {
    return std::make_shared<ResidualFuelsMethod>(std::move(parameters));
}

ORVANTA_CMN::ActionDescription ResidualFuelsMethod::methodDescription() {
    return ORVANTA_CMN::ActionDescription{
        .extraText1 = {},
        .description = LoadKincoreString(residualfuels::kDescriptionId),
        .extraText2 = {},
        .name = residualfuels::kInternalName,
        .displayName = LoadKincoreString(residualfuels::kNameId),
        .actionType = ORVANTA_CMN::ActionDescription::kTestType,
        .number = RANK,
    };
}

ORVANTA_CMN::ActionDescription ResidualFuelsMethod::GetOriginalMethodDescription() const {
    return methodDescription();
}

} // namespace KV_COMMON
