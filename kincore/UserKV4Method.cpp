/*
 * Supplies the identity of the user method UserKV4, number 12, and creates it behind the test
 * method interface. The constructor gives the base class the description, the parameters and the
 * flag that marks the method as user-definable.
 */
#include "kincore/UserKV4Method.h"

#include "kincore/KincoreStrings.h"

#include <utility>

namespace KV_COMMON {

namespace {
namespace userkv4 {
constexpr const wchar_t* kInternalName = L"UserKV4";
// Changing either id here alone would make this method's texts differ from those of the other user
// methods.
constexpr unsigned kNameId = 620;
constexpr unsigned kDescriptionId = 621;
constexpr bool kUserDefinable = true;
} // namespace userkv4
} // namespace

UserKV4Method::UserKV4Method(std::shared_ptr<ORVANTA_CMN::IConfigurable> parameters)
    : KVTestMethod(methodDescription(), std::move(parameters), userkv4::kUserDefinable) {}

UserKV4Method::UserKV4Method(const UserKV4Method& other) = default;
UserKV4Method& UserKV4Method::operator=(const UserKV4Method& other) = default;
UserKV4Method::~UserKV4Method() = default;

std::shared_ptr<ITestMethod> UserKV4Method::create(std::shared_ptr<ORVANTA_CMN::IConfigurable> parameters) {
    return std::make_shared<UserKV4Method>(std::move(parameters));
}

// The five user methods share their texts; the digit tells their names apart.
ORVANTA_CMN::ActionDescription UserKV4Method::methodDescription() {
    // The order of these initializers is bound to the member order in ActionDescription, as the
    // language requires.
    return ORVANTA_CMN::ActionDescription{
        .extraText1 = {},
        .description = LoadKincoreString(userkv4::kDescriptionId),
        .extraText2 = {},
        .name = userkv4::kInternalName,
        .displayName = LoadKincoreString(userkv4::kNameId) + L"4",
        .actionType = ORVANTA_CMN::ActionDescription::kTestType,
        .number = RANK,
    };
}

// Goes back to the constants and the string table rather than to the object, so a renamed method
// can still report its original name.
ORVANTA_CMN::ActionDescription UserKV4Method::GetOriginalMethodDescription() const {
    return methodDescription();
}

} // namespace KV_COMMON
