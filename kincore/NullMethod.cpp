/*
 * Defines the test method that stands for a tray position without a test. Its internal name is
 * fixed, its texts come from the string table, and it has no parameters object. The constructor
 * and GetOriginalMethodDescription both take their record from methodDescription.
 */
#include "kincore/NullMethod.h"

#include "kincore/KincoreStrings.h"

#include <utility>

namespace KV_COMMON {

namespace {
namespace null {
constexpr const wchar_t* kInternalName = L"Null Action";
constexpr unsigned kNameId = 600;
constexpr unsigned kDescriptionId = 601;
constexpr bool kUserDefinable = false;
} // namespace null
} // namespace

// methodDescription is static, so it can run here before the base class is constructed; nullptr
// fills the place where the wax and fuel methods pass on their parameters.
NullMethod::NullMethod() : KVTestMethod(methodDescription(), nullptr, null::kUserDefinable) {}

NullMethod::NullMethod(const NullMethod& other) = default;
NullMethod& NullMethod::operator=(const NullMethod& other) = default;
NullMethod::~NullMethod() = default;

std::shared_ptr<ITestMethod> NullMethod::create() {
    return std::make_shared<NullMethod>();
}

ORVANTA_CMN::ActionDescription NullMethod::methodDescription() {
    return ORVANTA_CMN::ActionDescription{
        .extraText1 = {},
        .description = LoadKincoreString(null::kDescriptionId),
        .extraText2 = {},
        .name = null::kInternalName,
        .displayName = LoadKincoreString(null::kNameId),
        .actionType = ORVANTA_CMN::ActionDescription::kTestType,
        .number = RANK,
    };
}

ORVANTA_CMN::ActionDescription NullMethod::GetOriginalMethodDescription() const {
    return methodDescription();
}

} // namespace KV_COMMON
