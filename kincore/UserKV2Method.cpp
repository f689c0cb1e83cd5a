/*
 * Supplies the identity of the user method UserKV2, number 10, and creates it behind the test
 * method interface. Description, parameters and the user-definable flag go to the base class,
 * which this class extends only with its original description.
 */
#include "kincore/UserKV2Method.h"

#include "kincore/KincoreStrings.h"

#include <utility>

namespace KV_COMMON {

namespace {
namespace userkv2 {
constexpr const wchar_t* kInternalName = L"UserKV2";
// The ids match those of the other user methods; the loaded name gains the digit 2 further down.
constexpr unsigned kNameId = 620;
constexpr unsigned kDescriptionId = 621;
constexpr bool kUserDefinable = true;
} // namespace userkv2
} // namespace

// The description comes from a static method, so it can be built before the base class is
// constructed.
UserKV2Method::UserKV2Method(std::shared_ptr<ORVANTA_CMN::IConfigurable> parameters)
    : KVTestMethod(methodDescription(), std::move(parameters), userkv2::kUserDefinable) {}

UserKV2Method::UserKV2Method(const UserKV2Method& other) = default;
UserKV2Method& UserKV2Method::operator=(const UserKV2Method& other) = default;
UserKV2Method::~UserKV2Method() = default;

std::shared_ptr<ITestMethod> UserKV2Method::create(std::shared_ptr<ORVANTA_CMN::IConfigurable> parameters) {
    return std::make_shared<UserKV2Method>(std::move(parameters));
}

// The five user methods share their texts; the digit tells their names apart.
ORVANTA_CMN::ActionDescription UserKV2Method::methodDescription() {
    return ORVANTA_CMN::ActionDescription{
        .extraText1 = {},
        .description = LoadKincoreString(userkv2::kDescriptionId),
        .extraText2 = {},
        .name = userkv2::kInternalName,
        .displayName = LoadKincoreString(userkv2::kNameId) + L"2",
        .actionType = ORVANTA_CMN::ActionDescription::kTestType,
        .number = RANK,
    };
}

// Does not read the object's current description, so the original texts remain available after a
// rename.
ORVANTA_CMN::ActionDescription UserKV2Method::GetOriginalMethodDescription() const {
    return methodDescription();
}

} // namespace KV_COMMON
