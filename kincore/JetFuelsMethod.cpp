/*
 * Defines a test method by its fixed description and a factory. The static description feeds the
 * base constructor and the override that returns the original description, so both draw on the
 * same constants and string table entries.
 */
#include "kincore/JetFuelsMethod.h"

#include "kincore/KincoreStrings.h"

#include <utility>

namespace KV_COMMON {

namespace {
namespace jetfuels {
constexpr const wchar_t* kInternalName = L"JetFuels";
constexpr unsigned kNameId = 610;
constexpr unsigned kDescriptionId = 611;
constexpr bool kUserDefinable = true;
} // namespace jetfuels
} // namespace

// The description can be built here, before the base exists, because methodDescription is static
// and reads no member.
JetFuelsMethod::JetFuelsMethod(std::shared_ptr<ORVANTA_CMN::IConfigurable> parameters)
    : KVTestMethod(methodDescription(), std::move(parameters), jetfuels::kUserDefinable) {}

JetFuelsMethod::JetFuelsMethod(const JetFuelsMethod& other) = default;
JetFuelsMethod& JetFuelsMethod::operator=(const JetFuelsMethod& other) = default;
JetFuelsMethod::~JetFuelsMethod() = default;

std::shared_ptr<ITestMethod> JetFuelsMethod::create(std::shared_ptr<ORVANTA_CMN::IConfigurable> parameters) {
    return std::make_shared<JetFuelsMethod>(std::move(parameters));
}

ORVANTA_CMN::ActionDescription JetFuelsMethod::methodDescription() {
    // Designated initializers must keep the order in which ActionDescription declares its fields.
    return ORVANTA_CMN::ActionDescription{
        .extraText1 = {},
        .description = LoadKincoreString(jetfuels::kDescriptionId),
        .extraText2 = {},
        .name = jetfuels::kInternalName,
        .displayName = LoadKincoreString(jetfuels::kNameId),
        .actionType = ORVANTA_CMN::ActionDescription::kTestType,
        .number = RANK,
    };
}

// Built afresh from the constants, so a renamed object still reports the built-in name.
ORVANTA_CMN::ActionDescription JetFuelsMethod::GetOriginalMethodDescription() const {
    return methodDescription();
}

} // namespace KV_COMMON
