/*
 * Offers a test method that is built with the user-definable flag off. The static
 * methodDescription() combines a fixed internal name, two loaded texts and RANK; the constructor
 * gives the result to KVTestMethod together with the moved-in parameters. create() wraps
 * construction for callers that work with ITestMethod.
 */
#include "kincore/CheckStandardMethod.h"

#include "kincore/KincoreStrings.h"

#include <utility>

namespace KV_COMMON {

namespace {
namespace checkstandard {
constexpr const wchar_t* kInternalName = L"CheckStandard";
constexpr unsigned kNameId = 602;
constexpr unsigned kDescriptionId = 603;
constexpr bool kUserDefinable = false;
} // namespace checkstandard
} // namespace

// methodDescription() is static, so calling it before the base is constructed touches no
// unfinished object.
CheckStandardMethod::CheckStandardMethod(std::shared_ptr<ORVANTA_CMN::IConfigurable> parameters)
    : KVTestMethod(methodDescription(), std::move(parameters), checkstandard::kUserDefinable) {}

CheckStandardMethod::CheckStandardMethod(const CheckStandardMethod& other) = default;
CheckStandardMethod& CheckStandardMethod::operator=(const CheckStandardMethod& other) = default;
CheckStandardMethod::~CheckStandardMethod() = default;

std::shared_ptr<ITestMethod> CheckStandardMethod::create(std::shared_ptr<ORVANTA_CMN::IConfigurable> parameters) {
    return std::make_shared<CheckStandardMethod>(std::move(parameters));
}

ORVANTA_CMN::ActionDescription CheckStandardMethod::methodDescription() {
    return ORVANTA_CMN::ActionDescription{
        .extraText1 = {},
        .description = LoadKincoreString(checkstandard::kDescriptionId),
        .extraText2 = {},
        .name = checkstandard::kInternalName,
        .displayName = LoadKincoreString(checkstandard::kNameId),
        .actionType = ORVANTA_CMN::ActionDescription::kTestType,
        .number = RANK,
    };
}

// Ignores the object's state and returns the built-in description.
ORVANTA_CMN::ActionDescription CheckStandardMethod::GetOriginalMethodDescription() const {
    return methodDescription();
}

} // namespace KV_COMMON
