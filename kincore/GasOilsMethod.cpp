/*
 * Binds one method's name, text ids and number to the KVTestMethod base. methodDescription
 * assembles them into a record, used both at construction and by GetOriginalMethodDescription.
 */
#include "kincore/GasOilsMethod.h"

#include "kincore/KincoreStrings.h"

#include <utility>

namespace KV_COMMON {

namespace {
namespace gasoils {
constexpr const wchar_t* kInternalName = L"GasOils";
constexpr unsigned kNameId = 616;
constexpr unsigned kDescriptionId = 617;
constexpr bool kUserDefinable = true;
} // namespace gasoils
} // namespace

GasOilsMethod::GasOilsMethod(std::shared_ptr<ORVANTA_CMN::IConfigurable> parameters)
    : KVTestMethod(methodDescription(), std::move(parameters), gasoils::kUserDefinable) {}

GasOilsMethod::GasOilsMethod(const GasOilsMethod& other) = default;
GasOilsMethod& GasOilsMethod::operator=(const GasOilsMethod& other) = default;
GasOilsMethod::~GasOilsMethod() = default;

// The pointer is taken by value and moved down to the base, so a caller that passes a copy keeps
// its own reference.
std::shared_ptr<ITestMethod> GasOilsMethod::create(std::shared_ptr<ORVANTA_CMN::IConfigurable> parameters) {
    return std::make_shared<GasOilsMethod>(std::move(parameters));
}

ORVANTA_CMN::ActionDescription GasOilsMethod::methodDescription() {
    return ORVANTA_CMN::ActionDescription{
        .extraText1 = {},
        .description = LoadKincoreString(gasoils::kDescriptionId),
        .extraText2 = {},
        .name = gasoils::kInternalName,
        .displayName = LoadKincoreString(gasoils::kNameId),
        .actionType = ORVANTA_CMN::ActionDescription::kTestType,
        .number = RANK,
    };
}

// Rebuilt from the constants and the string table rather than read from the object, so nothing
// changed on this instance shows in the result.
ORVANTA_CMN::ActionDescription GasOilsMethod::GetOriginalMethodDescription() const {
    return methodDescription();
}

} // namespace KV_COMMON
