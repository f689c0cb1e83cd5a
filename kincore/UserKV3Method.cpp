/*
 * Supplies the identity of the user method UserKV3, number 11, and creates it behind the test
 * method interface. The static description feeds both the constructor and the query for the
 * original description, so the two start from the same texts.
 */
#include "kincore/UserKV3Method.h"

#include "kincore/KincoreStrings.h"

#include <utility>

namespace KV_COMMON {

namespace {
namespace userkv3 {
// This name already contains its digit and is not loaded from the string table, unlike the display
// name.
constexpr const wchar_t* kInternalName = L"UserKV3";
constexpr unsigned kNameId = 620;
constexpr unsigned kDescriptionId = 621;
constexpr bool kUserDefinable = true;
} // namespace userkv3
} // namespace

UserKV3Method::UserKV3Method(std::shared_ptr<ORVANTA_CMN::IConfigurable> parameters)
    : KVTestMethod(methodDescription(), std::move(parameters), userkv3::kUserDefinable) {}

UserKV3Method::UserKV3Method(const UserKV3Method& other) = default;
UserKV3Method& UserKV3Method::operator=(const UserKV3Method& other) = default;
UserKV3Method::~UserKV3Method() = default;

// The pointer is moved through to the base class, so ownership of the parameters is passed on
// without an extra shared reference.
std::shared_ptr<ITestMethod> UserKV3Method::create(std::shared_ptr<ORVANTA_CMN::IConfigurable> parameters) {
    return std::make_shared<UserKV3Method>(std::move(parameters));
}

// The five user methods share their texts; the digit tells their names apart.
ORVANTA_CMN::ActionDescription UserKV3Method::methodDescription() {
    return ORVANTA_CMN::ActionDescription{
        .extraText1 = {},
        .description = LoadKincoreString(userkv3::kDescriptionId),
        .extraText2 = {},
        .name = userkv3::kInternalName,
        .displayName = LoadKincoreString(userkv3::kNameId) + L"3",
        .actionType = ORVANTA_CMN::ActionDescription::kTestType,
        .number = RANK,
    };
}

// Returns a new record, independent of whatever description the object holds by now.
ORVANTA_CMN::ActionDescription UserKV3Method::GetOriginalMethodDescription() const {
    return methodDescription();
}

} // namespace KV_COMMON
