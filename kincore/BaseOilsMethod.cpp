/*
 * Presents one kind of kinematic test to the framework. create() returns a new object as an
 * ITestMethod, and its constructor passes KVTestMethod a description, the caller's parameters and
 * the user-definable flag. methodDescription() is the single source of that description and also
 * answers GetOriginalMethodDescription().
 */
#include "kincore/BaseOilsMethod.h"

#include "kincore/KincoreStrings.h"

#include <utility>

namespace KV_COMMON {

namespace {
namespace baseoils {
// Fixed in code, while the displayed name and description are loaded by number.
constexpr const wchar_t* kInternalName = L"BaseOils";
constexpr unsigned kNameId = 604;
constexpr unsigned kDescriptionId = 605;
constexpr bool kUserDefinable = true;
} // namespace baseoils
} // namespace

BaseOilsMethod::BaseOilsMethod(std::shared_ptr<ORVANTA_CMN::IConfigurable> parameters)
    : KVTestMethod(methodDescription(), std::move(parameters), baseoils::kUserDefinable) {}

BaseOilsMethod::BaseOilsMethod(const BaseOilsMethod& other) = default;
BaseOilsMethod& BaseOilsMethod::operator=(const BaseOilsMethod& other) = default;
BaseOilsMethod::~BaseOilsMethod() = default;

std::shared_ptr<ITestMethod> BaseOilsMethod::create(std::shared_ptr<ORVANTA_CMN::IConfigurable> parameters) {
    return std::make_shared<BaseOilsMethod>(std::move(parameters));
}

ORVANTA_CMN::ActionDescription BaseOilsMethod::methodDescription() {
    return ORVANTA_CMN::ActionDescription{
        .extraText1 = {},
        .description = LoadKincoreString(baseoils::kDescriptionId),
        .extraText2 = {},
        .name = baseoils::kInternalName,
        .displayName = LoadKincoreString(baseoils::kNameId),
        .actionType = ORVANTA_CMN::ActionDescription::kTestType,
        .number = RANK,
    };
}

// Builds the record again, so nothing stored in the object can alter it.
ORVANTA_CMN::ActionDescription BaseOilsMethod::GetOriginalMethodDescription() const {
    return methodDescription();
}

} // namespace KV_COMMON
