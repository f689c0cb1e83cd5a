/*
 * Supplies the identity of the user method UserKV5 and creates it behind the test method
 * interface. Its description is built on demand by a static method, which serves the constructor,
 * the original-description query and callers without an object.
 */
#include "kincore/UserKV5Method.h"

#include "kincore/KincoreStrings.h"

#include <utility>

namespace KV_COMMON {

namespace {
namespace userkv5 {
constexpr const wchar_t* kInternalName = L"UserKV5";
// The shared name text ends in no digit of its own for this method; the 5 is appended when the
// description is built.
constexpr unsigned kNameId = 620;
constexpr unsigned kDescriptionId = 621;
constexpr bool kUserDefinable = true;
} // namespace userkv5
} // namespace

// Calling the static method here is valid although the base class does not exist yet.
UserKV5Method::UserKV5Method(std::shared_ptr<ORVANTA_CMN::IConfigurable> parameters)
    : KVTestMethod(methodDescription(), std::move(parameters), userkv5::kUserDefinable) {}

UserKV5Method::UserKV5Method(const UserKV5Method& other) = default;
UserKV5Method& UserKV5Method::operator=(const UserKV5Method& other) = default;
UserKV5Method::~UserKV5Method() = default;

std::shared_ptr<ITestMethod> UserKV5Method::create(std::shared_ptr<ORVANTA_CMN::IConfigurable> parameters) {
    return std::make_shared<UserKV5Method>(std::move(parameters));
}

// The five user methods share their texts; the digit tells their names apart.
ORVANTA_CMN::ActionDescription UserKV5Method::methodDescription() {
    return ORVANTA_CMN::ActionDescription{
        .extraText1 = {},
        .description = LoadKincoreString(userkv5::kDescriptionId),
        .extraText2 = {},
        .name = userkv5::kInternalName,
        .displayName = LoadKincoreString(userkv5::kNameId) + L"5",
        .actionType = ORVANTA_CMN::ActionDescription::kTestType,
        .number = RANK,
    };
}

// The result depends only on constants and the string table, not on changes made to this object.
ORVANTA_CMN::ActionDescription UserKV5Method::GetOriginalMethodDescription() const {
    return methodDescription();
}

} // namespace KV_COMMON
