/*
 * Describes one test method to the KVTestMethod base and builds instances of it behind ITestMethod
 * pointers. create forwards the parameters to the constructor, which passes them on with a fresh
 * methodDescription record; GetOriginalMethodDescription returns another such record.
 */
#include "kincore/FormulatedOilsMethod.h"

#include "kincore/KincoreStrings.h"

#include <utility>

namespace KV_COMMON {

namespace {
namespace formulatedoils {
constexpr const wchar_t* kInternalName = L"FormulatedOils";
// String-table ids: 608 ends up in displayName and 609 in description, so swapping them would
// exchange the two texts.
constexpr unsigned kNameId = 608;
constexpr unsigned kDescriptionId = 609;
constexpr bool kUserDefinable = true;
} // namespace formulatedoils
} // namespace

FormulatedOilsMethod::FormulatedOilsMethod(std::shared_ptr<ORVANTA_CMN::IConfigurable> parameters)
    : KVTestMethod(methodDescription(), std::move(parameters), formulatedoils::kUserDefinable) {}

FormulatedOilsMethod::FormulatedOilsMethod(const FormulatedOilsMethod& other) = default;
FormulatedOilsMethod& FormulatedOilsMethod::operator=(const FormulatedOilsMethod& other) = default;
FormulatedOilsMethod::~FormulatedOilsMethod() = default;

std::shared_ptr<ITestMethod> FormulatedOilsMethod::create(std::shared_ptr<ORVANTA_CMN::IConfigurable> parameters) {
    return std::make_shared<FormulatedOilsMethod>(std::move(parameters));
}

ORVANTA_CMN::ActionDescription FormulatedOilsMethod::methodDescription() {
    // Designated initializers must follow the order in which ActionDescription declares its
    // fields, so a reordering there has to be repeated here.
    return ORVANTA_CMN::ActionDescription{
        .extraText1 = {},
        .description = LoadKincoreString(formulatedoils::kDescriptionId),
        .extraText2 = {},
        .name = formulatedoils::kInternalName,
        .displayName = LoadKincoreString(formulatedoils::kNameId),
        .actionType = ORVANTA_CMN::ActionDescription::kTestType,
        .number = RANK,
    };
}

ORVANTA_CMN::ActionDescription FormulatedOilsMethod::GetOriginalMethodDescription() const {
    return methodDescription();
}

} // namespace KV_COMMON
