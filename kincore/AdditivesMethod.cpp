/*
 * Supplies the fixed identity of one test method, while the behaviour comes from KVTestMethod. The
 * constructor and GetOriginalMethodDescription both build their record through
 * methodDescription(), so the two start out alike.
 */
#include "kincore/AdditivesMethod.h"

#include "kincore/KincoreStrings.h"

#include <utility>

namespace KV_COMMON {

namespace {
namespace additives {
constexpr const wchar_t* kInternalName = L"Additives";
// String table ids: the display name and description are loaded through them, while the internal
// name is a literal that does not pass through the table.
constexpr unsigned kNameId = 618;
constexpr unsigned kDescriptionId = 619;
constexpr bool kUserDefinable = true;
} // namespace additives
} // namespace

// methodDescription() is static, so it can be called here before the base exists.
AdditivesMethod::AdditivesMethod(std::shared_ptr<ORVANTA_CMN::IConfigurable> parameters)
    : KVTestMethod(methodDescription(), std::move(parameters), additives::kUserDefinable) {}

AdditivesMethod::AdditivesMethod(const AdditivesMethod& other) = default;
AdditivesMethod& AdditivesMethod::operator=(const AdditivesMethod& other) = default;
AdditivesMethod::~AdditivesMethod() = default;

std::shared_ptr<ITestMethod> AdditivesMethod::create(std::shared_ptr<ORVANTA_CMN::IConfigurable> parameters) {
    return std::make_shared<AdditivesMethod>(std::move(parameters));
}

ORVANTA_CMN::ActionDescription AdditivesMethod::methodDescription() {
    return ORVANTA_CMN::ActionDescription{
        .extraText1 = {},
        .description = LoadKincoreString(additives::kDescriptionId),
        .extraText2 = {},
        .name = additives::kInternalName,
        .displayName = LoadKincoreString(additives::kNameId),
        .actionType = ORVANTA_CMN::ActionDescription::kTestType,
        .number = RANK,
    };
}

// Built from the constants again, not from this object's state, so changes made to the object do
// not show in it.
ORVANTA_CMN::ActionDescription AdditivesMethod::GetOriginalMethodDescription() const {
    return methodDescription();
}

} // namespace KV_COMMON
