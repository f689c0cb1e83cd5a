/*
 * Supplies the identity of the user method UserKV1 and creates it behind the test method
 * interface. The constructor passes the base class a newly built description, the caller's
 * parameters and the user-definable flag.
 */
#include "kincore/UserKV1Method.h"

#include "kincore/KincoreStrings.h"

#include <utility>

namespace KV_COMMON {

namespace {
namespace userkv1 {
constexpr const wchar_t* kInternalName = L"UserKV1";
// The same two string ids serve all five user methods, so a change to either text shows in each of
// them.
constexpr unsigned kNameId = 620;
constexpr unsigned kDescriptionId = 621;
constexpr bool kUserDefinable = true;
} // namespace userkv1
} // namespace

UserKV1Method::UserKV1Method(std::shared_ptr<ORVANTA_CMN::IConfigurable> parameters)
    : KVTestMethod(methodDescription(), std::move(parameters), userkv1::kUserDefinable) {}

UserKV1Method::UserKV1Method(const UserKV1Method& other) = default;
UserKV1Method& UserKV1Method::operator=(const UserKV1Method& other) = default;
UserKV1Method::~UserKV1Method() = default;

std::shared_ptr<ITestMethod> UserKV1Method::create(std::shared_ptr<ORVANTA_CMN::IConfigurable> parameters) {
    return std::make_shared<UserKV1Method>(std::move(parameters));
}

// The five user methods share their texts; the digit tells their names apart.
ORVANTA_CMN::ActionDescription UserKV1Method::methodDescription() {
    // Designated initializers must follow the member order of ActionDescription; reordering them
    // does not compile.
    return ORVANTA_CMN::ActionDescription{
        .extraText1 = {},
        .description = LoadKincoreString(userkv1::kDescriptionId),
        .extraText2 = {},
        .name = userkv1::kInternalName,
        .displayName = LoadKincoreString(userkv1::kNameId) + L"1",
        .actionType = ORVANTA_CMN::ActionDescription::kTestType,
        .number = RANK,
    };
}

// Builds the record anew from constants and the string table, so changes made to this object's own
// description do not affect the result.
ORVANTA_CMN::ActionDescription UserKV1Method::GetOriginalMethodDescription() const {
    return methodDescription();
}

} // namespace KV_COMMON
